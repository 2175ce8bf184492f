#include "editor_runtime/src/layout/responsive.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace runtime {

namespace {
struct ResponsiveState : WidgetState {
    std::optional<Size> size;  // the size the child was last built for
};

// Room with no upper bound (a scroll area's content) is given to the builder as 0.
float finite_room(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }
}  // namespace

std::unique_ptr<WidgetState> Responsive::state() const { return std::make_unique<ResponsiveState>(); }

std::vector<Widget*> Responsive::children() {
    if (child_) return {child_.get()};
    return {};
}

void Responsive::build(Tree& tree, Size size, Shell& shell) {
    child_ = build_ ? build_(size) : nullptr;
    built_for_ = size;
    tree.state_as<ResponsiveState>().size = size;
    diff_children(tree, children(), shell);
}

void Responsive::diff(Tree& tree, Shell& shell) {
    if (!(tree.tag == tag())) {
        tree.drop(shell);
        tree = Tree{};
        tree.tag = tag();
        tree.state = state();
    }
    tree.mapper.reset();
    shell_ = &shell;
    // Build for the last known size now, so that the diff keeps the child's states; layout
    // builds again only when the size changed.
    if (const auto size = tree.state_as<ResponsiveState>().size)
        build(tree, *size, shell);
    else
        diff_children(tree, {}, shell);
}

LayoutNode Responsive::layout(Tree& tree, const Limits& limits) {
    const Size room{finite_room(limits.max.width), finite_room(limits.max.height)};
    if (!child_ || !(room == built_for_)) {
        Shell spare;  // only when laid out without a diff (nothing to drop then)
        build(tree, room, shell_ ? *shell_ : spare);
    }
    LayoutNode node{{0.0f, 0.0f, room.width, room.height}, {}};
    if (child_) node.children.push_back(child_->layout(tree.children[0], Limits::loose(room)));
    return node;
}

void Responsive::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    if (child_) child_->draw(tree.children[0], g, layout.children[0], context);
}

void Responsive::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                              OpaqueCover& cover) const {
    if (child_) child_->opaque_cover(tree.children[0], layout.children[0], context, cover);
}

Status Responsive::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    if (!child_) return Status::ignored;
    return child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction Responsive::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    if (!child_) return Interaction::none;
    return child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

std::unique_ptr<Overlay> Responsive::overlay(Tree& tree, const LayoutNode& layout) {
    if (!child_) return nullptr;
    return child_->overlay(tree.children[0], layout.children[0]);
}

}  // namespace runtime
