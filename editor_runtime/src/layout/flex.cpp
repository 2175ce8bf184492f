/*
 * Lays children out along a row or a column and passes drawing, events, cursor queries and
 * overlays on to them. Layout measures non-filling children, divides the remaining room among the
 * filling ones, then places them all in list order. The child at index i owns entry i of both the
 * tree's children and the layout node's children, and the passes rely on that match, so diff and
 * layout must come before drawing and events. The list helpers at the end do the forwarding and
 * hold no state of their own.
 */
#include "editor_runtime/src/layout/flex.h"

#include <algorithm>

#include "editor_runtime/src/overlays/overlay_group.h"

namespace runtime {

namespace {
float main_of(Flex::Axis a, Size s) { return a == Flex::Axis::horizontal ? s.width : s.height; }
float cross_of(Flex::Axis a, Size s) { return a == Flex::Axis::horizontal ? s.height : s.width; }
Length main_len(Flex::Axis a, const SizeHint& h) { return a == Flex::Axis::horizontal ? h.width : h.height; }
Length cross_len(Flex::Axis a, const SizeHint& h) { return a == Flex::Axis::horizontal ? h.height : h.width; }
// Inverse of main_of and cross_of: main 100 and cross 20 give 100 wide by 20 high in a row, 20
// wide by 100 high in a column.
Size make(Flex::Axis a, float main, float cross) {
    return a == Flex::Axis::horizontal ? Size{main, cross} : Size{cross, main};
}
}  // namespace

LayoutNode Flex::layout(Tree& tree, const Limits& outer) {
    const Limits limits = outer.resolve({width_, height_}).shrink(padding_);
    const std::size_t n = children_.size();
    // Spacing is set aside before any child is measured: three children 8 apart reserve 16. The
    // test on n also keeps the unsigned n - 1 from wrapping round for an empty list.
    const float total_spacing = n > 1 ? spacing_ * static_cast<float>(n - 1) : 0.0f;
    const float max_main = main_of(axis_, limits.max);
    const float max_cross = cross_of(axis_, limits.max);
    // A filling cross length stretches to the cross size only when our own cross is not shrinking.
    const bool cross_fixed = cross_len(axis_, {width_, height_}).kind != Length::Kind::shrink;

    std::vector<LayoutNode> nodes(n);
    float used = total_spacing;
    float cross = cross_fixed ? cross_of(axis_, limits.min) : 0.0f;
    float shares = 0.0f;

    // Non-filling children first.
    for (std::size_t i = 0; i < n; ++i) {
        const SizeHint hint = children_[i]->size();
        if (main_len(axis_, hint).fills()) {
            // Only the portion is noted here, because the room to divide isn't known until the
            // other children have been measured.
            shares += main_len(axis_, hint).fill_share();
            continue;
        }
        // Earlier children take their room first, and a later one gets 0 rather than a negative
        // limit once the space is used up.
        const float room = std::max(max_main - used, 0.0f);
        const Limits child_limits{{}, make(axis_, room, max_cross)};
        nodes[i] = children_[i]->layout(tree.children[i], child_limits);
        used += main_of(axis_, nodes[i].bounds.size());
        cross = std::max(cross, cross_of(axis_, nodes[i].bounds.size()));
    }
    // Filling children share the rest.
    const float remaining = std::max(max_main - used, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const SizeHint hint = children_[i]->size();
        if (!main_len(axis_, hint).fills()) continue;
        // With 300 available, 16 of spacing and 84 used by the others, 200 remains; portions 1 and
        // 3 get 50 and 150. The remainder stays fixed through this loop, so the order of the
        // filling children doesn't affect their shares. The test avoids dividing by zero when the
        // portions add up to 0.
        const float share = shares > 0.0f ? remaining * main_len(axis_, hint).fill_share() / shares : 0.0f;
        // Minimum and maximum are equal along the main axis, which holds the child to its share;
        // across the axis it may be smaller.
        const Limits child_limits{make(axis_, share, 0.0f), make(axis_, share, max_cross)};
        nodes[i] = children_[i]->layout(tree.children[i], child_limits);
        cross = std::max(cross, cross_of(axis_, nodes[i].bounds.size()));
    }
    // Alignment below is measured against this value, so it must be final before any child is
    // placed.
    if (cross_fixed) cross = std::max(cross, cross_of(axis_, limits.max));

    // Place them.
    float pos = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float child_cross = cross_of(axis_, nodes[i].bounds.size());
        float offset = 0.0f;
        // In a cross size of 40, a child of 10 is moved by 15 for center and by 30 for end; start
        // keeps the offset at 0.
        if (align_ == Alignment::center) offset = (cross - child_cross) * 0.5f;
        if (align_ == Alignment::end) offset = cross - child_cross;
        const float dx = axis_ == Axis::horizontal ? pos : offset;
        const float dy = axis_ == Axis::horizontal ? offset : pos;
        // Subtracting the child's current position makes the target absolute, wherever its own
        // layout left the node.
        nodes[i].translate(padding_.left + dx - nodes[i].bounds.x, padding_.top + dy - nodes[i].bounds.y);
        pos += main_of(axis_, nodes[i].bounds.size()) + spacing_;
    }
    // The loop adds spacing after the last child too, so one is taken off again; an empty list
    // gives 0 instead of a negative length.
    const float content_main = n ? pos - spacing_ : 0.0f;
    const Size content = make(axis_, content_main, cross);
    // Starts again from the outer limits, since the inner ones already have the padding removed.
    // Content 100 wide with 10 of padding on each side asks for 120.
    const Size own = outer.resolve({width_, height_})
                         .clamp({content.width + padding_.horizontal(), content.height + padding_.vertical()});
    LayoutNode node{{0.0f, 0.0f, own.width, own.height}, std::move(nodes)};
    return node;
}

void Flex::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    children_draw(children_, tree, g, layout, context);
}

void Flex::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context, OpaqueCover& cover) const {
    children_opaque_cover(children_, tree, layout, context, cover);
}

std::vector<Widget*> Flex::children() {
    std::vector<Widget*> out;
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

// Without keys the base class does the matching. The keyed path repeats the preparation of the
// node itself and then matches the children by tag, so that states can follow children that change
// places.
void Flex::diff(Tree& tree, Shell& shell) {
    if (!keyed_) {
        Widget::diff(tree, shell);
        return;
    }
    if (!(tree.tag == tag())) {
        // The old node has to be dropped before it is overwritten, while its states still exist.
        tree.drop(shell);
        tree = Tree{};
        tree.tag = tag();
    }
    tree.mapper.reset();
    diff_children_keyed(tree, children(), shell);
}

Status Flex::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    return children_on_event(children_, tree, event, layout, cursor, shell);
}

Interaction Flex::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return children_interaction(children_, tree, layout, cursor);
}

std::unique_ptr<Overlay> Flex::overlay(Tree& tree, const LayoutNode& layout) {
    return children_overlay(children_, tree, layout);
}

// There is no early exit: children after one that captured the event still receive it, which lets
// them finish a drag or a hover. A widget that must not act twice on one event asks the shell
// whether it is already captured, as the scroll area does.
Status children_on_event(std::vector<Element>& children, Tree& tree, const Event& event, const LayoutNode& layout,
                         Point cursor, Shell& shell) {
    Status status = Status::ignored;
    for (std::size_t i = 0; i < children.size(); ++i)
        status = merge(status, children[i]->on_event(tree.children[i], event, layout.children[i], cursor, shell));
    return status;
}

namespace {
// children_draw leaves out children wholly outside the visible part of the window.
bool out_of_view(const Rect& b, const DrawContext& context) {
    // A child of zero width is never left out, because its overlap would be zero wide wherever it
    // stood.
    return b.intersection(context.viewport).width <= 0.0f && b.width > 0.0f;
}
}  // namespace

void children_draw(const std::vector<Element>& children, const Tree& tree, juce::Graphics& g, const LayoutNode& layout,
                   const DrawContext& context) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (out_of_view(layout.children[i].bounds, context)) continue;
        children[i]->draw(tree.children[i], g, layout.children[i], context);
    }
}

void children_opaque_cover(const std::vector<Element>& children, const Tree& tree, const LayoutNode& layout,
                           const DrawContext& context, OpaqueCover& cover) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        // The same test as in children_draw, so that no area is reported as covered by a child
        // that wasn't painted.
        if (out_of_view(layout.children[i].bounds, context)) continue;
        children[i]->opaque_cover(tree.children[i], layout.children[i], context, cover);
    }
}

Interaction children_interaction(const std::vector<Element>& children, const Tree& tree, const LayoutNode& layout,
                                 Point cursor) {
    // The first child with an opinion wins (a dragging child keeps its cursor outside its bounds).
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Interaction it = children[i]->mouse_interaction(tree.children[i], layout.children[i], cursor);
        if (it != Interaction::none) return it;
    }
    return Interaction::none;
}

// Gives null when no child has an overlay and hands a single one back unwrapped; a group is built
// only for two or more.
std::unique_ptr<Overlay> children_overlay(std::vector<Element>& children, Tree& tree, const LayoutNode& layout) {
    std::vector<std::unique_ptr<Overlay>> overlays;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (auto o = children[i]->overlay(tree.children[i], layout.children[i])) overlays.push_back(std::move(o));
    if (overlays.empty()) return nullptr;
    if (overlays.size() == 1) return std::move(overlays.front());
    return std::make_unique<OverlayGroup>(std::move(overlays));
}

}  // namespace runtime
