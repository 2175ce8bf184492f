/*
 * Paints an LFO waveform into a kept picture and turns sideways drags, wheel movement and double
 * clicks into edits of its rate or sync division. What is drawn comes from the plain fields rate,
 * depth, polarity and shape, while edits go to rate_param and sync_param, so the trace follows an
 * edit only when those fields are given new values. A press fixes in LfoViewState whether the drag
 * edits the rate or the division and loads the accumulator, moves add to it, and end_drag closes
 * what the press opened.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/envelope_lfo_views/lfo_shape_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

namespace palette = theme::palette;

using runtime::Color;
using runtime::Point;
using runtime::Rect;

namespace {

constexpr float k_two_pi = 6.28318530717958647692f;
// With Shift held, on_event scales movement by 0.2, so the full sweep takes 1500 px and a division
// step 120 px.
constexpr float k_free_pixels = 300.0f;     // a drag across this many pixels sweeps the free rate
constexpr float k_division_pixels = 24.0f;  // pixels per division step
constexpr float k_wheel_step = 0.02f;       // normalized free rate per wheel line
constexpr std::int32_t k_first_division = 1;
constexpr std::int32_t k_last_division = 12;

// The current division, 0 when the sync parameter holds none of 1..12.
std::int32_t division_of(const karvel::params::EnumParameter& sync) {
    const std::int32_t v = sync.unmodulated_value();
    return v >= k_first_division && v <= k_last_division ? v : 0;
}

// Spreads the variants evenly over 0..1: with 13 variants index 6 becomes 0.5. One variant or none
// gives 0 instead of a division by zero.
float normalized_division(const karvel::params::EnumParameter& sync, std::int32_t index) {
    const std::int32_t last = static_cast<std::int32_t>(sync.variant_count()) - 1;
    return last > 0 ? static_cast<float>(index) / static_cast<float>(last) : 0.0f;
}

}  // namespace

float lfo_view_shape_value(std::uint8_t shape, float p, float cycle) {
    switch (shape) {
        // Starts at 0 and rises like the sine: 1 at p = 0.25, 0 at 0.5, -1 at 0.75.
        case 1: return p < 0.25f ? 4.0f * p : p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f;
        case 2: return 2.0f * p - 1.0f;
        case 3: return 1.0f - 2.0f * p;
        case 4: return p < 0.5f ? 1.0f : -1.0f;
        case 5: {
            // The product wraps in 32 bits by design of unsigned arithmetic. Cycle 0 gives z = 0,
            // which the shifts leave at 0, so the first held value is always -1.
            std::uint32_t z = karvel::num::saturating_cast<std::uint32_t>(cycle) * 0x9E3779B9u;
            z ^= z << 13;
            z ^= z >> 17;
            z ^= z << 5;
            // Computed in double because a float cannot hold all 32 bits of z; the result lies in
            // -1..1.
            return static_cast<float>(static_cast<double>(z) * (1.0 / 4294967296.0) * 2.0 - 1.0);
        }
        // Takes shape 0 and every number above 5, so an unknown shape draws as a sine.
        default: return std::sin(k_two_pi * p);
    }
}

float lfo_view_cycles(float rate) {
    // Each doubling of the rate adds one cycle: 1 Hz shows 3, 4 Hz shows 5. The lower bound on the
    // rate keeps zero and negative values out of the logarithm.
    return std::min(8.0f, std::max(2.0f, std::log2(karvel::num::max_ignore_nan(rate, 0.05f)) + 3.0f));
}

void set_sync_division(runtime::Shell& shell, const karvel::params::EnumParameter& sync, float index) {
    if (std::isnan(index)) return;
    // Clamped before the cast, since converting an infinite or huge float to an integer is
    // undefined; 6.7 gives 6 and infinity gives 12.
    const auto target = static_cast<std::int32_t>(std::clamp(index, 1.0f, 12.0f));
    // While the LFO runs free division_of is 0, which no target equals, so the call then switches
    // sync on.
    if (target == division_of(sync)) return;
    shell.publish(gestures::ParamGesture::one_shot(sync, normalized_division(sync, target)));
}

// Serves both kinds of drag, although only a free-rate drag has begun rate_gesture. The
// accumulator keeps its old value, as the next press loads it anew.
void LfoViewState::end_drag(runtime::Shell& shell) {
    drag.end();
    rate_gesture.end(shell);
}

bool LfoShapeView::synced() const { return sync_param && division_of(*sync_param) != 0; }

runtime::LayoutNode LfoShapeView::layout(runtime::Tree&, const runtime::Limits& limits) {
    const runtime::Size s = limits.resolve({width, height}).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

runtime::Tag LfoShapeView::tag() const {
    // Views without a rate parameter all get the same tag, because the null address is the key.
    return runtime::Tag::of<LfoViewState>(reinterpret_cast<std::uintptr_t>(rate_param));
}

std::unique_ptr<runtime::WidgetState> LfoShapeView::state() const { return std::make_unique<LfoViewState>(); }

LfoPictureKey LfoShapeView::picture_key() const {
    // Folds unknown shapes to 0, the sine they are drawn as, so shapes 0 and 7 share one picture
    // instead of forcing a repaint.
    const std::uint8_t s = shape <= 5 ? shape : 0;
    return {rate, depth, polarity, s, color};
}

void LfoShapeView::opaque_cover(const runtime::Tree& tree, const runtime::LayoutNode& layout, const runtime::DrawContext&,
                                runtime::OpaqueCover& cover) const {
    // Takes the same bounds and key as draw; with a different key the reported cover could belong
    // to another picture than the one shown.
    tree.state_as<LfoViewState>().picture.opaque_cover(layout.bounds, picture_key(), cover);
}

void LfoShapeView::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                        const runtime::DrawContext&) const {
    const Rect b = layout.bounds;
    const std::uint8_t s = shape <= 5 ? shape : 0;
    // The picture changes only with the inputs, so it is painted once and copied after that.
    const LfoPictureKey key = picture_key();
    tree.state_as<LfoViewState>().picture.draw(g, b, key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, b);
        // The lower bound of 1 keeps n at 1 or more, so the loop's division by n holds even in a
        // view narrower than its margins.
        const float pw = std::max(b.width - 16.0f, 1.0f);
        const float half = std::max(b.height - 16.0f, 1.0f) * 0.5f;
        const float cy = b.y + 8.0f + half;
        draw::fill_rect(pg, {b.x + 8.0f, cy - 0.5f, pw, 1.0f}, palette::grid);

        const float cycles = lfo_view_cycles(rate);
        const float amplitude = half * karvel::num::clamp_ignore_nan(depth, 0.0f, 1.0f);
        const int n = static_cast<int>(pw);
        std::vector<Point> trace;
        trace.reserve(static_cast<std::size_t>(n));
        juce::Path fill;
        for (int i = 0; i < n; ++i) {
            // One sample per pixel: at width 200 and 1 Hz, n is 184 and 3 cycles show, so i = 92
            // gives v = 1.5, that is cycle 1 at phase 0.5.
            const float v = static_cast<float>(i) / static_cast<float>(n) * cycles;
            const float k = std::floor(v);
            const float p = std::clamp(v - k, 0.0f, 1.0f);
            float value = lfo_view_shape_value(s, p, k);
            if (polarity < 0.0f) value = -value;
            const Point pt{b.x + 8.0f + static_cast<float>(i), cy - value * amplitude};
            // Columns within half a pixel of the centre line are left out. Taking the smaller y as
            // the top makes one rectangle call serve values above and below the line.
            if (std::abs(pt.y - cy) > 0.5f) fill.addRectangle(pt.x, std::min(pt.y, cy), 1.0f, std::abs(pt.y - cy));
            trace.push_back(pt);
        }
        pg.setColour(runtime::to_juce(color.with_alpha(0.12f)));
        pg.fillPath(fill);
        draw::stroke_polyline(pg, std::move(trace), 1.75f, color);
    });
}

runtime::Status LfoShapeView::on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                                       Point cursor, runtime::Shell& shell) {
    using K = runtime::Event::Kind;
    // A sync parameter alone is not enough: without a rate parameter the division cannot be edited
    // here either.
    if (!rate_param) return runtime::Status::ignored;
    auto& st = tree.state_as<LfoViewState>();
    // Read once, before a press may end the old drag below, so it stays true after that; the press
    // branch must not use it.
    const bool dragging = !st.drag.is_idle();

    if (event.kind == K::modifiers_changed) {
        st.modifiers = event.modifiers;
        return runtime::Status::ignored;
    }
    // Focus lost, or a press anywhere while a drag is open (its release was lost): the drag
    // ends and the cursor shows; the press then acts as any press.
    const bool left_press = event.kind == K::button_pressed && event.button == runtime::MouseButton::left;
    if ((event.kind == K::focus_lost || left_press) && dragging) {
        st.end_drag(shell);
        shell.request_redraw();
        // A lost focus ends here, while a press goes on and may start a new drag in the same
        // event.
        if (event.kind == K::focus_lost) return runtime::Status::ignored;
    }
    // Sits after the block above, so a touch reported as a left press can still end a stale drag,
    // but touch never starts or moves one.
    if (event.touch) return runtime::Status::ignored;
    // A release ends the drag wherever the cursor is, even with no cursor position.
    if (event.kind == K::button_released && event.button == runtime::MouseButton::left) {
        if (!dragging) return runtime::Status::ignored;
        st.end_drag(shell);
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    }
    // Without a cursor position nothing else counts: it never moves a drag.
    if (!runtime::cursor_available(cursor)) return runtime::Status::ignored;
    const bool over = layout.bounds.contains(cursor);
    const float fine = st.modifiers.shift ? 0.2f : 1.0f;

    if (event.kind == K::button_pressed && event.button == runtime::MouseButton::left) {
        if (!over || shell.is_event_captured()) return runtime::Status::ignored;
        st.last_click = runtime::Click::now(cursor, runtime::MouseButton::left, st.last_click);
        if (st.last_click->is_double()) {
            // Resets the free rate even while synced, and opens no drag, so the movement that
            // follows edits nothing.
            gestures::reset_float_param(shell, *rate_param);
        } else {
            restart_hidden_drag(st.drag, cursor.x, cursor.y, true);
            // Fixed for the whole drag, because the accumulator holds a 0..1 rate in one mode and
            // a division number in the other.
            st.drag_synced = synced();
            if (st.drag_synced) {
                st.accumulator = static_cast<float>(division_of(*sync_param));
            } else {
                // Only the free rate needs an open gesture; division steps go out as complete
                // one-shots.
                st.rate_gesture.begin(shell, *rate_param);
                st.accumulator = rate_param->unmodulated_normalized_value();
            }
        }
        shell.request_redraw();
        shell.capture_event();
        return runtime::Status::captured;
    }

    if (event.kind == K::cursor_moved) {
        if (!dragging) return runtime::Status::ignored;
        const float dx = drag_delta(st.drag, cursor.x, cursor.y).first;
        // A single NaN added to the accumulator would stay there for the rest of the drag.
        if (std::isfinite(dx)) {
            if (!st.drag_synced) {
                // Moving 30 px right lowers the rate by 0.1. The running value itself is clamped,
                // so turning back at an end takes effect at once.
                st.accumulator = std::clamp(st.accumulator - fine * dx / k_free_pixels, 0.0f, 1.0f);
                gestures::set_float_param(shell, *rate_param, st.accumulator);
            } else if (synced()) {  // the host may have turned sync off meanwhile: then leave it off
                // Fractions carry over between events: from division 4, 12 px right makes 4.5,
                // which rounds to 5. The sum is not held to 1..12, so movement past an end must be
                // undone before the division changes again.
                st.accumulator += fine * dx / k_division_pixels;
                set_sync_division(shell, *sync_param, std::round(st.accumulator));
            }
        }
        shell.capture_event();
        return runtime::Status::captured;
    }

    if (event.kind == K::wheel_scrolled) {
        const float d = event.wheel_delta.y;
        // The wheel is shut out during a drag, whose next move would overwrite its step from the
        // accumulator.
        if (!over || dragging || shell.is_event_captured()) return runtime::Status::ignored;
        if (!std::isfinite(d) || d == 0.0f) return runtime::Status::ignored;
        if (synced()) {
            // Fractional lines gather until a whole division; scrolling up lengthens it. At an
            // end nothing gathers, so scrolling back answers at once.
            const std::int32_t current = division_of(*sync_param);
            st.wheel_lines += d;
            if ((current <= k_first_division && st.wheel_lines > 0.0f) ||
                (current >= k_last_division && st.wheel_lines < 0.0f))
                st.wheel_lines = 0.0f;
            // Truncation towards zero treats both directions alike: 1.6 gathered lines take
            // division 5 to 4 and leave 0.6 for the next event.
            const float steps = std::trunc(st.wheel_lines);
            if (steps != 0.0f) {
                st.wheel_lines -= steps;
                set_sync_division(shell, *sync_param, static_cast<float>(current) - steps);
            }
        } else {
            // Drops the remainder from synced scrolling, so it cannot add to a step when sync
            // comes back.
            st.wheel_lines = 0.0f;
            // The Set is collected first because Begin and End are published only around a real
            // change; an empty list sends nothing.
            gestures::GestureList set;
            gestures::set_float_param(set, *rate_param,
                                      std::clamp(rate_param->unmodulated_normalized_value() + k_wheel_step * d, 0.0f, 1.0f));
            if (!set.empty()) {
                shell.publish(gestures::ParamGesture::begin(*rate_param));
                gestures::publish(shell, set);
                shell.publish(gestures::ParamGesture::end(*rate_param));
            }
        }
        // The event is captured even when the value did not change, as at the end of the range.
        shell.capture_event();
        return runtime::Status::captured;
    }
    return runtime::Status::ignored;
}

runtime::Interaction LfoShapeView::mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                                     Point cursor) const {
    const auto& st = tree.state_as<LfoViewState>();
    // Must be tested before the idle check, since a hidden drag is also not idle and would
    // otherwise show the resize cursor.
    if (st.drag.is_hidden()) return runtime::Interaction::hidden;
    if (!st.drag.is_idle()) return runtime::Interaction::resize_horizontal;
    if (rate_param && runtime::cursor_available(cursor) && layout.bounds.contains(cursor))
        return runtime::Interaction::resize_horizontal;
    return runtime::Interaction::none;
}

}  // namespace wendral::widgets
