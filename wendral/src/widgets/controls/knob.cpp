// The knob's sizing and its events: value drag, fine drag, wheel, reset, and the modulation
// ring's drag and the armed source's click and drag.
#include "wendral/src/widgets/controls/knob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/controls/knob_metrics.h"
#include "wendral/src/widgets/controls/knob_state.h"

namespace wendral::widgets {

namespace {

using gestures::GestureList;
using gestures::ParamGesture;
using karvel::params::ParamKind;
using karvel::params::ParamRef;
using runtime::Event;
using runtime::Point;
using runtime::Rect;
using runtime::Shell;
using runtime::Status;
using K = runtime::Event::Kind;

float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The Sets a step of the knob's parameter to `normalized` publishes: one when the snapped
// plain value (float), the integer (int) or the variant (enum) changes, none otherwise.
GestureList step_to(ParamRef p, float normalized) {
    GestureList out;
    switch (p.kind()) {
        case ParamKind::float_kind: gestures::set_float_param(out, p, normalized); break;
        case ParamKind::enum_kind: gestures::set_enum_param(out, p, normalized); break;
        default: gestures::set_int_param(out, p, normalized); break;
    }
    return out;
}

void reset(Shell& shell, ParamRef p) {
    switch (p.kind()) {
        case ParamKind::float_kind: gestures::reset_float_param(shell, p); break;
        case ParamKind::enum_kind: gestures::reset_enum_param(shell, p); break;
        default: gestures::reset_int_param(shell, p); break;
    }
}

// Normalized movement of one wheel line: one integer, one variant, or the wheel step of a
// float range.
float wheel_step_per_line(ParamRef p) {
    if (p.kind() == ParamKind::enum_kind) {
        const auto n = p.variant_count();
        return n > 1 ? 1.0f / static_cast<float>(n - 1) : knob_metrics::k_wheel_step;
    }
    if (p.kind() == ParamKind::int_kind) {
        const auto span = static_cast<std::int64_t>(p.int_max().value_or(0)) - p.int_min().value_or(0);
        return span > 0 ? static_cast<float>(1.0 / static_cast<double>(span)) : knob_metrics::k_wheel_step;
    }
    return knob_metrics::k_wheel_step;
}

bool is_ctrl(const runtime::Modifiers& m) { return m.ctrl || m.command; }

void publish_one_shots(Shell& shell, const std::vector<karvel::params::ParamEdit>& edits) {
    for (const auto& e : edits) shell.publish(ParamGesture::one_shot(e.param, e.normalized));
}

Status capture(Shell& shell) {
    shell.capture_event();
    return Status::captured;
}

}  // namespace

float preview_float_plain(const karvel::params::FloatParameter& p, float normalized) {
    // The parameter's own mapping snaps to its step size.
    return p.to_plain(clamp01(normalized));
}

void KnobState::end_interactions(Shell& shell) {
    value_gesture.end(shell);
    value_drag.end();
    ring_gesture.end(shell);
    ring_drag.end();
    armed_press.end();
}

runtime::Size Knob::fixed_size() const {
    const float d = std::isfinite(diameter) ? std::max(diameter, 0.0f) : 0.0f;
    namespace m = knob_metrics;
    if (label) return {d + m::k_text_extra_width, d + m::k_text_gap + 2.0f * m::k_text_line_height};
    if (show_value) return {d + m::k_text_extra_width, d + m::k_text_gap + m::k_text_line_height};
    return {d, d};
}

runtime::SizeHint Knob::size() const {
    const auto s = fixed_size();
    return {runtime::Length::fixed(s.width), runtime::Length::fixed(s.height)};
}

runtime::LayoutNode Knob::layout(runtime::Tree&, const runtime::Limits&) {
    const auto s = fixed_size();
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

runtime::Tag Knob::tag() const {
    // Keyed by the parameter: a knob rebound to another parameter gets a fresh state, and the
    // old state's drop hook ends the gesture it had begun.
    return runtime::Tag::of<KnobState>(reinterpret_cast<std::uintptr_t>(param.address()));
}

std::unique_ptr<runtime::WidgetState> Knob::state() const { return std::make_unique<KnobState>(); }

bool Knob::on_ring(const Rect& bounds, Point cursor) const {
    if (disabled || ring_param == nullptr || !mod_range || !runtime::cursor_available(cursor)) return false;
    const float cx = bounds.x + bounds.width * 0.5f, cy = bounds.y + diameter * 0.5f;
    const float distance = std::hypot(cursor.x - cx, cursor.y - cy);
    return std::abs(distance - (diameter * 0.5f - knob_metrics::k_ring_inset)) <= knob_metrics::k_ring_half_band;
}

namespace {

// One event's handling for one knob: a handler per interaction (value drag, ring drag, armed
// press), each changing only what its own interaction holds.
struct KnobEvents {
    const Knob& knob;
    KnobState& s;
    Shell& shell;
    const Rect& bounds;
    Point cursor;
    bool has_cursor;
    bool over;

    KnobEvents(const Knob& k, KnobState& state, Shell& sh, const Rect& b, Point c)
        : knob(k), s(state), shell(sh), bounds(b), cursor(c), has_cursor(runtime::cursor_available(c)),
          over(has_cursor && b.contains(c)) {}

    void clear_hover() {
        if (s.hover || s.ring_hover) {
            s.hover = s.ring_hover = false;
            shell.request_redraw();
        }
    }

    // Disabled: whatever runs ends, the hover goes, and no event is taken.
    Status disabled() {
        s.end_interactions(shell);
        clear_hover();
        return Status::ignored;
    }

    Status focus_lost() {
        // Another window took over: the release may never come.
        if (s.dragging() || s.ring_dragging() || s.armed_pending()) {
            s.end_interactions(shell);
            shell.request_redraw();
        }
        return Status::ignored;
    }

    Status cursor_moved() {
        if (over != s.hover) {
            s.hover = over;
            shell.request_redraw();
        }
        const bool ring_hover = knob.on_ring(bounds, cursor);
        if (ring_hover != s.ring_hover) {
            s.ring_hover = ring_hover;
            shell.request_redraw();
        }
        // A move without a cursor position (above an overlay, outside a scroll area's
        // visible part) moves no drag.
        if (!has_cursor) return Status::ignored;
        const float fine = s.modifiers.shift ? knob_metrics::k_fine_factor : 1.0f;
        Status status = Status::ignored;
        // An armed press turning into a drag hands over to the ring drag in the same move.
        if (s.armed_pending()) status = move_armed_press();
        if (s.ring_dragging() && !s.ring_drag.is_idle()) status = move_ring_drag(fine);
        if (s.dragging()) status = move_value_drag(fine);
        return status;
    }

    Status button_pressed(const Event& e) {
        if (e.button != runtime::MouseButton::left) return Status::ignored;
        // A press while a drag is still open means its release was lost: that drag ends
        // before anything new begins.
        s.end_interactions(shell);
        if (shell.is_event_captured() || !has_cursor) return Status::ignored;
        const bool ring = knob.on_ring(bounds, cursor);
        if (knob.armed && !e.touch && (over || ring)) return begin_armed_press();
        if (!knob.armed && ring) return begin_ring_drag();
        if (!over) return Status::ignored;
        return press_value(e);
    }

    Status button_released(const Event& e) {
        if (e.button != runtime::MouseButton::left) return Status::ignored;
        // A release ends whatever runs, wherever the cursor is.
        if (s.ring_dragging()) return end_ring_drag();
        if (s.armed_pending()) return release_armed_press();
        if (s.dragging()) return end_value_drag();
        return Status::ignored;
    }

    Status wheel_scrolled(const Event& e) {
        const float delta = e.wheel_delta.y;
        if (s.dragging() || !over || !std::isfinite(delta) || delta == 0.0f || shell.is_event_captured())
            return Status::ignored;
        const ParamRef param = knob.param;
        float step = delta * wheel_step_per_line(param);
        if (param.kind() == ParamKind::float_kind && (s.modifiers.shift || e.modifiers.shift))
            step *= knob_metrics::k_fine_factor;
        const float value = clamp01(param.unmodulated_normalized_value());
        s.wheel_sum += step;
        const float candidate = clamp01(value + s.wheel_sum);
        const GestureList change = step_to(param, candidate);
        if (!change.empty()) {
            shell.publish(ParamGesture::begin(param));
            gestures::publish(shell, change);
            shell.publish(ParamGesture::end(param));
            s.wheel_sum = 0.0f;
            shell.request_redraw();
        } else {
            // Never past the value's ends: after scrolling beyond one, the first step back
            // moves the value.
            s.wheel_sum = candidate - value;
        }
        return capture(shell);
    }

    // Value drag, or the reset a Ctrl-press or a double click asks for instead.
    Status press_value(const Event& e) {
        const ParamRef param = knob.param;
        s.last_click = runtime::Click::now(cursor, e.button, s.last_click);
        if (is_ctrl(s.modifiers) || is_ctrl(e.modifiers) || s.last_click->is_double()) {
            reset(shell, param);
            shell.request_redraw();
            return capture(shell);
        }
        s.value_gesture.begin(shell, param);
        restart_hidden_drag(s.value_drag, cursor.x, cursor.y, !e.touch);
        s.drag_value = clamp01(param.unmodulated_normalized_value());
        shell.request_redraw();
        return capture(shell);
    }
    Status move_value_drag(float fine) {
        const auto [dx, dy] = drag_delta(s.value_drag, cursor.x, cursor.y);
        s.drag_value = clamp01(s.drag_value + dy / -knob_metrics::k_full_sweep_pixels * fine);
        gestures::publish(shell, step_to(*s.value_gesture.param(), s.drag_value));
        shell.request_redraw();
        return capture(shell);
    }
    Status end_value_drag() {
        s.value_gesture.end(shell);
        s.value_drag.end();
        s.hover = over;
        shell.request_redraw();
        return capture(shell);
    }

    // Ring drag: edits the route amount `ring_param` names.
    Status begin_ring_drag() {
        s.ring_gesture.begin(shell, ParamRef(*knob.ring_param));
        restart_hidden_drag(s.ring_drag, cursor.x, cursor.y, true);
        s.ring_value = clamp01(knob.ring_param->unmodulated_normalized_value());
        shell.request_redraw();
        return capture(shell);
    }
    Status move_ring_drag(float fine) {
        const auto [dx, dy] = drag_delta(s.ring_drag, cursor.x, cursor.y);
        s.ring_value = clamp01(s.ring_value + dy / -knob_metrics::k_full_sweep_pixels * fine);
        gestures::set_float_param(shell, *s.ring_gesture.param(), s.ring_value);
        shell.request_redraw();
        return capture(shell);
    }
    Status end_ring_drag() {
        s.ring_gesture.end(shell);
        return end_modulation_press();
    }

    // Armed press: pending until it travels into a drag (the routing edits, then a ring drag on
    // the amount) or is released as a click (the click's routing edits).
    Status begin_armed_press() {
        restart_hidden_drag(s.armed_press, cursor.x, cursor.y, true);
        s.armed_travel = 0.0f;
        shell.request_redraw();
        return capture(shell);
    }
    Status move_armed_press() {
        // No longer armed: the press stays pending and its release publishes nothing.
        if (!knob.armed) return capture(shell);
        const KnobArmedRoute& armed = *knob.armed;
        const auto [dx, dy] = drag_delta(s.armed_press, cursor.x, cursor.y);
        s.armed_travel += std::abs(dx) + std::abs(dy);
        if (!(s.armed_travel <= knob_metrics::k_click_travel)) {
            // The press becomes a drag: the routing edits first, then the amount drag, which
            // takes over the press's hidden cursor and anchor.
            publish_one_shots(shell, armed.drag_edits);
            ParamRef amount = armed.amount.get();
            const float start =
                armed.drag_edits.empty()
                    ? clamp01(amount.unmodulated_normalized_value())
                    : clamp01(amount.to_normalized(std::clamp(0.0f, amount.range_min(), amount.range_max())));
            s.ring_gesture.begin(shell, amount);
            s.ring_drag = std::move(s.armed_press);
            s.ring_value = start;
        }
        return capture(shell);
    }
    Status release_armed_press() {
        s.armed_press.end();
        if (knob.armed) publish_one_shots(shell, knob.armed->click_edits);  // the armed source's click
        return end_modulation_press();
    }
    // What a release of a ring drag or an armed press ends with.
    Status end_modulation_press() {
        s.ring_drag.end();
        s.armed_press.end();
        s.ring_hover = knob.on_ring(bounds, cursor);
        shell.request_redraw();
        return capture(shell);
    }
};

}  // namespace

runtime::Status Knob::on_event(runtime::Tree& tree, const Event& e, const runtime::LayoutNode& layout, Point cursor,
                               Shell& shell) {
    auto& s = tree.state_as<KnobState>();
    KnobEvents events(*this, s, shell, layout.bounds, cursor);
    if (disabled) return events.disabled();
    switch (e.kind) {
        case K::modifiers_changed: s.modifiers = e.modifiers; return Status::ignored;
        case K::focus_lost: return events.focus_lost();
        case K::cursor_left:  // out of the window with no button held
            events.clear_hover();
            return Status::ignored;
        case K::cursor_moved: return events.cursor_moved();
        case K::button_pressed: return events.button_pressed(e);
        case K::button_released: return events.button_released(e);
        case K::wheel_scrolled: return events.wheel_scrolled(e);
        default: return Status::ignored;
    }
}

runtime::Interaction Knob::mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                             Point cursor) const {
    using runtime::Interaction;
    if (disabled) return Interaction::none;
    const auto& s = tree.state_as<KnobState>();
    const bool over = runtime::cursor_available(cursor) && layout.bounds.contains(cursor);
    if (s.ring_dragging()) return s.ring_drag.is_hidden() ? Interaction::hidden : Interaction::resize_vertical;
    if (s.armed_pending() && s.armed_press.is_hidden()) return Interaction::hidden;
    if (armed && over) return Interaction::resize_vertical;
    if (on_ring(layout.bounds, cursor)) return Interaction::resize_vertical;
    if (s.dragging()) return s.value_drag.is_hidden() ? Interaction::hidden : Interaction::pointer;
    if (over) return Interaction::pointer;
    return Interaction::none;
}

}  // namespace wendral::widgets
