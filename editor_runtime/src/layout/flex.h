#pragma once
// Row and column: children side by side along one axis with padding, spacing and alignment
// across the axis. Fixed and shrinking children take their size first; filling children
// share what remains by their portions.
#include <vector>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class Flex : public Widget {
public:
    enum class Axis { horizontal, vertical };

    explicit Flex(Axis axis) : axis_(axis) {}

    Flex& push(Element child) {
        children_.push_back(std::move(child));
        return *this;
    }
    Flex& spacing(float s) {
        spacing_ = s;
        return *this;
    }
    Flex& padding(Padding p) {
        padding_ = p;
        return *this;
    }
    Flex& width(Length l) {
        width_ = l;
        return *this;
    }
    Flex& height(Length l) {
        height_ = l;
        return *this;
    }
    Flex& align_items(Alignment a) {
        align_ = a;
        return *this;
    }
    // Children keep their states by tag rather than by place (diff_children_keyed).
    Flex& keyed(bool k = true) {
        keyed_ = k;
        return *this;
    }

    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    std::vector<Widget*> children() override;
    void diff(Tree& tree, Shell& shell) override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Axis axis_;
    std::vector<Element> children_;
    float spacing_ = 0.0f;
    Padding padding_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Alignment align_ = Alignment::start;
    bool keyed_ = false;
};

inline std::unique_ptr<Flex> row() { return std::make_unique<Flex>(Flex::Axis::horizontal); }
inline std::unique_ptr<Flex> column() { return std::make_unique<Flex>(Flex::Axis::vertical); }

// Helpers shared by the containers: event, draw, cursor and overlay over a list of children.
Status children_on_event(std::vector<Element>& children, Tree& tree, const Event& event, const LayoutNode& layout,
                         Point cursor, Shell& shell);
void children_draw(const std::vector<Element>& children, const Tree& tree, juce::Graphics& g, const LayoutNode& layout,
                   const DrawContext& context);
// The opaque cover of the children children_draw draws.
void children_opaque_cover(const std::vector<Element>& children, const Tree& tree, const LayoutNode& layout,
                           const DrawContext& context, OpaqueCover& cover);
Interaction children_interaction(const std::vector<Element>& children, const Tree& tree, const LayoutNode& layout,
                                 Point cursor);
std::unique_ptr<Overlay> children_overlay(std::vector<Element>& children, Tree& tree, const LayoutNode& layout);

}  // namespace runtime
