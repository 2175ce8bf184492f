/*
 * Draws a filter's magnitude response with a cutoff marker and, when a cutoff parameter is given,
 * a handle that edits cutoff and resonance. The curve and the handle both go through level_at and
 * level_y, which keeps the dot on the line. The response is a kept picture keyed by the limited
 * settings, with the handle painted over it. A press stores the starting height and resonance in
 * the state, and the drags that follow measure from them.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"

#include <cmath>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/building_blocks/svf_response.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;

namespace {
constexpr float k_inset = 8.0f;
constexpr float k_resonance_span_px = 160.0f;
}  // namespace

// The settings pass through the same limits as in picture_key, so settings that give the same
// curve after limiting also share one kept picture.
float FilterCurve::level_at(float hz) const {
    const float m = karvel::effects::svf_magnitude(mode, fx_spans::filter_cutoff(cutoff), fx_spans::filter_res(resonance),
                                                   hz, k_display_rate);
    return level_db(m, 0.000000001f);
}

// The scale spans 60 dB: +12 dB gives 0, 0 dB gives 12/60 = 0.2 and -48 dB gives 1. A level of -60
// dB gives 1.2, below the plot, so callers that need a point inside it clamp the result.
float FilterCurve::level_y(float db, const Plot& plot) { return plot.y + plot.h * (12.0f - db) / 60.0f; }

std::vector<Point> FilterCurve::curve(const Plot& plot) const {
    const int n = num::saturating_cast<int>(std::floor(plot.w));
    std::vector<Point> pts;
    // A negative count is raised to zero before it becomes an unsigned size, which would otherwise
    // be enormous.
    pts.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const float y = level_y(level_at(log_axis_hz(static_cast<float>(i) / plot.w)), plot);
        pts.push_back({plot.x + static_cast<float>(i), num::clamp_ignore_nan(y, plot.y, plot.bottom())});
    }
    return pts;
}

float FilterCurve::cutoff_x(const Plot& plot) const { return plot.x + plot.w * log_axis_u(fx_spans::filter_cutoff(cutoff)); }

// The response is evaluated at the cutoff itself instead of being picked from the curve's columns,
// so the dot can sit between two whole pixels.
Point FilterCurve::handle(const Plot& plot) const {
    const float y = level_y(level_at(fx_spans::filter_cutoff(cutoff)), plot);
    return {cutoff_x(plot), num::clamp_ignore_nan(y, plot.y, plot.bottom())};
}

FilterCurve::State::Key FilterCurve::picture_key(const State&, const Rect&, const runtime::DrawContext&) const {
    return {fx_spans::filter_cutoff(cutoff), fx_spans::filter_res(resonance), mode, colour};
}

void FilterCurve::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                               runtime::OpaqueCover& cover) const {
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void FilterCurve::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext&) const {
    const Plot p = plot_inset(bounds, k_inset);
    // An empty context is enough here because picture_key reads none of its arguments. If the key
    // ever depends on the context, the real one has to be passed, or draw and opaque_cover would
    // use different keys.
    const State::Key key = picture_key(state, bounds, {});
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        // The 0 dB line, at the 0.2 that level_y gives for it.
        draw::fill_rect(pg, {p.x, p.y + 0.2f * p.h - 0.5f, p.w, 1.0f}, palette::grid);
        draw::fill_rect(pg, {cutoff_x(p) - 0.5f, p.y, 1.0f, p.h}, palette::hairline);
        std::vector<Point> pts = curve(p);
        draw::fill_columns(pg, pts, 1.0f, p.bottom(), 0.5f, colour.with_alpha(0.12f));
        draw::stroke_polyline(pg, std::move(pts), 1.75f, colour);
    });
    // Without a cutoff parameter no handle is shown, and update ignores events on the same
    // condition.
    if (!cutoff_param) return;
    const auto& h = state.handles;
    display::handle_dot(g, handle(p), h.dragged ? true : h.hovered.has_value(), colour);
}

runtime::Status FilterCurve::update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                                    runtime::Shell& shell) const {
    if (!cutoff_param) return runtime::Status::ignored;
    const Plot p = plot_inset(bounds, k_inset);
    const Point points[1] = {handle(p)};
    const HandleStep step = handle_step(state, event, bounds, cursor, shell, points, [this](std::size_t i) {
        // The resonance parameter may be empty; the handle then moves sideways only.
        return i == 0 ? HandleParams::of(cutoff_param, resonance_param) : HandleParams::none();
    });
    if (!step.action) return step.status;
    const auto& held = state.gestures.held().refs;
    if (step.action->kind == HandleAction::Kind::pressed) {
        state.press_y = cursor.y;
        // The unmodulated value is the starting point, so a drag does not write the modulation's
        // current offset into the parameter.
        state.press_resonance = held[1] ? held[1]->unmodulated_normalized_value() : 0.0f;
    } else if (step.action->kind == HandleAction::Kind::dragged) {
        const Point c = step.action->position;
        if (held[0] && state.handles.moved_x) {
            // The cutoff follows the cursor's absolute position, while the resonance below is
            // relative to the press. The dot's height shows the response level, not the resonance,
            // so y cannot be read as a resonance directly.
            const float u = num::clamp_ignore_nan((c.x - p.x) / p.w, 0.0f, 1.0f);
            gestures::set_float_param(shell, *held[0], held[0]->to_normalized(log_axis_hz(u)));
        }
        if (held[1] && state.handles.moved_y) {
            // Screen y grows downward, so moving up raises the value. From a resonance of 0.2, a
            // drag 80 px up gives 80/160 + 0.2 = 0.7.
            const float v = (state.press_y - c.y) / k_resonance_span_px + state.press_resonance;
            gestures::set_float_param(shell, *held[1], num::clamp_ignore_nan(v, 0.0f, 1.0f));
        }
    }
    return step.status;
}

runtime::Element filter_curve(FilterCurve view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
