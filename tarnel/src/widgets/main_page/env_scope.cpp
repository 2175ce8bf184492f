/*
 * Draws one envelope as a kept still picture with a moving line over it. points() turns the stages
 * into times and levels, and the sustain mark, the scale and the plot are worked out from its
 * result. draw() keeps the picture in the widget state under picture_key() and gives draw_moving a
 * callback for the live level. Both layers place things through plot(), so the curve and the live
 * line agree.
 */
#include "tarnel/src/widgets/main_page/env_scope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/voice/envelope_time.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace tarnel::widgets::main_page {

namespace palette = wendral::theme::palette;

namespace draw = wendral::draw;
namespace colors = wendral::draw::colors;
using runtime::Color;
using runtime::Rect;

namespace {

// The feed's pitch levels are over the parameter's top level.
constexpr float k_pitch_feed_top = 123.0f;
// The fewest seconds the width stands for.
constexpr float k_shortest_view = 0.05f;

// A level that is not finite counts as 0; otherwise points() would carry it through the level
// difference into the times of the later points.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// Each stage takes its level change over 99 as a share of the full-swing time, and the durations
// add up. A change from 0 to 99 takes one swing, and a pitch change from 0 to 123 about 1.24. An
// end step above 7 reads as 7, which keeps the index inside `stages`.
std::vector<EnvScope::Point> EnvScope::points() const {
    const auto engine_kind = static_cast<voice::EnvelopeKind>(std::min<std::uint8_t>(static_cast<std::uint8_t>(kind), 2));
    const std::size_t played = std::min<std::size_t>(end_step, 7) + 1;
    std::vector<Point> out;
    out.reserve(played + 1);
    out.push_back({0.0f, 0.0f});
    for (std::size_t j = 0; j < played; ++j) {
        const float level = finite_or_zero(stages[j].level);
        const float swing = voice::envelope_full_scale_time(engine_kind, stages[j].rate);
        // A flat or tiny step still takes 2 % of the full-swing time.
        const float duration = std::max(std::abs(level - out.back().level) / 99.0f, 0.02f) * swing;
        out.push_back({out.back().time + duration, level});
    }
    return out;
}

// The index is one past the step because the first point is the start, not a stage: with end step
// 5, sustain step 3 gives 4 and sustain step 6 gives none.
std::optional<std::size_t> EnvScope::sustain_point() const {
    const std::size_t played = std::min<std::size_t>(end_step, 7) + 1;
    if (sustain_step >= played) return std::nullopt;
    return static_cast<std::size_t>(sustain_step) + 1;
}

bool EnvScope::flat() const {
    if (kind != EnvKind::pitch) return false;
    const auto pts = points();
    return std::all_of(pts.begin(), pts.end(), [](const Point& q) { return q.level == 0.0f; });
}

// Starting the pitch peak at 1 keeps y_at from dividing by zero when the curve is flat.
float EnvScope::level_scale() const {
    if (kind != EnvKind::pitch) return 99.0f;
    float peak = 1.0f;
    for (const Point& p : points()) peak = std::max(peak, p.level);
    return peak;
}

// A quarter of the duration lands at half the width. render_still squares the column position to
// undo this root, so the two must change together.
float EnvScope::Plot::x_at(float time) const { return left + std::sqrt(std::clamp(time / duration, 0.0f, 1.0f)) * width; }

float EnvScope::Plot::y_at(float level) const {
    return bottom - karvel::num::clamp_ignore_nan(level / scale, 0.0f, 1.0f) * height;
}

// The 9 pixels left free at the right end the plot at the x where render_live puts its dot. The
// lower limits keep the width and the duration above zero, since both are divided by later.
EnvScope::Plot EnvScope::plot(const Rect& b) const {
    const auto pts = points();
    return {b.x + 5.0f,
            std::max(b.width - 14.0f, 1.0f),
            b.y + b.height - 5.0f,
            std::max(b.height - 10.0f, 1.0f),
            std::max(pts.back().time, k_shortest_view),
            level_scale()};
}

std::optional<float> EnvScope::live_y(const Rect& b) const {
    if (!live_level || !std::isfinite(*live_level)) return std::nullopt;
    const Plot p = plot(b);
    // The feed gives pitch over 123 and the others over 99; the curve is drawn over its scale.
    const float level = *live_level * (kind == EnvKind::pitch ? k_pitch_feed_top : 99.0f);
    // With a curve peak of 82, a pitch feed of 0.5 is level 61.5 and sits at three quarters of the
    // height; a voice above the peak is held at the top.
    return p.y_at(level);
}

void EnvScope::render_still(juce::Graphics& g, const Rect& b, const Rect& clip) const {
    draw::draw_panel_background(g, b);
    const auto pts = points();
    const Plot p = plot(b);

    if (flat())
        draw::draw_text(g, "flat", {runtime::FontFamily::geist_mono, runtime::FontWeight::medium}, 9.0f, b.x + 8.0f,
                        b.y + b.height * 0.5f, draw::TextAlign::left, palette::hint_text, clip);

    const Color base = dimmed ? palette::text : palette::accent;
    // One pixel column per step of the width, the level interpolated in time; the columns
    // go into one shape so no seams show between them.
    juce::Path fill;
    const auto columns = static_cast<int>(p.width);
    std::size_t seg = 1;
    for (int i = 0; i < columns; ++i) {
        const float f = static_cast<float>(i) / p.width;
        // Column 50 of a width of 100 gives f = 0.5 and a quarter of the duration. The time only
        // grows from column to column, so seg moves forward and never needs resetting.
        const float t = f * f * p.duration;
        while (seg < pts.size() && pts[seg].time < t) ++seg;
        // This stands when the curve ends before the shortest view does: the remaining columns
        // hold the last level.
        float level = pts.back().level;
        if (seg < pts.size()) {
            const Point& a = pts[seg - 1];
            const Point& c = pts[seg];
            level = a.level + (c.level - a.level) * (t - a.time) / std::max(c.time - a.time, 0.000001f);
        }
        const float top = p.y_at(level);
        const float h = std::max(p.bottom - top, 0.0f);
        if (h > 0.0f) fill.addRectangle(p.left + static_cast<float>(i), top, 1.0f, h);
    }
    g.setColour(runtime::to_juce(base.with_alpha(0.1f)));
    g.fillPath(fill);

    std::vector<runtime::Point> curve;
    curve.reserve(pts.size());
    for (const Point& q : pts) curve.push_back({p.x_at(q.time), p.y_at(q.level)});
    draw::stroke_polyline_slice(g, curve, 1.25f, dimmed ? palette::text.with_alpha(0.35f) : palette::accent);

    if (const auto s = sustain_point()) {
        const float xs = p.x_at(pts[*s].time);
        std::vector<Rect> dashes;
        for (float y = b.y + 4.0f; y < p.bottom; y += 4.0f) dashes.push_back({xs, y, 1.0f, 2.0f});
        draw::fill_rects(g, dashes, palette::text.with_alpha(0.25f));
    }
}

void EnvScope::render_live(juce::Graphics& g, const Rect& b) const {
    const auto y = live_y(b);
    if (!y) return;
    const Plot p = plot(b);
    draw::draw_hline(g, p.left, *y, p.width, palette::text.with_alpha(0.15f));
    draw::fill_dot(g, b.x + b.width - 9.0f, *y, 3.0f, palette::text);
}

// The live level is left out so that a moving voice does not outdate the picture. Anything new
// that render_still reads must be added here, or a picture kept from before could still be shown.
EnvScope::State::Key EnvScope::picture_key(const runtime::DrawContext& context) const {
    return {stages, sustain_step, end_step, static_cast<std::uint8_t>(kind), dimmed, context.viewport};
}

void EnvScope::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    const State::Key key = picture_key(context);
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) { render_still(pg, bounds, context.viewport); });
    // The live level moves while a voice plays: the picture stays and only the level is redrawn.
    context.draw_moving(g, [scope = *this, bounds](juce::Graphics& mg) mutable {
        // The callback owns a copy of the scope, so the fresh level is written there and not into
        // the const widget.
        if (scope.live_source) scope.live_level = scope.live_source();
        // Working out what changed, the line stands in by where it is: the plot's width at
        // its height, the dot at the right end.
        if (auto* print = runtime::DrawFingerprint::of(mg)) {
            if (const auto y = scope.live_y(bounds))
                print->stands_for(std::bit_cast<std::uint32_t>(*y),
                                  juce::Rectangle<float>(bounds.x, *y - 4.0f, bounds.width, 8.0f));
            return;
        }
        scope.render_live(mg, bounds);
    });
}

runtime::Element env_scope(EnvScope scope) { return runtime::program_canvas(std::move(scope)); }

}  // namespace tarnel::widgets::main_page
