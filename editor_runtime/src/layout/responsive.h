#pragma once
// An element built from the size it is given: the builder runs at layout time with the room
// the parent offers (the element itself fills it), and the built child is diffed against the
// widget tree as any child is, so its widget states survive while its shape stays the same.
// The editor's root is one of these: its view depends on the window size.
#include <functional>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class Responsive : public Widget {
public:
    using Builder = std::function<Element(Size)>;
    explicit Responsive(Builder build) : build_(std::move(build)) {}

    SizeHint size() const override { return {Length::fill(), Length::fill()}; }
    Tag tag() const override { return Tag::of<Responsive>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override;
    void diff(Tree& tree, Shell& shell) override;
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    void build(Tree& tree, Size size, Shell& shell);

    Builder build_;
    Element child_;
    Size built_for_;
    // The runtime's shell from the last diff: drop hooks of a child rebuilt at layout time
    // publish through it.
    Shell* shell_ = nullptr;
};

inline Element responsive(Responsive::Builder build) { return std::make_unique<Responsive>(std::move(build)); }

}  // namespace runtime
