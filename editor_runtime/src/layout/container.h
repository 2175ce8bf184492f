/*
 * Passes events, cursor queries and overlay requests to one owned child, through the first entry
 * of the tree's children and of the layout node's children. None of these calls checks that the
 * entries exist, so the tree must be diffed and layout must have run before them. The setters
 * return the container itself, so they chain while the view is built. A second widget, with no
 * child and nothing to draw, takes up room between siblings.
 */
#pragma once
// One child with padding, alignment inside the container's own size, and a style drawn
// behind it. A clipping container draws nothing of its child outside its own bounds (the
// child's overlays, tooltips and menus, are not clipped).
#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"

namespace runtime {

class Container : public Widget {
public:
    // Takes ownership of the child, which must not be null: the forwarding methods below
    // dereference it without a check.
    explicit Container(Element child) : child_(std::move(child)) {}

    Container& width(Length l) {
        width_ = l;
        return *this;
    }
    Container& height(Length l) {
        height_ = l;
        return *this;
    }
    Container& padding(Padding p) {
        padding_ = p;
        return *this;
    }
    Container& align_x(Alignment a) {
        align_x_ = a;
        return *this;
    }
    Container& align_y(Alignment a) {
        align_y_ = a;
        return *this;
    }
    Container& center() {
        align_x_ = align_y_ = Alignment::center;
        return *this;
    }
    Container& style(ContainerStyle s) {
        style_ = std::move(s);
        return *this;
    }
    Container& clip(bool c = true) {
        clip_ = c;
        return *this;
    }

    // Reports the container's own lengths, not the child's. A filling child inside a container
    // left at shrink therefore doesn't count as filling for a row or column around it.
    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    std::vector<Widget*> children() override { return {child_.get()}; }
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        return child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
    }
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override {
        return child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
    }
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override {
        return child_->overlay(tree.children[0], layout.children[0]);
    }

private:
    // What the child paints over completely, within the clip when the container clips.
    void child_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& inner, OpaqueCover& cover) const;

    Element child_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_;
    Alignment align_x_ = Alignment::start;
    Alignment align_y_ = Alignment::start;
    ContainerStyle style_;
    bool clip_ = false;
};

inline std::unique_ptr<Container> container(Element child) { return std::make_unique<Container>(std::move(child)); }

// Empty room of the given lengths.
class Space : public Widget {
public:
    Space(Length w, Length h) : width_(w), height_(h) {}
    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree&, const Limits& limits) override {
        // The content offered is zero, so the size comes wholly from the limits and the two
        // lengths.
        const Size s = limits.resolve({width_, height_}).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics&, const LayoutNode&, const DrawContext&) const override {}

private:
    Length width_, height_;
};

// With the defaults it fills the width only: in a row it takes a share of the free room and pushes
// later siblings along, while in a column it counts as a non-filling child.
inline Element space(Length w = Length::fill(), Length h = Length::shrink()) { return std::make_unique<Space>(w, h); }

}  // namespace runtime
