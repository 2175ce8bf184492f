/*
 * Fits a top view of the speaker into the widget, draws it, and turns a dragged microphone back
 * into a distance and a spread. Drawing and event handling take the same geometry and microphone
 * points, so what is pressed is what was drawn. A press stores the current geometry in the state,
 * and it stays in use until the drag ends. The panel background and the wall go into a kept
 * picture, while microphones, circles and rotor arms are painted over it on each draw.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"

#include <cmath>
#include <numbers>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using runtime::Color;

namespace {
constexpr float k_pi = std::numbers::pi_v<float>;
// Horn and drum are radii around the speaker's centre; the wall is a horizontal offset from it,
// negative because it stands to the left, away from the microphones.
constexpr float k_horn = 0.15f;  // metres
constexpr float k_drum = 0.05f;
constexpr float k_wall = -0.26f;

float mic_distance(const RotaryView& v) { return fx_spans::rotary_dist(v.distance); }
float half_angle(const RotaryView& v) { return fx_spans::rotary_spread(v.spread) * k_pi / 180.0f * 0.5f; }

// Without the freeze, pulling a microphone outwards would shrink the fitted scale and shift the
// scene under the pointer in mid-drag.
RotaryGeometry geometry_of(const RotaryState& s, const RotaryGeometry& fitted) {
    return s.frozen ? s.frozen_geometry : fitted;
}
}  // namespace

RotaryGeometry RotaryView::fit(const Rect& b) const {
    const float d = mic_distance(*this), a = half_angle(*this);
    const Plot p = plot_inset(b, 8.0f);
    // The scene reaches ex metres right of the centre and 0.38 left of it, which is the wall's
    // 0.26 plus the same 0.12 margin. With d = 0.6 and a = 60 degrees, ex is 0.72 and ey about
    // 0.64, so 1.10 by 1.28 metres must fit. The max keeps the horn inside when the microphones
    // are nearer the axis than its radius.
    const float ex = std::max(d, k_horn) + 0.12f;
    const float ey = std::max(d * std::sin(a), k_horn) + 0.12f;
    const float scale = std::min(p.w / (ex + 0.38f), p.h / (2.0f * ey));
    // The scene is lopsided about the speaker, so the speaker is moved left by half the difference
    // to centre the whole: 0.17 metres in the example above.
    return {p.x + p.w / 2.0f - scale * (ex - 0.38f) / 2.0f, p.y + p.h / 2.0f, scale, ey};
}

std::vector<Point> RotaryView::microphones(const RotaryGeometry& g, const Rect& bounds) const {
    const float d = mic_distance(*this), a = half_angle(*this);
    const float u = d * std::cos(a), v = d * std::sin(a);
    // A drag may carry them past a frozen picture's edge: they stay just inside reach.
    return {clamp_point({g.cx + u * g.scale, g.cy + v * g.scale}, bounds, 4.0f),
            clamp_point({g.cx + u * g.scale, g.cy - v * g.scale}, bounds, 4.0f)};
}

RotaryView::State::Key RotaryView::picture_key(const State& state, const Rect& bounds, const runtime::DrawContext&) const {
    return {geometry_of(state, fit(bounds))};
}

void RotaryView::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                              runtime::OpaqueCover& cover) const {
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void RotaryView::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    const RotaryGeometry geo = geometry_of(state, fit(bounds));
    // The key holds only the geometry, so this painter may use nothing else that can change, such
    // as the view's colour; anything of that kind must join the key or be drawn below.
    state.picture.draw(g, bounds, picture_key(state, bounds, {}), [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        draw::fill_rect(pg,
                        {geo.cx + k_wall * geo.scale - 0.5f, geo.cy - geo.half_height * geo.scale, 1.0f,
                         2.0f * geo.half_height * geo.scale},
                        palette::inactive);
    });
    const auto mics = microphones(geo, bounds);
    const auto& h = state.handles;
    for (std::size_t i = 0; i < mics.size(); ++i) {
        const Point m = mics[i];
        draw::stroke_line(g, geo.cx, geo.cy, m.x, m.y, 1.0f, color.with_alpha(0.25f));
        if (interactive()) {
            // During a drag only the held microphone gets the ring, even if the other is hovered.
            const bool ring = h.dragged ? *h.dragged == i : (h.hovered && *h.hovered == i);
            if (ring) draw::stroke_arc(g, m.x, m.y, 9.0f, 0.0f, 2.0f * k_pi, 1.5f, color.with_alpha(0.6f));
            draw::fill_dot(g, m.x, m.y, 5.0f, color);
        } else {
            draw::fill_dot(g, m.x, m.y, 4.0f, palette::dim_text);
        }
    }
    draw::stroke_circle_steps(g, 0, 48, geo.cx, geo.cy, k_horn * geo.scale, 1.5f, color.with_alpha(0.8f));
    draw::stroke_circle_steps(g, 0, 48, geo.cx, geo.cy, k_drum * geo.scale, 1.5f, color.with_alpha(0.5f));
    if (!rotor_phases) {
        draw::fill_dot(g, geo.cx, geo.cy, 2.0f, color);
        return;
    }
    // The rotor arms turn while the speaker spins; the hub sits over them.
    context.draw_moving(g, [geo, color = color, phases = *rotor_phases](juce::Graphics& mg) {
        auto arm = [&](float turns, float radius, float line_width, float alpha) {
            // Phases count turns clockwise from the right, as pixel y grows downwards: 0.25 points
            // straight down.
            const float a = 2.0f * k_pi * num::finite_or(turns, 0.0f);
            const float x = geo.cx + std::cos(a) * radius * geo.scale, y = geo.cy + std::sin(a) * radius * geo.scale;
            draw::stroke_line(mg, geo.cx, geo.cy, x, y, line_width, color.with_alpha(alpha));
            draw::fill_dot(mg, x, y, 3.0f, color.with_alpha(alpha));
        };
        arm(phases.first, k_horn, 2.5f, 1.0f);
        arm(phases.second, k_drum, 2.0f, 0.7f);
        draw::fill_dot(mg, geo.cx, geo.cy, 2.0f, color);
    });
}

runtime::Status RotaryView::update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                                   runtime::Shell& shell) const {
    if (!interactive()) return runtime::Status::ignored;
    const RotaryGeometry geo = geometry_of(state, fit(bounds));
    const auto mics = microphones(geo, bounds);
    // Both microphones edit the same pair, distance first and spread second; the drag branch below
    // relies on that order.
    const HandleStep step = handle_step(state, event, bounds, cursor, shell, mics, [this](std::size_t i) {
        return i < 2 ? HandleParams::of(distance_param, spread_param) : HandleParams::none();
    });
    // Whatever ended the drag (release, a press elsewhere, the record changing) lets the
    // picture refit.
    if (!state.handles.dragged) state.frozen = false;
    if (!step.action) return step.status;
    if (step.action->kind == HandleAction::Kind::pressed) {
        state.frozen = true;
        state.frozen_geometry = geo;
    } else if (step.action->kind == HandleAction::Kind::dragged) {
        // The inverse of microphones(), using the frozen scale. A point 0.3 metres right and 0.4
        // below the centre gives a distance of 0.5 and a spread of about 106 degrees. Taking the
        // absolute v makes both microphones behave alike, and a point behind the speaker (negative
        // u) would exceed 180 degrees, so it is clamped there.
        const RotaryGeometry& f = state.frozen_geometry;
        const Point p = step.action->position;
        const float u = (p.x - f.cx) / f.scale, v = (p.y - f.cy) / f.scale;
        const auto& held = state.gestures.held().refs;
        if (held[0]) gestures::set_float_param(shell, *held[0], held[0]->to_normalized(std::hypot(u, v)));
        if (held[1]) {
            const float degrees = num::clamp_ignore_nan(2.0f * std::atan2(std::abs(v), u) * 180.0f / k_pi, 0.0f, 180.0f);
            gestures::set_float_param(shell, *held[1], held[1]->to_normalized(degrees));
        }
    }
    return step.status;
}

runtime::Element rotary_view(RotaryView view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
