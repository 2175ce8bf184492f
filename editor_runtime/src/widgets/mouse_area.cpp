/*
 * Passes layout, drawing, events and overlays through to a single child and publishes messages for
 * the mouse activity over the child's area. Hover is kept in the tree's widget state, where events
 * update it and publish enter and exit on a change. Presses and releases are looked at after the
 * child has had them, unless the area was set to take left presses first.
 */
#include "editor_runtime/src/widgets/mouse_area.h"

namespace runtime {

namespace {
struct MouseAreaState : WidgetState {
    bool hovered = false;
    // Kept in the state because dropped receives nothing but the shell and cannot reach the
    // widget's own message.
    std::optional<std::any> exit;  // the exit message of the area last built here

    void dropped(Shell& shell) override {
        if (hovered && exit) shell.publish_any(*exit);
        // Cleared so that a second call would not publish the exit again.
        hovered = false;
    }
};
}  // namespace

std::unique_ptr<WidgetState> MouseArea::state() const { return std::make_unique<MouseAreaState>(); }

void MouseArea::diff(Tree& tree, Shell& shell) {
    Widget::diff(tree, shell);
    // Refreshed on each diff, so a drop publishes the message of the latest view and not the one
    // from when the state was created.
    tree.state_as<MouseAreaState>().exit = on_exit_;
}

LayoutNode MouseArea::layout(Tree& tree, const Limits& limits) {
    LayoutNode inner = child_->layout(tree.children[0], limits);
    // The area takes exactly the child's bounds and nests the child's node at index 0, where the
    // other methods look it up.
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

void MouseArea::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    child_->draw(tree.children[0], g, layout.children[0], context);
}

void MouseArea::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                             OpaqueCover& cover) const {
    child_->opaque_cover(tree.children[0], layout.children[0], context, cover);
}

Status MouseArea::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    using K = Event::Kind;
    const bool over = cursor_available(cursor) && layout.bounds.contains(cursor);
    // This runs before the child is called, so an early return here is what hides the press from
    // it. Without a press message, the press goes to the child as usual.
    if (press_first_ && on_press_ && over && event.kind == K::button_pressed && event.button == MouseButton::left &&
        !shell.is_event_captured()) {
        shell.publish_any(*on_press_);
        shell.capture_event();
        return Status::captured;
    }
    const Status child = child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
    auto& st = tree.state_as<MouseAreaState>();

    if (event.kind == K::cursor_moved || event.kind == K::cursor_left || event.kind == K::cursor_entered) {
        // A cursor_left event ends the hover even if the position passed with it still lies inside
        // the bounds.
        const bool hovered = event.kind != K::cursor_left && over;
        // Publishing on a change alone gives one enter and one exit per visit, however many moves
        // arrive in between.
        if (hovered != st.hovered) {
            st.hovered = hovered;
            if (hovered && on_enter_) shell.publish_any(*on_enter_);
            if (!hovered && on_exit_) shell.publish_any(*on_exit_);
        }
        // Follows the hover update, so the enter message precedes the first move. With the area at
        // (100, 50), a cursor at (130, 60) is reported as (30, 10).
        if (event.kind == K::cursor_moved && over && on_move_)
            shell.publish_any(on_move_({cursor.x - layout.bounds.x, cursor.y - layout.bounds.y}));
        return child;
    }
    if (child == Status::captured || shell.is_event_captured() || !over) return child;

    const std::optional<std::any>* message = nullptr;
    if (event.kind == K::button_pressed)
        message = event.button == MouseButton::left    ? &on_press_
                  : event.button == MouseButton::right ? &on_right_press_
                                                       : nullptr;
    else if (event.kind == K::button_released && event.button == MouseButton::left)
        message = &on_release_;
    // Null means the event is of no interest here; an empty optional means no message was set.
    // Either way the event stays uncaptured for other widgets.
    if (!message || !*message) return child;
    shell.publish_any(**message);
    shell.capture_event();
    return Status::captured;
}

Interaction MouseArea::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    const Interaction inner = child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
    // The child's cursor wins; the area's own kind fills in where the child has none.
    if (inner != Interaction::none) return inner;
    if (cursor_available(cursor) && layout.bounds.contains(cursor)) return interaction_;
    return Interaction::none;
}

std::unique_ptr<Overlay> MouseArea::overlay(Tree& tree, const LayoutNode& layout) {
    return child_->overlay(tree.children[0], layout.children[0]);
}

}  // namespace runtime
