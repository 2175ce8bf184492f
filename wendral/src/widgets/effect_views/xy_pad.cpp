/*
 * Maps two normalized parameter values to a point in an inset plot and back, draws the handle
 * there, and edits the values from pointer events. The grid and range labels sit in a kept
 * picture; the handle, its lines and the value box are painted over it on each draw. Drawing shows
 * the modulated position where one is given, but editing starts from the set values. A press opens
 * a gesture on both parameters, moves write through the references that gesture holds, and a
 * release, a loss of focus or a new left mouse press closes it.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using runtime::Color;
using runtime::Event;

namespace {
constexpr float k_inset = 16.0f;
// Scales pointer travel while Shift is held: 100 pixels then count as 10.
constexpr float k_fine = 0.1f;
// Share of the parameter's full range per wheel line, so two lines change it by 0.06.
constexpr float k_wheel_step = 0.03f;
constexpr Color k_modulation_line = Color::hex(0xcb63b6, 0.7f);
constexpr Color k_box = palette::grid.with_alpha(0.96f);

float unit(float v, float fallback) { return num::clamp_or(v, 0.0f, 1.0f, fallback); }

std::string value_line(const std::string& name, ParamRef p, float n) { return name + "  " + p.value_text(n, true); }

// A range end of the vertical axis, reading upwards along the left margin (too narrow for a
// level text lying flat) and anchored at (x, y) by the alignment along its own line.
void vertical_range_label(juce::Graphics& g, std::string_view text, float x, float y, TextAlign align, const Rect& clip) {
    juce::Graphics::ScopedSaveState saved(g);
    // The clip is given in unrotated widget coordinates, so it has to be set before the rotation
    // is added. The saved state undoes both on return.
    g.reduceClipRegion(juce::Rectangle<float>(clip.x, clip.y, clip.width, clip.height).getSmallestIntegerContainer());
    g.addTransform(juce::AffineTransform::rotation(-0.5f * 3.14159265f, x, y));
    // Along the rotated line the viewport no longer applies; the clip above keeps to it.
    display::label(g, text, x, y, align, palette::hint_text, Rect{x - 1000.0f, y - 1000.0f, 2000.0f, 2000.0f});
}
}  // namespace

Plot XyPad::plot(const Rect& bounds) { return plot_inset(bounds, k_inset); }

// Pixel y grows downwards while v grows upwards, hence the flip: v = 1 is the plot's top edge.
// values_at() undoes the same mapping, and the two must change together.
Point XyPad::point_of(Point uv, const Plot& p) { return {p.x + p.w * uv.x, p.y + (1.0f - uv.y) * p.h}; }

// Positions outside the plot give the nearest edge value. In a plot 200 pixels wide starting at
// 16, pixel 66 gives 0.25 and pixel 10 gives 0.
Point XyPad::values_at(Point px, const Plot& p) {
    return {num::clamp_ignore_nan((px.x - p.x) / p.w, 0.0f, 1.0f),
            num::clamp_ignore_nan(1.0f - (px.y - p.y) / p.h, 0.0f, 1.0f)};
}

Point XyPad::set_values() const {
    return {unit(x_param.unmodulated_normalized_value(), 0.0f), unit(y_param.unmodulated_normalized_value(), 0.0f)};
}

// Each axis chooses for itself, so one may show its modulated position while the other shows its
// set value.
Point XyPad::shown() const {
    const Point set = set_values();
    return {live_x ? unit(*live_x, set.x) : set.x, live_y ? unit(*live_y, set.y) : set.y};
}

// The box goes right of the handle and above it, ending 12 pixels over its centre, and flips on
// either axis that lacks room. In a 280 pixel square at the origin, a handle at (200, 40) with a
// 100 wide box would reach 318, past the limit of 276, so x becomes 82; y would be -14, so it
// becomes 56. The left limit is applied last and wins when neither side has room.
Rect XyPad::value_box(float h, float i, float width, const Rect& b) {
    float x = h + 18.0f;
    if (h + 18.0f + width > b.x + b.width - 4.0f) x = h - 18.0f - width;
    x = std::max(x, b.x + 4.0f);
    float y = i - 54.0f;
    if (y < b.y + 4.0f) y = i + 16.0f;
    return {x, y, width, 42.0f};
}

// Parameters count by identity, not value: the labels show the ends of their ranges, so moving the
// handle keeps the picture, while choosing another parameter for an axis repaints it. The viewport
// is included because the labels are clipped to it.
XyPad::State::Key XyPad::picture_key(const State&, const Rect&, const runtime::DrawContext& context) const {
    return {x_param.address(), y_param.address(), context.viewport};
}

void XyPad::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                         runtime::OpaqueCover& cover) const {
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void XyPad::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    const Plot p = plot(bounds);
    const Rect clip = context.viewport;
    const Rect plot_rect{p.x, p.y, p.w, p.h};
    state.picture.draw(g, bounds, picture_key(state, bounds, context), [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            const Color c = f == 0.5f ? palette::hairline : palette::grid;
            draw::fill_rect(pg, {p.x + p.w * f - 0.5f, p.y, 1.0f, p.h}, c);
            draw::fill_rect(pg, {p.x, p.y + p.h * f - 0.5f, p.w, 1.0f}, c);
        }
        const float bottom_line = bounds.y + bounds.height - 8.0f;
        display::label(pg, x_param.value_text(0.0f, true), p.x, bottom_line, TextAlign::left, palette::hint_text, clip);
        display::label(pg, x_param.value_text(1.0f, true), p.right(), bottom_line, TextAlign::right, palette::hint_text,
                       clip);
        // Y's ends in the left margin: the top one ends level with the plot's top, the bottom
        // one starts level with its bottom.
        const float margin_middle = bounds.x + 0.5f * k_inset;
        vertical_range_label(pg, y_param.value_text(1.0f, true), margin_middle, p.y, TextAlign::right, clip);
        vertical_range_label(pg, y_param.value_text(0.0f, true), margin_middle, p.bottom(), TextAlign::left, clip);
    });

    const Point s = shown();
    const Point at = point_of(s, p);
    draw::draw_handle_glow(g, plot_rect, at.x, at.y, state.dragging, color);
    const Color projection = color.with_alpha(0.45f);
    draw::fill_rect(g, {p.x, at.y - 0.5f, at.x - p.x, 1.0f}, projection);
    draw::fill_rect(g, {at.x - 0.5f, at.y, 1.0f, p.bottom() - at.y}, projection);
    const Point set = set_values();
    // Differences of up to 0.002 of the range on both axes draw no ring or line, so they appear
    // only when the two positions are visibly apart.
    if (std::abs(s.x - set.x) > 0.002f || std::abs(s.y - set.y) > 0.002f) {
        const Point sp = point_of(set, p);
        draw::stroke_line(g, sp.x, sp.y, at.x, at.y, 1.5f, k_modulation_line);
        draw::stroke_arc(g, sp.x, sp.y, 5.0f, 0.0f, 6.2831853f, 1.5f, palette::dim_text);
    }
    const bool hot = state.hovered || state.dragging;
    if (hot) draw::stroke_arc(g, at.x, at.y, 13.5f, 0.0f, 6.2831853f, 1.5f, color.with_alpha(state.dragging ? 0.85f : 0.5f));
    draw::fill_dot(g, at.x, at.y, state.dragging ? 7.5f : 6.0f, color);
    if (!hot) return;

    // The box gives the shown values, so under modulation its numbers follow the handle and not
    // the ring.
    const std::string first = value_line(x_name, x_param, s.x), second = value_line(y_name, y_param, s.y);
    const float w = 16.0f + std::max(draw::estimate_text_width(first, 11.0f), draw::estimate_text_width(second, 11.0f));
    const Rect box = value_box(at.x, at.y, w, bounds);
    draw::fill_rounded_rect(g, box, 6.0f, k_box);
    draw::draw_text(g, first, display::mono_medium, 11.0f, box.x + 8.0f, box.y + 13.0f, TextAlign::left, palette::text,
                    clip);
    draw::draw_text(g, second, display::mono_medium, 11.0f, box.x + 8.0f, box.y + 29.0f, TextAlign::left, palette::text,
                    clip);
}

runtime::Status XyPad::update(State& state, const Event& event, const Rect& bounds, Point cursor,
                              runtime::Shell& shell) const {
    const Plot p = plot(bounds);
    const bool known = runtime::cursor_available(cursor);
    const bool over = known && bounds.contains(cursor);
    // Hover is brought up to date on every kind of event, before the switch, and asks for a redraw
    // only when it flips.
    if (over != state.hovered) {
        state.hovered = over;
        shell.request_redraw();
    }
    auto capture = [&] {
        shell.capture_event();
        shell.request_redraw();
        return runtime::Status::captured;
    };
    // Writes go to the references taken at the press, not to x_param and y_param, which may name
    // other parameters by now.
    auto set_moved = [&](Point uv) {
        const auto& held = state.gestures.held().refs;
        if (held[0] && state.moved_x) gestures::set_float_param(shell, *held[0], uv.x);
        if (held[1] && state.moved_y) gestures::set_float_param(shell, *held[1], uv.y);
    };
    auto end_drag = [&] {
        state.gestures.end(shell);
        state.dragging = false;
    };

    switch (event.kind) {
        // Press and move handling read Shift from the state, so each change is remembered here.
        case Event::Kind::modifiers_changed: state.modifiers = event.modifiers; return runtime::Status::ignored;
        case Event::Kind::button_pressed: {
            if (event.button != runtime::MouseButton::left || event.touch) return runtime::Status::ignored;
            // A press while a drag is still open means its release was lost: that drag ends.
            if (state.dragging) {
                // This runs before the tests for position and capture, so a press outside the pad
                // closes the open gesture too.
                end_drag();
                shell.request_redraw();
            }
            if (!over || shell.is_event_captured()) return runtime::Status::ignored;
            state.last_click =
                runtime::Click::make(cursor, runtime::MouseButton::left, runtime::Click::Clock::now(), state.last_click);
            // A double click resets without opening a gesture or setting dragging, so the release
            // that follows it is ignored.
            if (state.last_click->is_double()) {
                gestures::reset_float_param(shell, x_param);
                gestures::reset_float_param(shell, y_param);
                return capture();
            }
            // The gesture must be open before set_moved() runs below, as that reads the held
            // references.
            state.gestures.begin(shell, HandleParams::of(x_param, y_param));
            const Point set = set_values();
            state.current = set;
            state.pressed_at = cursor;
            state.moved_x = state.moved_y = false;
            if (!state.modifiers.shift) {
                // The comparison is with the set position, even if modulation draws the handle
                // elsewhere. A press level with that position but to its side changes only X and
                // leaves Y exactly as it was.
                const Point at = point_of(set, p), jumped = values_at(cursor, p);
                state.moved_x = cursor.x != at.x;
                state.moved_y = cursor.y != at.y;
                if (state.moved_x) state.current.x = jumped.x;
                if (state.moved_y) state.current.y = jumped.y;
                set_moved(state.current);
            }
            state.dragging = true;
            state.last_cursor = cursor;
            return capture();
        }
        case Event::Kind::cursor_moved: {
            if (!state.dragging || !known) return runtime::Status::ignored;
            Point uv;
            // Fine movement adds to the current values instead of reading the pointer's place: 20
            // pixels across a 200 pixel plot change X by 0.01. Pressing Shift in mid-drag
            // therefore causes no jump, while letting it go sends the handle to the pointer on the
            // next move.
            if (state.modifiers.shift) {
                uv = {state.current.x + (cursor.x - state.last_cursor.x) / p.w * k_fine,
                      state.current.y - (cursor.y - state.last_cursor.y) / p.h * k_fine};
            } else {
                uv = values_at(cursor, p);
            }
            // Once set, these flags last until the next press, so an axis that has moved keeps
            // following even when the pointer returns to where it was pressed.
            state.moved_x = state.moved_x || cursor.x != state.pressed_at.x;
            state.moved_y = state.moved_y || cursor.y != state.pressed_at.y;
            // The clamped value is what the next fine step starts from, so travel beyond an edge
            // is not saved up and turning back takes effect at once.
            if (state.moved_x) state.current.x = num::clamp_ignore_nan(uv.x, 0.0f, 1.0f);
            if (state.moved_y) state.current.y = num::clamp_ignore_nan(uv.y, 0.0f, 1.0f);
            // Updated in both modes, so a fine step measures only the travel since the previous
            // move.
            state.last_cursor = cursor;
            set_moved(state.current);
            return capture();
        }
        case Event::Kind::button_released:
            // The pointer's position is not tested: a drag may end anywhere, also outside the pad.
            if (event.button != runtime::MouseButton::left || event.touch || !state.dragging)
                return runtime::Status::ignored;
            end_drag();
            return capture();
        case Event::Kind::focus_lost:  // another window took over: the release may never come
            if (state.dragging) {
                end_drag();
                shell.request_redraw();
            }
            return runtime::Status::ignored;
        case Event::Kind::wheel_scrolled: {
            // Deltas arrive in lines; a zero one (a sideways scroll) does nothing.
            const float dy = event.wheel_delta.y;
            if (!over || state.dragging || !wheel_param || dy == 0.0f || !std::isfinite(dy)) return runtime::Status::ignored;
            const ParamRef w = *wheel_param;
            // Each wheel event is a complete gesture of its own, begun and ended around a single
            // change. It starts from the unmodulated value, so modulation is not written into the
            // setting.
            shell.publish(gestures::ParamGesture::begin(w));
            gestures::set_float_param(
                shell, w, num::clamp_ignore_nan(w.unmodulated_normalized_value() + k_wheel_step * dy, 0.0f, 1.0f));
            shell.publish(gestures::ParamGesture::end(w));
            shell.capture_event();
            return runtime::Status::captured;
        }
        default: return runtime::Status::ignored;
    }
}

runtime::Interaction XyPad::mouse_interaction(const State& state, const Rect& bounds, Point cursor) const {
    // Dragging is checked first so that the grabbing pointer stays when a drag leaves the pad.
    if (state.dragging) return runtime::Interaction::grabbing;
    if (runtime::cursor_available(cursor) && bounds.contains(cursor)) return runtime::Interaction::crosshair;
    return runtime::Interaction::none;
}

runtime::Element xy_pad(XyPad pad) { return runtime::program_canvas(std::move(pad)); }

}  // namespace wendral::widgets
