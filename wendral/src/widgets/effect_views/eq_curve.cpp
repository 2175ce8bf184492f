/*
 * Draws the EQ's response curve with five handles over it and turns handle drags into parameter
 * edits. eq_current_values takes one range-limited snapshot of the parameters, and the picture
 * key, the curve and the handle points are derived from such a snapshot, so the dots are drawn
 * where presses are tested. Background, grid, curve and labels go into the kept picture, and the
 * handles are painted over it. update lets handle_step process the event first and then reads the
 * gesture it holds to learn which parameters the drag edits.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/eq/eq_response.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using karvel::effects::EqSettings;
using runtime::Color;

namespace {

// Drawing, hit testing and dragging share this inset; a different value in one of them would shift
// the grabbed spots away from the drawn dots.
constexpr float k_inset = 8.0f;

// y of a level on the +-24 dB scale (0 dB in the middle).
float level_y(float db, const Plot& p) { return p.y + num::clamp_ignore_nan(0.5f - db / 48.0f, 0.0f, 1.0f) * p.h; }

float current_in_range(const karvel::params::FloatParameter& f) {
    return num::clamp_or(f.value(), f.range().min(), f.range().max(), f.default_value());
}

// A cut band counts as on while its set value lies strictly inside its range's ends ("Off").
bool cut_active(const karvel::params::FloatParameter& f) {
    // This reads the set value, not the modulated one, so modulation that sweeps a cut does not
    // switch its dot on or off. The small margins let a value that is almost at an end, such as
    // 0.0005, still count as off.
    const float n = f.unmodulated_normalized_value();
    return n > 0.001f && n < 0.999f;
}

}  // namespace

// A band without a gain is placed as if it had 0 dB, which is the middle of the plot. A gain of -6
// dB gives 0.5 + 6/48 = 0.625, so the handle sits five eighths of the way down.
Point eq_handle_point(const EqHandleValue& v, const Plot& plot) {
    return {plot.x + log_axis_u(v.frequency) * plot.w, level_y(v.gain.value_or(0.0f), plot)};
}

// The position in this array is the handle index that handle_params and the switch in draw use, so
// the three must keep the same order. The mid band's Q is part of the settings but has no handle.
std::array<EqHandleValue, k_eq_handle_count> eq_handle_values(const EqSettings& s) {
    return {EqHandleValue{s.low_cut, std::nullopt}, EqHandleValue{s.low_freq, s.low_gain},
            EqHandleValue{s.mid_freq, s.mid_gain}, EqHandleValue{s.high_freq, s.high_gain},
            EqHandleValue{s.high_cut, std::nullopt}};
}

std::array<Point, k_eq_handle_count> eq_handle_points(const EqSettings& s, const Plot& plot) {
    const auto values = eq_handle_values(s);
    std::array<Point, k_eq_handle_count> points;
    for (std::size_t i = 0; i < values.size(); ++i) points[i] = eq_handle_point(values[i], plot);
    return points;
}

// Handles are tested one at a time, with the best hit so far passed along, so a search can be
// continued over several lists. first_index shifts the reported index: with first_index 3, the
// second value in rest is reported as handle 4. An empty rest returns best as it came.
std::optional<HandleHit> eq_nearer_handle(std::span<const EqHandleValue> rest, std::size_t first_index, const Plot& plot,
                                          Point p, std::optional<HandleHit> best) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const Point h = eq_handle_point(rest[i], plot);
        best = find_nearer_handle(std::span<const Point>(&h, 1), first_index + i, p, best);
    }
    return best;
}

std::vector<Point> eq_response_points(const EqSettings& s, const Plot& plot) {
    const karvel::effects::EqResponse response(s, k_display_rate);
    const int n = num::saturating_cast<int>(plot.w);
    std::vector<Point> curve;
    // A negative count converted to an unsigned size would become huge and make reserve throw, so
    // it is raised to zero first. With no columns the loop does not run, and the division by the
    // width is not reached either.
    curve.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        // Equal pixel steps multiply the frequency by equal factors. Halfway across, 20 * 1000^0.5
        // is about 632 Hz, and the right edge would be 20 kHz.
        const float f = 20.0f * std::pow(1000.0f, std::min(static_cast<float>(i) / plot.w, 1.0f));
        curve.push_back({plot.x + static_cast<float>(i), level_y(response.db_at(f), plot)});
    }
    return curve;
}

EqSettings eq_current_values(const karvel::params::fx::EqParams& eq) {
    EqSettings s;
    s.low_cut = current_in_range(eq.lcut);
    s.low_freq = current_in_range(eq.lfreq);
    s.low_gain = current_in_range(eq.lgain);
    s.mid_freq = current_in_range(eq.mfreq);
    s.mid_gain = current_in_range(eq.mgain);
    s.mid_q = current_in_range(eq.mq);
    s.high_freq = current_in_range(eq.hfreq);
    s.high_gain = current_in_range(eq.hgain);
    s.high_cut = current_in_range(eq.hcut);
    return s;
}

// update relies on the order of the arguments: the first parameter follows the horizontal movement
// and the second the vertical one. The two cuts supply just a frequency, so moving them up or down
// edits nothing.
HandleParams EqCurve::handle_params(std::size_t index) const {
    if (!eq) return HandleParams::none();
    switch (index) {
        case 0: return HandleParams::of(ParamRef(eq->lcut));
        case 1: return HandleParams::of(ParamRef(eq->lfreq), ParamRef(eq->lgain));
        case 2: return HandleParams::of(ParamRef(eq->mfreq), ParamRef(eq->mgain));
        case 3: return HandleParams::of(ParamRef(eq->hfreq), ParamRef(eq->hgain));
        case 4: return HandleParams::of(ParamRef(eq->hcut));
        default: return HandleParams::none();
    }
}

std::optional<std::size_t> EqCurve::handle_at(const Rect& bounds, Point p) const {
    if (!eq) return std::nullopt;
    // The search covers all five handles from index 0 with no earlier hit, at the positions the
    // current, modulated values give them.
    const auto hit =
        eq_nearer_handle(eq_handle_values(eq_current_values(*eq)), 0, plot_inset(bounds, k_inset), p, std::nullopt);
    if (!hit) return std::nullopt;
    return hit->index;
}

void EqCurve::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                           runtime::OpaqueCover& cover) const {
    // The key is built the same way as in draw, so the cover describes the picture that draw would
    // show. Without parameters there is no kept picture and nothing is added.
    if (eq) state.picture.opaque_cover(bounds, picture_key(eq_current_values(*eq), context), cover);
}

void EqCurve::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    if (!eq) {
        draw::draw_panel_background(g, bounds);
        return;
    }
    const Plot p = plot_inset(bounds, k_inset);
    const EqSettings values = eq_current_values(*eq);
    const Rect clip = context.viewport;
    // Besides the bounds, the painting code depends on the values, the accent and the viewport,
    // and these make up the key. Anything further it comes to read has to join the key, or an
    // outdated picture would be kept.
    state.picture.draw(g, bounds, picture_key(values, context), [&](juce::Graphics& pg) {
        using draw::TextAlign;
        draw::draw_panel_background(pg, bounds);
        constexpr std::array<std::pair<float, const char*>, 3> frequencies{
            {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}}};
        // These heights are level_y worked out by hand: +12 dB gives 0.5 - 12/48 = 0.25 and -12 dB
        // gives 0.75.
        const std::array<std::pair<float, const char*>, 2> levels{{{p.y + p.h * 0.25f, "+12"}, {p.y + p.h * 0.75f, "-12"}}};
        for (const auto& [hz, text] : frequencies) {
            const float x = p.x + log_axis_u(hz) * p.w;
            draw::fill_rect(pg, {x - 0.5f, p.y, 1.0f, p.h}, palette::grid);
        }
        for (const auto& [y, text] : levels) draw::fill_rect(pg, {p.x, y - 0.5f, p.w, 1.0f}, palette::grid);
        const float mid = p.y + p.h * 0.5f;
        draw::fill_rect(pg, {p.x, mid - 0.5f, p.w, 1.0f}, palette::hairline);

        std::vector<Point> curve = eq_response_points(values, p);
        // The fill starts from the 0 dB line, so boosts rise from it and cuts hang below it. It
        // has to come before the stroke, which takes over the vector.
        draw::fill_columns(pg, curve, 1.0f, mid, 0.5f, accent.with_alpha(0.12f));
        draw::stroke_polyline(pg, std::move(curve), 1.75f, accent);

        // The labels last: a cut or a boost passes under them, never through them.
        for (const auto& [hz, text] : frequencies)
            display::backed_label(pg, text, p.x + log_axis_u(hz) * p.w, p.bottom() - 8.0f, TextAlign::center,
                                  palette::hint_text, clip);
        for (const auto& [y, text] : levels)
            display::backed_label(pg, text, p.x + 4.0f, y - 7.0f, TextAlign::left, palette::hint_text, clip);
    });

    // The handles stay out of the kept picture because hovering and dragging change their size
    // without changing the key.
    const auto points = eq_handle_points(values, p);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool big =
            (state.handles.dragged && *state.handles.dragged == i) || (state.handles.hovered && *state.handles.hovered == i);
        bool active = false;
        switch (i) {
            // The cuts are judged by their set value, the gain bands below by the current one, so
            // modulation of a gain alone can light its dot once it is more than 0.01 dB away from
            // zero.
            case 0: active = cut_active(eq->lcut); break;
            case 1: active = std::abs(values.low_gain) > 0.01f; break;
            case 2: active = std::abs(values.mid_gain) > 0.01f; break;
            case 3: active = std::abs(values.high_gain) > 0.01f; break;
            default: active = cut_active(eq->hcut); break;
        }
        draw::fill_dot(g, points[i].x, points[i].y, big ? 6.0f : 4.5f, active ? accent : palette::inactive);
    }
}

runtime::Status EqCurve::update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                                runtime::Shell& shell) const {
    if (!eq) return runtime::Status::ignored;
    const Plot p = plot_inset(bounds, k_inset);
    const auto points = eq_handle_points(eq_current_values(*eq), p);
    // This has to run before the held parameters and the moved flags are read, since they belong
    // to the gesture this event may start, continue or end.
    const HandleStep step =
        handle_step(state, event, bounds, cursor, shell, points, [this](std::size_t i) { return handle_params(i); });
    if (step.action && step.action->kind == HandleAction::Kind::dragged) {
        const Point c = step.action->position;
        const auto& held = state.gestures.held().refs;
        // Each axis is written once its own moved flag is set, so pulling a gain straight up
        // leaves the frequency untouched.
        if (held[0] && state.handles.moved_x) {
            const float u = num::clamp_ignore_nan((c.x - p.x) / p.w, 0.0f, 1.0f);
            gestures::set_float_param(shell, *held[0], held[0]->to_normalized(log_axis_hz(u)));
        }
        if (held[1] && state.handles.moved_y) {
            // The inverse of level_y: a cursor a quarter of the way down gives (0.5 - 0.25) * 48 =
            // +12 dB. Limiting v first holds the gain at +-24 dB when the cursor leaves the plot.
            const float v = num::clamp_ignore_nan((c.y - p.y) / p.h, 0.0f, 1.0f);
            gestures::set_float_param(shell, *held[1], held[1]->to_normalized((0.5f - v) * 48.0f));
        }
    }
    return step.status;
}

runtime::Element eq_curve(EqCurve curve) { return runtime::program_canvas(std::move(curve)); }

}  // namespace wendral::widgets
