/*
 * Presents several overlays as one. Layout gives each overlay a child node at its own index, and
 * the later calls pair them up by that index, so they need a layout this group produced. Painting
 * runs forwards and input runs backwards, so the overlay painted on top is asked first.
 */
#pragma once
// Several overlays shown at once: drawn in order, the last one first to see events.
#include <vector>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class OverlayGroup : public Overlay {
public:
    explicit OverlayGroup(std::vector<std::unique_ptr<Overlay>> overlays) : overlays_(std::move(overlays)) {}

    LayoutNode layout(Size window) override {
        // The group's node spans the whole window, so its bounds say nothing about where the
        // overlays are; is_over has to ask each one.
        LayoutNode node{{0.0f, 0.0f, window.width, window.height}, {}};
        for (auto& o : overlays_) node.children.push_back(o->layout(window));
        return node;
    }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        for (std::size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->draw(g, layout.children[i], context);
    }
    Status on_event(const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        Status s = Status::ignored;
        // Capturing does not stop the loop: earlier overlays also get the event, and merge
        // combines their statuses.
        for (std::size_t i = overlays_.size(); i-- > 0;)
            s = merge(s, overlays_[i]->on_event(event, layout.children[i], cursor, shell));
        return s;
    }
    Interaction mouse_interaction(const LayoutNode& layout, Point cursor) const override {
        for (std::size_t i = overlays_.size(); i-- > 0;) {
            const auto it = overlays_[i]->mouse_interaction(layout.children[i], cursor);
            if (it != Interaction::none) return it;
        }
        return Interaction::none;
    }
    bool is_over(const LayoutNode& layout, Point cursor) const override {
        for (std::size_t i = 0; i < overlays_.size(); ++i)
            if (overlays_[i]->is_over(layout.children[i], cursor)) return true;
        return false;
    }
    // One interactive member makes the whole group interactive; an empty group is not.
    bool interactive() const override {
        for (const auto& o : overlays_)
            if (o->interactive()) return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<Overlay>> overlays_;
};

}  // namespace runtime
