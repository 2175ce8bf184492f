#pragma once
// Wraps one child and reports what the mouse does over it: left press, left release, right
// press, cursor moves (relative to the area), entering and leaving, each as an optional
// message, and sets a cursor kind where the child asks for none. The child sees every event
// first; a press or release the child (or an open menu) captured publishes nothing here.
// Entering and leaving are reported whatever the child captures. An area that leaves the view
// while hovered publishes its exit message then, so whoever tracks the hover never keeps one
// that is gone; a key makes an area at the same place with another key a new area (the old
// one exits, the new one enters at the next cursor move).
#include <any>
#include <cstdint>
#include <functional>
#include <optional>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class MouseArea : public Widget {
public:
    explicit MouseArea(Element child) : child_(std::move(child)) {}

    template <typename M>
    MouseArea& on_press(M message) {
        on_press_ = std::any(std::move(message));
        return *this;
    }
    template <typename M>
    MouseArea& on_release(M message) {
        on_release_ = std::any(std::move(message));
        return *this;
    }
    template <typename M>
    MouseArea& on_right_press(M message) {
        on_right_press_ = std::any(std::move(message));
        return *this;
    }
    template <typename M>
    MouseArea& on_enter(M message) {
        on_enter_ = std::any(std::move(message));
        return *this;
    }
    template <typename M>
    MouseArea& on_exit(M message) {
        on_exit_ = std::any(std::move(message));
        return *this;
    }
    // `f` takes the cursor position relative to the area's top-left corner.
    template <typename F>
    MouseArea& on_move(F f) {
        on_move_ = [f = std::move(f)](Point p) { return std::any(f(p)); };
        return *this;
    }
    MouseArea& interaction(Interaction i) {
        interaction_ = i;
        return *this;
    }
    MouseArea& key(std::uint64_t k) {
        key_ = k;
        return *this;
    }
    // The area takes a left press over it before the child: the press message is published,
    // the event captured, and the child never sees that press (a control that must not act).
    MouseArea& press_first(bool first = true) {
        press_first_ = first;
        return *this;
    }

    SizeHint size() const override { return child_->size(); }
    Tag tag() const override { return Tag::of<MouseArea>(key_); }
    std::unique_ptr<WidgetState> state() const override;
    void diff(Tree& tree, Shell& shell) override;
    std::vector<Widget*> children() override { return {child_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element child_;
    std::optional<std::any> on_press_, on_release_, on_right_press_, on_enter_, on_exit_;
    std::function<std::any(Point)> on_move_;
    Interaction interaction_ = Interaction::none;
    std::uint64_t key_ = 0;
    bool press_first_ = false;
};

inline std::unique_ptr<MouseArea> mouse_area(Element child) { return std::make_unique<MouseArea>(std::move(child)); }

}  // namespace runtime
