#pragma once
// Layers drawn on top of each other, all laid out in the same bounds. The base layer is
// interactive; an upper layer may be marked non-interactive (drawn only, it never sees events
// and never sets the cursor), for decorations over controls.
#include <vector>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class Stack : public Widget {
public:
    Stack& push(Element layer, bool interactive = true) {
        layers_.push_back(std::move(layer));
        interactive_.push_back(interactive);
        return *this;
    }
    Stack& width(Length l) {
        width_ = l;
        return *this;
    }
    Stack& height(Length l) {
        height_ = l;
        return *this;
    }

    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    std::vector<Widget*> children() override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    std::vector<Element> layers_;
    std::vector<bool> interactive_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
};

inline std::unique_ptr<Stack> stack() { return std::make_unique<Stack>(); }

}  // namespace runtime
