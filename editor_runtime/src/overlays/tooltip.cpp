/*
 * Wraps a widget so that a tip or a drag ghost can float over it without taking part in its
 * layout. Tooltip and DragGhost hand layout, painting and input to the wrapped widget, kept as
 * child 0 of both tree and layout. Tooltip's on_event records hover and cursor in the tree's
 * state, and overlay() later reads that state to decide whether to build a tip. The floating part
 * is measured and placed by its overlay, against the window rather than the wrapper's limits.
 */
#include "editor_runtime/src/overlays/tooltip.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/overlays/overlay_group.h"
#include "editor_runtime/src/widgets/text.h"

namespace runtime {

namespace {
// Lives in the tree, so it lasts between the event that writes it and the overlay() call that
// reads it. The point is only used while hovered is true.
struct TooltipState : WidgetState {
    bool hovered = false;
    Point at;
};

constexpr float k_tip_text = 12.0f;

class TooltipOverlay : public Overlay {
public:
    TooltipOverlay(std::string tip, Point at) : tip_(std::move(tip)), at_(at) {}
    LayoutNode layout(Size window) override {
        // The width leaves 6 on each side of the centred text. The height is 12 * 1.3 = 15.6,
        // rounded up to 16, plus 8, which makes 24.
        const float w = std::ceil(measure_text(tip_, {}, k_tip_text)) + 12.0f;
        const float h = std::ceil(k_tip_text * 1.3f) + 8.0f;
        float x = std::clamp(at_.x + 12.0f, 0.0f, std::max(window.width - w, 0.0f));
        float y = at_.y + 18.0f;
        // Near the bottom the tip flips above the cursor instead of sliding over it: in a window
        // 400 high with the cursor at 380, 398 + 24 does not fit, so y becomes 380 - 24 - 6 = 350.
        // Sideways it only slides.
        if (y + h > window.height) y = std::max(at_.y - h - 6.0f, 0.0f);
        return {{x, y, w, h}, {}};
    }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext&) const override {
        const Rect& b = layout.bounds;
        fill_quad(g, b, 4.0f, Background::solid(Color::hex(0x15171a)), std::nullopt, Color::hex(0x24282d), 1.0f);
        g.setColour(to_juce(Color::hex(0xe9ebee)));
        g.setFont(runtime::font({}, k_tip_text));
        g.drawText(juce::String::fromUTF8(tip_.c_str()), juce::Rectangle<float>(b.x, b.y, b.width, b.height),
                   juce::Justification::centred, false);
    }

private:
    std::string tip_;
    Point at_;
};

// Used for the tip's padding, which enters both the room offered and the frame's size; one NaN
// there would spread into the bounds.
float finite_non_negative(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

// Shows a widget as the tip, in an optional styled frame. It refers to the widget and its tree
// node without owning them, so both must stay alive and in place as long as the overlay does.
class ElementTipOverlay : public Overlay {
public:
    ElementTipOverlay(Widget& tip, Tree& tree, TooltipPosition position, Rect content, Point cursor, float gap,
                      float padding, const std::optional<ContainerStyle>& style)
        : tip_(tip), tree_(tree), position_(position), content_(content), cursor_(cursor), gap_(gap), padding_(padding),
          style_(style) {}

    LayoutNode layout(Size window) override {
        const float p = padding_;
        // The padding is taken off the room first and added back to the frame: a window 300 wide
        // with a padding of 8 offers 284, and a tip that takes 100 gets a frame of 116.
        LayoutNode inner = tip_.layout(
            tree_, Limits::loose({std::max(window.width - 2.0f * p, 0.0f), std::max(window.height - 2.0f * p, 0.0f)}));
        const Size frame{inner.bounds.width + 2.0f * p, inner.bounds.height + 2.0f * p};
        const Rect f = place_tooltip(position_, frame, content_, cursor_, window, gap_);
        // The move is relative, so the node's present origin is subtracted to land exactly one
        // padding inside the frame's corner.
        inner.translate(f.x + p - inner.bounds.x, f.y + p - inner.bounds.y);
        LayoutNode node{f, {}};
        node.children.push_back(std::move(inner));
        return node;
    }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        // A copy, so the frame's text colour reaches the tip's content and leaves the caller's
        // context as it was.
        DrawContext inner = context;
        if (style_) {
            fill_quad(g, layout.bounds, *style_);
            if (style_->text_color) inner.text_color = style_->text_color;
        }
        tip_.draw(tree_, g, layout.children[0], inner);
    }

private:
    Widget& tip_;
    Tree& tree_;
    TooltipPosition position_;
    Rect content_;
    Point cursor_;
    float gap_;
    float padding_;
    std::optional<ContainerStyle> style_;
};

// Floats a widget at a given point. Like the element tip, it borrows the widget and its tree node
// and must not outlive them.
class GhostOverlay : public Overlay {
public:
    GhostOverlay(Widget& ghost, Tree& tree, Point at, GhostAnchor anchor)
        : ghost_(ghost), tree_(tree), at_(at), anchor_(anchor) {}
    LayoutNode layout(Size window) override {
        LayoutNode inner = ghost_.layout(tree_, Limits::loose(window));
        // A point that is not finite puts the ghost at the window's corner rather than nowhere.
        const float ax = std::isfinite(at_.x) ? at_.x : 0.0f;
        const float ay = std::isfinite(at_.y) ? at_.y : 0.0f;
        // Centred, a ghost 80 wide at x 200 starts at 160; otherwise its top-left corner sits on
        // the point. It is not pushed back into the window, so it can run past the edges.
        const float half = anchor_ == GhostAnchor::center ? 0.5f : 0.0f;
        inner.translate(ax - inner.bounds.width * half - inner.bounds.x, ay - inner.bounds.height * half - inner.bounds.y);
        // The ghost's own node is returned with no frame around it, which is why draw passes the
        // layout on directly and not its first child.
        return inner;
    }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        ghost_.draw(tree_, g, layout, context);
    }

private:
    Widget& ghost_;
    Tree& tree_;
    Point at_;
    GhostAnchor anchor_;
};
}  // namespace

// The position asked for is kept even when it does not fit; there is no flip to the opposite side.
// A frame 30 high placed on top of content at y 10 with a gap of 5 starts at -25, is shifted to 0
// and so covers part of the content.
Rect place_tooltip(TooltipPosition position, Size frame, const Rect& content, Point cursor, Size window, float gap) {
    gap = std::isfinite(gap) ? gap : 0.0f;
    const Point c = content.center();
    float x = 0.0f, y = 0.0f;
    switch (position) {
        case TooltipPosition::top:
            x = c.x - frame.width * 0.5f;
            y = content.y - gap - frame.height;
            break;
        case TooltipPosition::bottom:
            x = c.x - frame.width * 0.5f;
            y = content.y + content.height + gap;
            break;
        case TooltipPosition::left:
            x = content.x - gap - frame.width;
            y = c.y - frame.height * 0.5f;
            break;
        case TooltipPosition::right:
            x = content.x + content.width + gap;
            y = c.y - frame.height * 0.5f;
            break;
        case TooltipPosition::follow_cursor:
            // The frame's left edge lines up with the cursor and its bottom edge sits one gap
            // above it.
            x = cursor.x;
            y = cursor.y - gap - frame.height;
            break;
    }
    // Shift into the window; the far edge gives way first, so the top-left corner stays in view.
    // (NaN positions end at 0: std::max keeps its first argument when the comparison fails.)
    x = std::max(0.0f, std::min(x, window.width - frame.width));
    y = std::max(0.0f, std::min(y, window.height - frame.height));
    return {x, y, frame.width, frame.height};
}

std::unique_ptr<WidgetState> Tooltip::state() const { return std::make_unique<TooltipState>(); }

// The order fixes the tree indices: the content is 0 and the tip element, when there is one, is 1.
// overlay() relies on this when it takes tree.children[1].
std::vector<Widget*> Tooltip::children() {
    std::vector<Widget*> out{content_.get()};
    if (tip_element_) out.push_back(tip_element_.get());
    return out;
}

LayoutNode Tooltip::layout(Tree& tree, const Limits& limits) {
    LayoutNode inner = content_->layout(tree.children[0], limits);
    // The wrapper takes the content's bounds and adds no node for the tip, so showing or hiding a
    // tip does not shift the layout.
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

void Tooltip::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    content_->draw(tree.children[0], g, layout.children[0], context);
}

void Tooltip::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                           OpaqueCover& cover) const {
    content_->opaque_cover(tree.children[0], layout.children[0], context, cover);
}

Status Tooltip::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    auto& st = tree.state_as<TooltipState>();
    using K = Event::Kind;
    if (event.kind == K::cursor_moved || event.kind == K::cursor_left || event.kind == K::cursor_entered) {
        // Leaving counts as not hovered whatever position the event carries, even one still inside
        // the bounds.
        const bool over = event.kind != K::cursor_left && cursor_available(cursor) && layout.bounds.contains(cursor);
        // Only a tooltip that follows the cursor moves with it; the others change on enter and leave.
        const bool follows = !tip_element_ || position_ == TooltipPosition::follow_cursor;
        // Compared before the two lines below overwrite the old values, otherwise no change would
        // ever be seen. A plain text tip counts as following, since it is placed from the cursor.
        if (over != st.hovered || (over && follows && !(st.at == cursor))) shell.request_redraw();
        st.hovered = over;
        st.at = cursor;
    }
    // The content receives the event in each case and its status is returned as is; the tooltip
    // itself captures nothing.
    return content_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction Tooltip::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return content_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

std::unique_ptr<Overlay> Tooltip::overlay(Tree& tree, const LayoutNode& layout) {
    auto inner = content_->overlay(tree.children[0], layout.children[0]);
    // The content's own overlay (a pick list's open menu) is what the user looks at: no tip
    // over it.
    if (inner) return inner;
    const auto& st = tree.state_as<TooltipState>();
    std::unique_ptr<Overlay> tip;
    // A tip element wins over the text when both are set. With neither, or when not hovered, the
    // result is null.
    if (st.hovered && tip_element_)
        tip = std::make_unique<ElementTipOverlay>(*tip_element_, tree.children[1], position_, layout.bounds, st.at, gap_,
                                                  finite_non_negative(padding_), frame_style_);
    else if (st.hovered && !tip_.empty())
        tip = std::make_unique<TooltipOverlay>(tip_, st.at);
    return tip;
}

// Same index rule as in Tooltip: the base is 0 and the ghost, if present, is 1.
std::vector<Widget*> DragGhost::children() {
    std::vector<Widget*> out{base_.get()};
    if (ghost_) out.push_back(ghost_.get());
    return out;
}

LayoutNode DragGhost::layout(Tree& tree, const Limits& limits) {
    LayoutNode inner = base_->layout(tree.children[0], limits);
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

void DragGhost::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    base_->draw(tree.children[0], g, layout.children[0], context);
}

void DragGhost::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                             OpaqueCover& cover) const {
    base_->opaque_cover(tree.children[0], layout.children[0], context, cover);
}

Status DragGhost::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    return base_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction DragGhost::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return base_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

// Unlike a tooltip, the ghost does not give way to the base's own overlay: when both exist they
// are shown together. With just one of them it is returned without a group.
std::unique_ptr<Overlay> DragGhost::overlay(Tree& tree, const LayoutNode& layout) {
    auto inner = base_->overlay(tree.children[0], layout.children[0]);
    if (!ghost_) return inner;
    auto ghost = std::make_unique<GhostOverlay>(*ghost_, tree.children[1], at_, anchor_);
    if (!inner) return ghost;
    std::vector<std::unique_ptr<Overlay>> both;
    both.push_back(std::move(inner));
    // Pushed last so that OverlayGroup paints the ghost over the base's overlay.
    both.push_back(std::move(ghost));
    return std::make_unique<OverlayGroup>(std::move(both));
}

}  // namespace runtime
