/*
 * Two wrapper widgets that pass layout, drawing, events and pointer shape on to the widget they
 * hold, and add an overlay of their own. One tracks hovering in its tree state during events and
 * then offers a text tip beside the pointer; the other offers a second widget centred on a point.
 * Both wrap the inner layout in a node with one child, which the other methods hand down, so they
 * need the node made by layout(). If the inner widget has an overlay too, both are returned as a
 * group.
 */
#include "editor_runtime/src/tooltip.h"

#include <algorithm>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/overlay_group.h"
#include "editor_runtime/src/style.h"
#include "editor_runtime/src/text.h"

namespace runtime {

namespace {
struct TooltipState : WidgetState {
    bool hovered = false;
    Point at;
};

constexpr float k_tip_text = 12.0f;

class TooltipOverlay : public Overlay {
public:
    TooltipOverlay(std::string tip, Point at) : tip_(std::move(tip)), at_(at) {}
    LayoutNode layout(Size window) override {
        // Measured with the same default font and size that draw() sets; change them together or
        // the text no longer fits. The extra 12 leaves 6 on either side of the centred text.
        const float w = std::ceil(measure_text(tip_, {}, k_tip_text)) + 12.0f;
        const float h = std::ceil(k_tip_text * 1.3f) + 8.0f;
        // In a window 800 wide, a tip 100 wide with the pointer at 750 would start at 762 and is
        // held at 700. A tip wider than the window starts at 0.
        float x = std::clamp(at_.x + 12.0f, 0.0f, std::max(window.width - w, 0.0f));
        float y = at_.y + 18.0f;
        // Flips above the pointer when there is no room below. The height is 16 + 8 = 24, so with
        // the pointer at 680 in a window 700 high, 698 + 24 is too far and y becomes 650.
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

// Borrows the widget and its tree node instead of owning them, so both must outlive this overlay.
class GhostOverlay : public Overlay {
public:
    GhostOverlay(Widget& ghost, Tree& tree, Point at) : ghost_(ghost), tree_(tree), at_(at) {}
    LayoutNode layout(Size window) override {
        LayoutNode inner = ghost_.layout(tree_, Limits::loose(window));
        // Subtracting the node's own origin makes this an absolute placement: an 80 x 20 ghost at
        // the origin with the point (200, 100) moves by (160, 90). Nothing holds it inside the
        // window.
        inner.translate(at_.x - inner.bounds.width * 0.5f - inner.bounds.x, at_.y - inner.bounds.height * 0.5f - inner.bounds.y);
        return inner;
    }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        ghost_.draw(tree_, g, layout, context);
    }

private:
    Widget& ghost_;
    Tree& tree_;
    Point at_;
};
}  // namespace

// on_event() and overlay() read the node's state as this type, so the three must change together.
std::unique_ptr<WidgetState> Tooltip::state() const { return std::make_unique<TooltipState>(); }

LayoutNode Tooltip::layout(Tree& tree, const Limits& limits) {
    LayoutNode inner = content_->layout(tree.children[0], limits);
    // Takes the content's bounds, so the hover test in on_event() covers just the content's area.
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

void Tooltip::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    content_->draw(tree.children[0], g, layout.children[0], context);
}

Status Tooltip::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    auto& st = tree.state_as<TooltipState>();
    if (event.kind == Event::Kind::cursor_moved || event.kind == Event::Kind::cursor_left) {
        const bool over = event.kind == Event::Kind::cursor_moved && layout.bounds.contains(cursor);
        // Compared before the state is overwritten below. Entering, leaving and moving inside ask
        // for a redraw, since the tip follows the pointer; moves that stay outside do not.
        if (over != st.hovered || (over && !(st.at == cursor))) shell.request_redraw();
        st.hovered = over;
        st.at = cursor;
    }
    // The content gets the event in either case and its status is the result, so hovering never
    // consumes anything.
    return content_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction Tooltip::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return content_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

std::unique_ptr<Overlay> Tooltip::overlay(Tree& tree, const LayoutNode& layout) {
    auto inner = content_->overlay(tree.children[0], layout.children[0]);
    const auto& st = tree.state_as<TooltipState>();
    if (!st.hovered || tip_.empty()) return inner;
    auto tip = std::make_unique<TooltipOverlay>(tip_, st.at);
    if (!inner) return tip;
    std::vector<std::unique_ptr<Overlay>> both;
    both.push_back(std::move(inner));
    both.push_back(std::move(tip));
    return std::make_unique<OverlayGroup>(std::move(both));
}

// The order fixes the tree indices used below: the base is child 0 and the ghost, when there is
// one, child 1.
std::vector<Widget*> DragGhost::children() {
    std::vector<Widget*> out{base_.get()};
    if (ghost_) out.push_back(ghost_.get());
    return out;
}

LayoutNode DragGhost::layout(Tree& tree, const Limits& limits) {
    // The ghost is laid out only by its overlay, so it takes no space here.
    LayoutNode inner = base_->layout(tree.children[0], limits);
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

void DragGhost::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    base_->draw(tree.children[0], g, layout.children[0], context);
}

Status DragGhost::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    return base_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction DragGhost::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return base_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

std::unique_ptr<Overlay> DragGhost::overlay(Tree& tree, const LayoutNode& layout) {
    auto inner = base_->overlay(tree.children[0], layout.children[0]);
    if (!ghost_) return inner;
    // tree.children[1] exists only when children() listed a ghost, hence the check above.
    auto ghost = std::make_unique<GhostOverlay>(*ghost_, tree.children[1], at_);
    if (!inner) return ghost;
    std::vector<std::unique_ptr<Overlay>> both;
    both.push_back(std::move(inner));
    both.push_back(std::move(ghost));
    return std::make_unique<OverlayGroup>(std::move(both));
}

}  // namespace runtime
