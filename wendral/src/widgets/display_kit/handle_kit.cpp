/*
 * Turns mouse events over a list of handle points into parameter edits. handle_step first drops a
 * drag whose handle no longer fits its open gestures, then lets handle_event update the
 * HandleState and name an action, and finally carries that action out on the gestures and the
 * shell. handle_event itself touches neither, so its state can briefly be ahead of the gestures,
 * and handle_step brings the two back in line before it returns. The drag index and the open
 * gestures have to start and end together.
 */
#include "wendral/src/widgets/display_kit/handle_kit.h"

#include <cmath>

#include "editor_runtime/src/core/shell.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::widgets {

using runtime::Event;
using runtime::MouseButton;
using runtime::Status;
using Kind = HandleAction::Kind;

std::optional<HandleHit> find_nearer_handle(std::span<const Point> rest, std::size_t first_index, Point p,
                                            std::optional<HandleHit> best) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const float d = std::hypot(rest[i].x - p.x, rest[i].y - p.y);
        // Written so that a NaN distance fails both tests.
        if (!(d <= k_handle_grab_radius)) continue;
        // The strict comparison settles ties: with distances 6, 4 and 4 the second handle wins,
        // since the third is not nearer.
        if (!best || d < best->distance) best = HandleHit{first_index + i, d};
    }
    return best;
}

std::optional<std::size_t> find_handle(std::span<const Point> handles, Point p) {
    const auto hit = find_nearer_handle(handles, 0, p, std::nullopt);
    if (!hit) return std::nullopt;
    return hit->index;
}

namespace {
std::optional<HandleAction> end_drag(HandleState& state) {
    if (!state.dragged) return std::nullopt;
    const std::size_t i = *state.dragged;
    state.dragged.reset();
    return HandleAction{Kind::released, i, {}};
}
}  // namespace

std::optional<HandleAction> handle_event(HandleState& state, const Event& event, Point cursor, const Rect& bounds,
                                         std::span<const Point> handles, bool taken, runtime::Click::Clock::time_point now) {
    const bool known = runtime::cursor_available(cursor);
    switch (event.kind) {
        case Event::Kind::cursor_moved: {
            // Bounds and hover are not looked at during a drag, so the drag goes on outside the
            // display and hovered keeps its old value until a later move.
            if (state.dragged) {
                if (!known) return std::nullopt;
                // The flags only turn on within one drag: pressed at x 40, moved to 45 and back to
                // 40, moved_x stays true, so the return to the start still counts as movement.
                state.moved_x = state.moved_x || cursor.x != state.pressed_at.x;
                state.moved_y = state.moved_y || cursor.y != state.pressed_at.y;
                return HandleAction{Kind::dragged, *state.dragged, cursor};
            }
            std::optional<std::size_t> hover;
            if (known && bounds.contains(cursor)) hover = find_handle(handles, cursor);
            if (hover == state.hovered) return std::nullopt;
            state.hovered = hover;
            // Index 0 is only a filler here; the new hover is in state.hovered.
            return HandleAction{Kind::hover_changed, 0, {}};
        }
        case Event::Kind::button_pressed: {
            if (event.button != MouseButton::left || event.touch) return std::nullopt;
            const bool ours = known && !taken && bounds.contains(cursor);
            const std::optional<std::size_t> k = ours ? find_handle(handles, cursor) : std::nullopt;
            // A press while a drag is still open means its release was lost: that drag ends.
            if (!k) return end_drag(state);
            // Only presses that hit a handle reach this line, so a press beside the handles leaves
            // last_click as it was.
            state.last_click = runtime::Click::make(cursor, MouseButton::left, now, state.last_click);
            if (state.last_click->is_double()) {
                state.dragged.reset();
                return HandleAction{Kind::double_clicked, *k, {}};
            }
            // A drag still open from a lost release is overwritten here; handle_step closes its
            // gestures, either through begin or when the new handle has no parameter.
            state.dragged = *k;
            state.pressed_at = cursor;
            state.moved_x = state.moved_y = false;
            return HandleAction{Kind::pressed, *k, {}};
        }
        case Event::Kind::button_released:
            if (event.button != MouseButton::left || event.touch) return std::nullopt;
            return end_drag(state);
        case Event::Kind::focus_lost:  // another window took over: the release may never come
            return end_drag(state);
        default: return std::nullopt;
    }
}

void HandleGestures::begin(runtime::Shell& shell, const HandleParams& params) {
    end(shell);
    for (std::size_t i = 0; i < params.refs.size(); ++i)
        if (params.refs[i]) open_[i].begin(shell, *params.refs[i]);
    // Set last because end clears held_; handle_step compares it with the handle's current
    // parameters on each event during a drag.
    held_ = params;
}

void HandleGestures::end(runtime::Shell& shell) {
    for (auto& g : open_) g.end(shell);
    held_ = HandleParams::none();
}

HandleStep handle_step(HandleWidgetState& state, const Event& event, const Rect& bounds, Point cursor, runtime::Shell& shell,
                       std::span<const Point> handles, const std::function<HandleParams(std::size_t)>& params_of) {
    HandleStep step;
    // The handle under a running drag edits other parameters now (or is gone): that drag ends.
    if (state.handles.dragged) {
        const std::size_t i = *state.handles.dragged;
        // The size test comes first so that params_of is not asked here about an index past the
        // list. After the drag is dropped the same event runs on: a move can then set a hover, and
        // a release finds no drag and stays uncaptured.
        if (i >= handles.size() || !state.gestures.active() || params_of(i) != state.gestures.held()) {
            state.gestures.end(shell);
            state.handles.dragged.reset();
            shell.request_redraw();
        }
    }
    const bool taken = shell.is_event_captured();
    const auto action = handle_event(state.handles, event, cursor, bounds, handles, taken);
    if (!action) return step;
    auto capture = [&] {
        shell.capture_event();
        step.status = Status::captured;
    };
    switch (action->kind) {
        case Kind::pressed: {
            const HandleParams params = params_of(action->index);
            if (params.empty()) {  // a handle without a parameter does nothing
                state.gestures.end(shell);
                state.handles.dragged.reset();
                return step;
            }
            state.gestures.begin(shell, params);
            capture();
            step.action = action;
            break;
        }
        case Kind::double_clicked: {
            // Closes what a lost release may have left open before the resets below run.
            state.gestures.end(shell);
            const HandleParams params = params_of(action->index);
            if (params.empty()) return step;
            for (const auto& p : params.refs)
                if (p) gestures::reset_float_param(shell, *p);
            capture();
            step.action = action;
            break;
        }
        case Kind::dragged:
            capture();
            step.action = action;
            break;
        case Kind::released:
            state.gestures.end(shell);
            // A press elsewhere that ends a lost drag stays the other widget's press.
            if (event.kind == Event::Kind::button_released) capture();
            step.action = action;
            break;
        case Kind::hover_changed: break;
    }
    shell.request_redraw();
    return step;
}

runtime::Interaction handle_interaction(const HandleState& state) {
    // Tested first because hovered may be out of date during a drag.
    if (state.dragged) return runtime::Interaction::grabbing;
    if (state.hovered) return runtime::Interaction::grab;
    return runtime::Interaction::none;
}

}  // namespace wendral::widgets
