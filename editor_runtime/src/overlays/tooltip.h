#pragma once
// Overlays of the view: a tooltip shown while the cursor is over its content, and the drag
// ghost, an element that follows the cursor above everything while something is dragged.
// Both are non-interactive: they never see events and never set the cursor.
#include <optional>
#include <string>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"

namespace runtime {

// Where a tooltip goes relative to its content (follow_cursor: above the cursor).
enum class TooltipPosition { top, bottom, left, right, follow_cursor };

// The tooltip's frame (its element plus padding) for a frame of size `frame`: `gap` away from
// the content on the chosen side and centred along that side (follow_cursor: its bottom-left
// corner `gap` above the cursor), then shifted to lie inside the window. A frame larger than
// the window keeps its top-left corner in view.
Rect place_tooltip(TooltipPosition position, Size frame, const Rect& content, Point cursor, Size window, float gap);

// Shows a tooltip at once while the cursor is over the content. The text form draws a small
// bubble below and right of the cursor; the element form places the element as set below, in
// a frame of `padding` on every side, drawn with the frame style when one is given.
class Tooltip : public Widget {
public:
    Tooltip(Element content, std::string tip) : content_(std::move(content)), tip_(std::move(tip)) {}
    Tooltip(Element content, Element tip, TooltipPosition position)
        : content_(std::move(content)), tip_element_(std::move(tip)), position_(position) {}

    Tooltip& gap(float g) {
        gap_ = g;
        return *this;
    }
    Tooltip& padding(float p) {
        padding_ = p;
        return *this;
    }
    Tooltip& style(ContainerStyle s) {
        frame_style_ = std::move(s);
        return *this;
    }

    SizeHint size() const override { return content_->size(); }
    Tag tag() const override { return Tag::of<Tooltip>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override;
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element content_;
    std::string tip_;
    Element tip_element_;
    TooltipPosition position_ = TooltipPosition::follow_cursor;
    float gap_ = 0.0f;
    float padding_ = 0.0f;
    std::optional<ContainerStyle> frame_style_;
};

inline Element tooltip(Element content, std::string tip) {
    return std::make_unique<Tooltip>(std::move(content), std::move(tip));
}
inline std::unique_ptr<Tooltip> tooltip(Element content, Element tip, TooltipPosition position) {
    return std::make_unique<Tooltip>(std::move(content), std::move(tip), position);
}

// Which point of the drag ghost sits at its anchor point.
enum class GhostAnchor { center, top_left };

// `base` with `ghost` drawn above everything, centred on `at` or with its top-left corner at
// `at` (no ghost: just the base). The base keeps its place in the tree whether or not a ghost
// is shown, so its widgets keep their state when a drag starts and ends.
class DragGhost : public Widget {
public:
    DragGhost(Element base, Element ghost, Point at, GhostAnchor anchor = GhostAnchor::center)
        : base_(std::move(base)), ghost_(std::move(ghost)), at_(at), anchor_(anchor) {}

    SizeHint size() const override { return base_->size(); }
    Tag tag() const override { return Tag::of<DragGhost>(); }
    std::vector<Widget*> children() override;
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element base_;
    Element ghost_;
    Point at_;
    GhostAnchor anchor_;
};

inline Element drag_ghost(Element base, Element ghost, Point at, GhostAnchor anchor = GhostAnchor::center) {
    return std::make_unique<DragGhost>(std::move(base), std::move(ghost), at, anchor);
}

}  // namespace runtime
