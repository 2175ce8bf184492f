#pragma once
// One child laid out as the largest square that fits the room it is given, up to a largest
// side: in a column whose other children keep their sizes it takes what they leave, and gives
// way when there is less room than its side (a pad that must never push its neighbours out of
// a card). It reports the square's height as its own, so the siblings after it follow right
// under; centred, it spans the room's width with the square in the middle.
#include <algorithm>
#include <cmath>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class SquareFit : public Widget {
public:
    SquareFit(Element child, float max_side) : child_(std::move(child)), max_side_(std::max(max_side, 0.0f)) {}

    SquareFit& align_x(Alignment a) {
        align_x_ = a;
        return *this;
    }

    SizeHint size() const override { return {Length::fill(), Length::fill()}; }
    std::vector<Widget*> children() override { return {child_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override {
        const float side = side_for(limits.max);
        LayoutNode inner = child_->layout(tree.children[0], {{side, side}, {side, side}});
        const float room = limits.max.width;
        const float width = align_x_ != Alignment::start && std::isfinite(room) && room > side ? room : side;
        const float offset = align_x_ == Alignment::center ? std::floor((width - side) * 0.5f)
                             : align_x_ == Alignment::end  ? width - side
                                                           : 0.0f;
        inner.translate(offset - inner.bounds.x, -inner.bounds.y);
        LayoutNode node{{0.0f, 0.0f, width, side}, {}};
        node.children.push_back(std::move(inner));
        return node;
    }
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        child_->draw(tree.children[0], g, layout.children[0], context);
    }
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override {
        child_->opaque_cover(tree.children[0], layout.children[0], context, cover);
    }
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        return child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
    }
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override {
        return child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
    }
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override {
        return child_->overlay(tree.children[0], layout.children[0]);
    }

    // The side for the room offered: the smaller of its width and height, at most the largest
    // side, whole pixels; unbounded room does not limit it, room that is not a number leaves none.
    float side_for(Size room) const {
        const auto limit = [this](float v) { return std::isnan(v) ? 0.0f : std::isinf(v) ? max_side_ : std::max(v, 0.0f); };
        return std::floor(std::min({limit(room.width), limit(room.height), max_side_}));
    }

private:
    Element child_;
    float max_side_;
    Alignment align_x_ = Alignment::start;
};

inline std::unique_ptr<SquareFit> square_fit(Element child, float max_side) {
    return std::make_unique<SquareFit>(std::move(child), max_side);
}

}  // namespace runtime
