/*
 * Shows part of a taller child and moves it by wheel or scrollbar. The offset in the widget state
 * is the shared value: events change it and ask for a new layout, and layout clamps it and builds
 * it into the child's position. Drawing and hit testing then use the child's node as it stands,
 * with no scrolling of their own. The scrollbar's geometry isn't stored but worked out afresh from
 * the view, the content height and the offset wherever it is needed, so drawing and events agree
 * on where the thumb is.
 */
#include "editor_runtime/src/layout/scroll_area.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/layout/clip.h"

namespace runtime {

namespace {
// Content with no height of its own to fill is laid out against this height.
constexpr float k_unbounded = 1.0e6f;

// Kept in the tree rather than in the widget, which is rebuilt with the view, so a drag or a held
// press carries on across rebuilds.
struct ScrollState : WidgetState {
    float offset = 0.0f;
    bool dragging = false;
    float grab = 0.0f;  // cursor y minus the thumb's top when the drag started
    bool bar_hovered = false;
    bool child_pressed = false;  // a left press inside went to the child and is still held
};

float clamp_offset(float offset, float max_offset) {
    // An offset that isn't finite falls back to the top. Content shorter than the view gives a
    // negative maximum, which is raised to 0 because std::clamp needs its bounds in order.
    return std::isfinite(offset) ? std::clamp(offset, 0.0f, std::max(max_offset, 0.0f)) : 0.0f;
}

bool inside(const Rect& r, Point p) { return cursor_available(p) && r.contains(p); }
}  // namespace

// Example with the default style: a view 200 high at y 0 and content of 800 give a maximum offset
// of 600, a track of 196 and a thumb of 49. At offset 300 the thumb is halfway along its 147 of
// travel, so its top is at 75.5.
ScrollbarGeometry ScrollbarGeometry::of(const Rect& viewport, float content_height, float offset,
                                        const ScrollbarStyle& style) {
    ScrollbarGeometry g;
    g.max_offset = std::max(content_height - viewport.height, 0.0f);
    // An overflow of half a pixel or less shows no bar. Returning here also keeps the divisions
    // below away from zero, and the negated test catches a NaN height.
    if (!(g.max_offset > 0.5f)) return g;
    const float track_h = std::max(viewport.height - 2.0f * style.margin, 0.0f);
    g.visible = track_h > 0.0f;
    g.track = {viewport.x + viewport.width - style.margin - style.width, viewport.y + style.margin, style.width, track_h};
    // The outer minimum has the last word: on a track of 10 the thumb is 10 high, even though
    // min_thumb asks for 16.
    const float thumb_h = std::min(std::max(track_h * viewport.height / content_height, style.min_thumb), track_h);
    const float t = clamp_offset(offset, g.max_offset) / g.max_offset;
    g.thumb = {g.track.x, g.track.y + (track_h - thumb_h) * t, style.width, thumb_h};
    const float widen = 6.0f;
    // Reaches from 6 left of the track to the view's right edge and over its full height, so a
    // press in the margin counts too. With the default style it is 12 wide.
    g.grab_area = {g.track.x - widen, viewport.y, style.width + style.margin + widen, viewport.height};
    return g;
}

// Reverses the thumb placement in of(): in the example there, a top of 75.5 is 73.5 along 147 of
// travel and gives 300 again. A thumb as long as its track has no travel, so the offset is 0.
float ScrollbarGeometry::offset_for_thumb_top(float thumb_top) const {
    const float travel = track.height - thumb.height;
    if (!(travel > 0.0f)) return 0.0f;
    return clamp_offset((thumb_top - track.y) / travel * max_offset, max_offset);
}

std::unique_ptr<WidgetState> ScrollArea::state() const { return std::make_unique<ScrollState>(); }

float ScrollArea::offset_of(const Tree& tree) { return tree.state_as<ScrollState>().offset; }

LayoutNode ScrollArea::layout(Tree& tree, const Limits& limits) {
    auto& st = tree.state_as<ScrollState>();
    const Limits own = limits.resolve({width_, height_});
    // A child that fills its height gets the visible height (it never scrolls); other content
    // takes the height it needs.
    const float content_max = child_->size().height.fills() ? own.max.height : k_unbounded;
    LayoutNode content = child_->layout(tree.children[0], {{0.0f, 0.0f}, {own.max.width, content_max}});
    const Size size = own.clamp(content.bounds.size());
    // Must come before the content is moved. If content shrinks from 800 to 300 in a view of 200,
    // an offset of 300 becomes 100 here, and the content's end meets the view's bottom edge.
    st.offset = clamp_offset(st.offset, content.bounds.height - size.height);
    // Puts the content's top at minus the offset, relative to this node.
    content.translate(-content.bounds.x, -st.offset - content.bounds.y);
    LayoutNode node{{0.0f, 0.0f, size.width, size.height}, {}};
    node.children.push_back(std::move(content));
    return node;
}

DrawContext ScrollArea::content_context(const Tree& tree, const LayoutNode& layout, const DrawContext& context) const {
    const Rect& view = layout.bounds;
    DrawContext inner = context;
    // Narrowing the viewport lets rows and columns inside skip children that are scrolled out of
    // sight.
    inner.viewport = context.viewport.intersection(view);
    if (tree.state_as<ScrollState>().dragging || !inside(view, context.cursor)) inner.cursor = no_cursor;
    return inner;
}

// The content within the view; the scrollbar drawn over it only blends.
void ScrollArea::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                              OpaqueCover& cover) const {
    const Rect& view = layout.bounds;
    if (!(view.width > 0.0f) || !(view.height > 0.0f)) return;
    // Boxes before this index were added by other widgets and must not be cut to this view.
    const std::size_t first = cover.boxes.size();
    child_->opaque_cover(tree.children[0], layout.children[0], content_context(tree, layout, context), cover);
    cover.clip_from(first, view);
}

void ScrollArea::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const auto& st = tree.state_as<ScrollState>();
    const Rect& view = layout.bounds;
    const DrawContext inner = content_context(tree, layout, context);
    {
        // The clip ends with this block, so the scrollbar is drawn on top of the content and
        // outside its clip.
        juce::Graphics::ScopedSaveState save(g);
        if (clip_to(g, view)) child_->draw(tree.children[0], g, layout.children[0], inner);
    }
    const auto bar = ScrollbarGeometry::of(view, layout.children[0].bounds.height, st.offset, bar_);
    if (!bar.visible) return;
    const float radius = bar_.width * 0.5f;
    if (bar_.track.a > 0.0f) fill_quad(g, bar.track, radius, Background::solid(bar_.track));
    const Color thumb = st.dragging ? bar_.thumb_dragged : st.bar_hovered ? bar_.thumb_hovered : bar_.thumb;
    fill_quad(g, bar.thumb, radius, Background::solid(thumb));
}

// Handles an event in a fixed order: end a stale drag, continue a running one, start a new one on
// the bar, and only then give the child the event with a cursor. The wheel comes last, so the
// child has the first chance to use it.
Status ScrollArea::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    auto& st = tree.state_as<ScrollState>();
    const Rect& view = layout.bounds;
    const float content_h = layout.children[0].bounds.height;
    const auto bar = ScrollbarGeometry::of(view, content_h, st.offset, bar_);
    using K = Event::Kind;

    auto set_offset = [&](float offset) {
        offset = clamp_offset(offset, bar.max_offset);
        // At either end of the range nothing changes, and no layout is requested. Otherwise a new
        // one is needed, because the offset takes effect only through the child's position.
        if (offset == st.offset) return;
        st.offset = offset;
        shell.invalidate_layout();
    };

    // A press while the scrollbar drag runs (its release was lost) or the loss of the focus
    // ends that drag; the press then acts as any press.
    if ((event.kind == K::button_pressed && event.button == MouseButton::left) || event.kind == K::focus_lost) {
        if (st.dragging) shell.request_redraw();
        st.dragging = false;
        if (event.kind == K::focus_lost) st.child_pressed = false;
    }
    // The scrollbar drag: the child sees these events without a cursor.
    if (st.dragging) {
        if (event.kind == K::cursor_moved && cursor_available(cursor))
            set_offset(bar.offset_for_thumb_top(cursor.y - st.grab));
        if (event.kind == K::button_released && event.button == MouseButton::left) {
            st.dragging = false;
            st.bar_hovered = inside(bar.grab_area, cursor);
            shell.request_redraw();
        }
        child_->on_event(tree.children[0], event, layout.children[0], no_cursor, shell);
        // Siblings still receive the event after this, so the capture is what tells them it has
        // been used.
        shell.capture_event();
        return Status::captured;
    }
    if (event.kind == K::button_pressed && event.button == MouseButton::left && bar.visible && !shell.is_event_captured() &&
        inside(bar.grab_area, cursor)) {
        // On the thumb: drag it from where it was taken. On the track: the thumb's middle jumps
        // to the cursor and the drag goes on from there.
        st.grab = inside({bar.grab_area.x, bar.thumb.y, bar.grab_area.width, bar.thumb.height}, cursor)
                      ? cursor.y - bar.thumb.y
                      : bar.thumb.height * 0.5f;
        set_offset(bar.offset_for_thumb_top(cursor.y - st.grab));
        st.dragging = true;
        shell.request_redraw();
        child_->on_event(tree.children[0], event, layout.children[0], no_cursor, shell);
        shell.capture_event();
        return Status::captured;
    }

    // A drag that started on the content keeps its cursor when it leaves the visible part.
    if (event.kind == K::button_pressed && event.button == MouseButton::left && inside(view, cursor))
        st.child_pressed = true;
    // Worked out after a press sets the flag and before a release clears it, so a release outside
    // the view still reaches the child with its position.
    const Point child_cursor = inside(view, cursor) || st.child_pressed ? cursor : no_cursor;
    if (event.kind == K::button_released && event.button == MouseButton::left) st.child_pressed = false;
    const Status child = child_->on_event(tree.children[0], event, layout.children[0], child_cursor, shell);

    if (event.kind == K::cursor_moved || event.kind == K::cursor_left) {
        // When the cursor leaves, this is false, which takes the highlight off the thumb.
        const bool hovered = event.kind == K::cursor_moved && bar.visible && inside(bar.grab_area, cursor);
        if (hovered != st.bar_hovered) {
            st.bar_hovered = hovered;
            shell.request_redraw();
        }
    }
    // With nested areas the inner one takes the wheel first. An area with no bar has nothing to
    // scroll and lets the event pass to one around it.
    if (event.kind == K::wheel_scrolled && child != Status::captured && !shell.is_event_captured() && bar.visible &&
        inside(view, cursor) && std::isfinite(event.wheel_delta.y)) {
        // A positive delta moves towards the top: at 40 pixels a line, -1.5 from offset 0 scrolls
        // to 60. The event is captured even at the end of the range, so an outer area doesn't
        // start moving there.
        set_offset(st.offset - event.wheel_delta.y * line_pixels);
        shell.capture_event();
        return Status::captured;
    }
    return child;
}

Interaction ScrollArea::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    const auto& st = tree.state_as<ScrollState>();
    // The bar is asked before the child, as in on_event, so content beneath it can't set the
    // cursor while it is hovered or dragged.
    if (st.dragging) return Interaction::idle;
    const auto bar = ScrollbarGeometry::of(layout.bounds, layout.children[0].bounds.height, st.offset, bar_);
    if (bar.visible && inside(bar.grab_area, cursor)) return Interaction::idle;
    const Point child_cursor = inside(layout.bounds, cursor) ? cursor : no_cursor;
    return child_->mouse_interaction(tree.children[0], layout.children[0], child_cursor);
}

std::unique_ptr<Overlay> ScrollArea::overlay(Tree& tree, const LayoutNode& layout) {
    // The child's node already includes the scroll offset, so an overlay placed from it follows
    // the content.
    return child_->overlay(tree.children[0], layout.children[0]);
}

}  // namespace runtime
