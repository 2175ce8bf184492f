/*
 * The toggle keeps no copy of the value: draw() and on_event() both read the bound parameter,
 * while the tree state holds just a hover and a press flag. fixed_size() feeds size() and layout()
 * alike, so the box asked for is the box that is placed. A press publishes its gesture through the
 * shell and leaves the parameter itself alone, so the LED changes once the parameter reports the
 * new value. The face also reacts to the press flag, which on_event() sets and the release clears.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/param_toggle.h"

#include <cmath>
#include <cstdint>

#include "karvel/src/params/model/param_ref.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace {

using runtime::Color;
using K = runtime::Event::Kind;

struct ToggleState : runtime::WidgetState {
    bool hovered = false;
    bool pressed = false;  // a press on the toggle is held
};

// The two forms' measures.
struct Form {
    // width_extra is led_offset + 2 * led_radius + label_gap plus a right margin as wide as
    // led_offset: 9 + 5 + 6 + 9 = 29 in the normal form, 7 + 4 + 5 + 7 = 23 in the compact one.
    // Changing one of these measures means changing width_extra too. The normal height is one more
    // than the pill, which is the room the pushed-in pill moves into.
    float pill_height, radius, led_offset, led_radius, label_gap, text_size, width_extra, height;
};
constexpr Form k_normal{22.0f, 5.0f, 9.0f, 2.5f, 6.0f, 11.0f, 29.0f, 23.0f};
constexpr Form k_compact{18.0f, 4.0f, 7.0f, 2.0f, 5.0f, 10.5f, 23.0f, 18.0f};

// Exactly 0.5 counts as off, and so does NaN, since the comparison is then false.
bool is_on(const karvel::params::BoolParameter& p) { return p.normalized_value() > 0.5f; }

}  // namespace

// Rounded up so the label never loses a fraction: an estimate of 30.2 in the normal form gives
// 59.2, hence 60.
runtime::Size ParamToggle::fixed_size() const {
    const Form& f = compact ? k_compact : k_normal;
    return {std::ceil(draw::estimate_text_width(label, f.text_size) + f.width_extra), f.height};
}

runtime::SizeHint ParamToggle::size() const {
    const auto s = fixed_size();
    return {runtime::Length::fixed(s.width), runtime::Length::fixed(s.height)};
}

runtime::LayoutNode ParamToggle::layout(runtime::Tree&, const runtime::Limits&) {
    const auto s = fixed_size();
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

// The parameter's address is part of the tag, so toggles of different parameters carry different
// tags.
runtime::Tag ParamToggle::tag() const { return runtime::Tag::of<ToggleState>(reinterpret_cast<std::uintptr_t>(&param)); }

std::unique_ptr<runtime::WidgetState> ParamToggle::state() const { return std::make_unique<ToggleState>(); }

void ParamToggle::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                       const runtime::DrawContext& context) const {
    const auto& s = tree.state_as<ToggleState>();
    const Form& f = compact ? k_compact : k_normal;
    const runtime::Rect& b = layout.bounds;
    const bool on = is_on(param);
    // While a press that switches the value off is held, the face stays down although the LED,
    // which follows `on` alone, is already dark.
    const bool down = on || s.pressed;
    // Only the normal form sinks by 1; the compact pill fills its whole height of 18 and would
    // leave the bounds.
    const float d = down && !compact ? 1.0f : 0.0f;
    const runtime::Rect pill{b.x, b.y + d, b.width, f.pill_height};
    const float t = s.hovered ? 0.08f : 0.0f;
    const Color top = lerp_color(palette::raised_top, draw::colors::face_hover_target, t);
    const Color bottom = lerp_color(palette::raised_bottom, draw::colors::face_hover_target, t);
    if (down)
        draw::draw_pressed_face(g, pill, f.radius, top, bottom, 1.0f);
    else
        draw::draw_raised_face(g, pill, f.radius, top, bottom, 1.0f);
    // LED and label share this centre line, which includes the shift, so both sink together with
    // the pill.
    const float led_y = b.y + d + f.pill_height * 0.5f;
    draw::fill_dot(g, b.x + f.led_offset + f.led_radius, led_y, f.led_radius, on ? accent : palette::inactive);
    draw::draw_text(g, label, {runtime::FontFamily::geist, runtime::FontWeight::normal}, f.text_size,
                    b.x + f.led_offset + 2.0f * f.led_radius + f.label_gap, led_y, draw::TextAlign::left,
                    on || s.hovered ? palette::text : palette::dim_text, context.viewport);
}

runtime::Status ParamToggle::on_event(runtime::Tree& tree, const runtime::Event& e, const runtime::LayoutNode& layout,
                                      runtime::Point cursor, runtime::Shell& shell) {
    using gestures::ParamGesture;
    auto& s = tree.state_as<ToggleState>();
    const bool over = runtime::cursor_available(cursor) && layout.bounds.contains(cursor);
    switch (e.kind) {
        case K::cursor_moved:
        case K::cursor_left:
            // cursor_left clears the hover even if the cursor passed in still lies inside the
            // bounds. A redraw is requested only when the flag flips, not on every move.
            if (const bool h = over && e.kind == K::cursor_moved; h != s.hovered) {
                s.hovered = h;
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        case K::button_pressed: {
            if (e.button != runtime::MouseButton::left || !over || shell.is_event_captured())
                return runtime::Status::ignored;
            const karvel::params::ParamRef p = param;
            // The target is the opposite of what the pill shows, but the set is weighed against
            // the unmodulated value. If that already equals the target, only begin and end go out.
            const bool target = !is_on(param);
            shell.publish(ParamGesture::begin(p));
            if (target != param.unmodulated_value()) shell.publish(ParamGesture::set(p, target ? 1.0f : 0.0f));
            shell.publish(ParamGesture::end(p));
            s.pressed = true;
            shell.request_redraw();
            shell.capture_event();
            return runtime::Status::captured;
        }
        case K::button_released:
            // The position is not checked, so a release outside the pill also lifts it. Nothing is
            // published here because the value was already flipped on the press.
            if (e.button == runtime::MouseButton::left && s.pressed) {
                s.pressed = false;
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        default: return runtime::Status::ignored;
    }
}

runtime::Interaction ParamToggle::mouse_interaction(const runtime::Tree&, const runtime::LayoutNode& layout,
                                                    runtime::Point cursor) const {
    return runtime::cursor_available(cursor) && layout.bounds.contains(cursor) ? runtime::Interaction::pointer
                                                                               : runtime::Interaction::none;
}

}  // namespace wendral::widgets
