#pragma once
// A vertical scroll area: shows a window onto a taller child, scrolled by the wheel or by
// dragging a thin scrollbar drawn over the content's right edge (a child leaves room for it
// with right padding). The offset lives in the widget state, so it survives rebuilds, and is
// clamped at layout, so content that shrinks never leaves the view scrolled past its end.
// Events reach the child with no cursor position where the cursor is outside the visible part.
#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"

namespace runtime {

struct ScrollbarStyle {
    float width = 4.0f;   // of the thumb
    float margin = 2.0f;  // from the area's right, top and bottom edges
    float min_thumb = 16.0f;
    Color track = Color::transparent();
    Color thumb = Color::hex(0x3a3f46);
    Color thumb_hovered = Color::hex(0x5a6068);
    Color thumb_dragged = Color::hex(0x7e848c);
};

// Where the scrollbar sits for a viewport, a content height and an offset.
struct ScrollbarGeometry {
    bool visible = false;
    Rect track;
    Rect thumb;
    Rect grab_area;  // the track widened to the left, so the thin bar is easy to hit
    float max_offset = 0.0f;

    static ScrollbarGeometry of(const Rect& viewport, float content_height, float offset, const ScrollbarStyle& style);
    // The offset that puts the thumb's top at `thumb_top`.
    float offset_for_thumb_top(float thumb_top) const;
};

class ScrollArea : public Widget {
public:
    // Pixels scrolled per wheel line.
    static constexpr float line_pixels = 40.0f;

    explicit ScrollArea(Element child) : child_(std::move(child)) {}

    ScrollArea& width(Length l) {
        width_ = l;
        return *this;
    }
    ScrollArea& height(Length l) {
        height_ = l;
        return *this;
    }
    ScrollArea& scrollbar(ScrollbarStyle s) {
        bar_ = s;
        return *this;
    }

    SizeHint size() const override { return {width_, height_}; }
    Tag tag() const override { return Tag::of<ScrollArea>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override { return {child_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

    // The current offset of a scroll area's state (tests, and views that report it).
    static float offset_of(const Tree& tree);

private:
    // The context the content draws with: the visible part narrowed to the view, no cursor
    // outside it or while the scrollbar is dragged.
    DrawContext content_context(const Tree& tree, const LayoutNode& layout, const DrawContext& context) const;

    Element child_;
    Length width_ = Length::fill();
    Length height_ = Length::fill();
    ScrollbarStyle bar_;
};

inline std::unique_ptr<ScrollArea> scroll_area(Element child) { return std::make_unique<ScrollArea>(std::move(child)); }

}  // namespace runtime
