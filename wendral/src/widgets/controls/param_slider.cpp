/*
 * Draws a horizontal slider for one float parameter and turns pointer input into edits of it. A
 * plain press jumps the value to the cursor and later moves keep setting it, while with Shift held
 * the moves add small steps to a stored value instead. What must last between events sits in
 * ParamSliderState, whose open gesture also marks a drag as running. Release, focus loss,
 * disabling and removal from the tree all finish through end_drag, so a begun gesture is closed on
 * each of those paths. Drawing and hit testing both derive the thumb's travel from track_width and
 * must stay in step.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/param_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "editor_runtime/src/core/click_tracker.h"
#include "editor_runtime/src/core/style.h"
#include "karvel/src/params/model/param_ref.h"
#include "wendral/src/gestures/open_gesture.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/controls/slider_state.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace {

using runtime::Color;
using runtime::Rect;
using runtime::Shell;
using K = runtime::Event::Kind;

constexpr float k_default_height = 12.0f;
constexpr float k_fine_travel = 0.1f;  // of the range per track width

struct ParamSliderState : runtime::WidgetState {
    SliderState fine;               // the fine phase's hidden-cursor drag, its value and the offset it left
    gestures::OpenGesture gesture;  // open exactly while a press on the slider is held
    bool touch = false;             // the drag came from a finger: never hide a cursor
    float last_track = 0.0f;        // the cursor's track position at the last event that had one
    std::optional<runtime::Click> last_click;
    runtime::Modifiers modifiers;
    bool hovered = false;

    bool dragging() const { return gesture.active(); }
    // Also clears the fine phase, so neither its drag record nor its offset leaks into the next
    // press.
    void end_drag(Shell& shell) {
        gesture.end(shell);
        fine.drag.end();
        fine.offset = 0.0f;
    }
    void dropped(Shell& shell) override { end_drag(shell); }
};

// The 12 px thumb needs 6 px free at either end, so its centre travels the width less 12. The
// floor of 1 keeps the divisions by this width valid on a very narrow slider.
float track_width(const Rect& b) { return std::max(b.width - 12.0f, 1.0f); }
// NaN and both infinities become 0, so positive infinity lands at the bottom of the range, not the
// top.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

runtime::LayoutNode ParamSlider::layout(runtime::Tree&, const runtime::Limits& limits) {
    const float h = height.kind == runtime::Length::Kind::fixed ? height.value : k_default_height;
    const runtime::Size s = limits.resolve({width, runtime::Length::fixed(h)}).clamp({0.0f, 0.0f});
    // The height is capped by the limit, and a negative limit counts as 0.
    return {{0.0f, 0.0f, s.width, std::min(h, std::max(limits.max.height, 0.0f))}, {}};
}

runtime::Tag ParamSlider::tag() const {
    // The address is part of the tag, so drag and hover state belong to one parameter rather than
    // to a place in the view.
    return runtime::Tag::of<ParamSliderState>(reinterpret_cast<std::uintptr_t>(&param));
}

std::unique_ptr<runtime::WidgetState> ParamSlider::state() const { return std::make_unique<ParamSliderState>(); }

void ParamSlider::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                       const runtime::DrawContext&) const {
    const auto& s = tree.state_as<ParamSliderState>();
    const Rect& b = layout.bounds;
    const float t = track_width(b);
    const float v = clamp01(param.normalized_value());
    const Color bar = disabled ? palette::inactive : accent;
    const float o = disabled ? 0.4f : 1.0f;
    draw::draw_inset_well(g, {b.x + 3.0f, b.y + b.height - 9.0f, t + 6.0f, 6.0f}, 3.0f, o);
    // The bar grows from the middle of the track, not from its left end. With b.x 0, a width of
    // 112 and a value of 0.25, t is 100, start 56 and end 31, so the bar spans 29 to 58 with its 2
    // px caps. At 0.5 a 4 px stub remains.
    const float start = b.x + 6.0f + t * 0.5f, end = b.x + 6.0f + v * t;
    draw::fill_rounded_rect(g, {std::min(start, end) - 2.0f, b.y + b.height - 8.0f, std::abs(end - start) + 4.0f, 4.0f},
                            2.0f, bar);
    const float lift = !disabled && (s.hovered || s.dragging()) ? 0.08f : 0.0f;
    const Rect thumb{end - 6.0f, b.y + b.height - 12.0f, 12.0f, 12.0f};
    draw::draw_raised_face(g, thumb, 6.0f, lerp_color(Color::rgb8(164, 170, 177), draw::colors::face_hover_target, lift),
                           lerp_color(Color::rgb8(128, 134, 142), draw::colors::face_hover_target, lift), o);
    if (!disabled && s.dragging())
        runtime::fill_quad(g, thumb, 6.0f, runtime::Background::solid(Color::transparent()), std::nullopt,
                           accent.with_alpha(0.6f), 1.0f);
}

runtime::Status ParamSlider::on_event(runtime::Tree& tree, const runtime::Event& e, const runtime::LayoutNode& layout,
                                      runtime::Point cursor, Shell& shell) {
    auto& s = tree.state_as<ParamSliderState>();
    const Rect& b = layout.bounds;
    const bool has_cursor = runtime::cursor_available(cursor);
    const bool over = has_cursor && b.contains(cursor);
    const float t = track_width(b);
    // Without a cursor position the track position stays where it was last seen: a position
    // that is not there is never fed into the value.
    if (has_cursor) s.last_track = clamp01((cursor.x - (b.x + 6.0f)) / t);
    // Presses and moves require a cursor before they use this, so a remembered position only
    // matters to modifiers_changed.
    const float c = s.last_track;
    const bool fine = s.modifiers.shift;
    const auto set_hover = [&](bool h) {
        if (h == s.hovered) return;
        s.hovered = h;
        shell.request_redraw();
    };
    const auto capture = [&] {
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    };
    // The clamp is needed because a track position plus the fine phase's offset can leave 0..1.
    const auto set_to = [&](float target) { gestures::set_float_param(shell, param, clamp01(target)); };
    const auto start_fine_phase = [&] {
        restart_hidden_drag(s.fine.drag, cursor.x, cursor.y, !s.touch);
        // Starts from the unmodulated value, so that modulation shown by the thumb is not written
        // into the parameter.
        s.fine.drag_value = clamp01(param.unmodulated_normalized_value());
    };

    // Disabling in mid-drag closes the gesture at the next event that arrives here.
    if (disabled) {
        if (s.dragging()) s.end_drag(shell);
        set_hover(false);
        return runtime::Status::ignored;
    }
    switch (e.kind) {
        case K::modifiers_changed:
            s.modifiers = e.modifiers;
            s.fine.shift_changed(c, e.modifiers.shift);
            return runtime::Status::ignored;

        case K::button_pressed: {
            if (e.button != runtime::MouseButton::left) return runtime::Status::ignored;
            // Comes before the bounds check, so a left press elsewhere also closes the stale
            // gesture.
            if (s.dragging()) s.end_drag(shell);  // its release was lost
            if (!over || shell.is_event_captured()) return runtime::Status::ignored;
            s.last_click = runtime::Click::now(cursor, e.button, s.last_click);
            // A reset returns before a gesture begins, so moves made while the button stays down
            // change nothing.
            if (s.modifiers.ctrl || s.modifiers.command || e.modifiers.ctrl || s.last_click->is_double()) {
                gestures::reset_float_param(shell, param);
                return capture();
            }
            s.gesture.begin(shell, param);
            s.touch = e.touch;
            s.fine.offset = 0.0f;
            s.fine.drag.end();
            // A Shift press leaves the value where it is instead of jumping to the cursor.
            if (fine)
                start_fine_phase();
            else
                set_to(c);
            return capture();
        }

        case K::cursor_left: set_hover(false); return runtime::Status::ignored;

        case K::focus_lost:  // another window took over: the release may never come
            if (s.dragging()) {
                s.end_drag(shell);
                shell.request_redraw();
            }
            return runtime::Status::ignored;

        case K::cursor_moved:
            set_hover(over);
            if (!s.dragging() || !has_cursor) return runtime::Status::ignored;
            if (fine) {
                if (s.fine.drag.is_idle()) start_fine_phase();  // Shift pressed during the drag
                const auto [dx, dy] = drag_delta(s.fine.drag, cursor.x, cursor.y);
                // Moving 50 px on a 100 px track changes the value by 0.05, where a plain drag
                // would change it by 0.5.
                s.fine.drag_value = clamp01(s.fine.drag_value + dx * k_fine_travel / t);
                set_to(s.fine.drag_value);
            } else {
                s.fine.end_fine_phase(c);
                // Adding the offset lets a plain drag carry on from the fine value: at track
                // position 0.70 with an offset of -0.18 it sets 0.52.
                set_to(c + s.fine.offset);
            }
            return capture();

        case K::button_released:
            if (e.button != runtime::MouseButton::left || !s.dragging()) return runtime::Status::ignored;
            s.end_drag(shell);
            // Assigned directly because capture() requests the redraw anyway; the release may fall
            // outside the bounds.
            s.hovered = over;
            return capture();

        default: return runtime::Status::ignored;
    }
}

runtime::Interaction ParamSlider::mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                                    runtime::Point cursor) const {
    if (disabled) return runtime::Interaction::none;
    const auto& s = tree.state_as<ParamSliderState>();
    if (s.dragging() && s.fine.drag.is_hidden()) return runtime::Interaction::hidden;
    // A drag keeps the pointer shape even when the cursor has left the slider.
    if (s.dragging() || (runtime::cursor_available(cursor) && layout.bounds.contains(cursor)))
        return runtime::Interaction::pointer;
    return runtime::Interaction::none;
}

}  // namespace wendral::widgets
