/*
 * Paints delay traces in two layers. draw hands the clock's seconds to draw_at, which works on a
 * clamped copy of the settings: scale, captions, drift band and centre line go into a raster kept
 * under a key, while the rest is repainted through draw_moving. picture_key has to hold the
 * settings the kept pictures depend on, and opaque_cover builds the same key so that it refers to
 * the picture draw_at uses. The helpers for swing, drift and colour read the fields as they are,
 * so they are called on the clamped copy.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/chorus/chorus_voices.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using runtime::Color;

namespace {
// A synced rate may pass the free range; anything finite up to this is drawn as it is.
constexpr ValueSpan k_rate{0.0f, 1000.0f, 0.6f};
// Seconds across the plot's full width.
constexpr float k_history_s = 3.0f;
// The chorus keeps every voice at least one sample behind its input (at the display's rate).
constexpr float k_one_sample_ms = 1000.0f / k_display_rate;
}  // namespace

// The widget keeps its raw settings. The voice count is copied unchanged, since shown_voices
// limits it.
ChorusView ChorusView::clamped() const {
    ChorusView v = *this;
    v.rate = k_rate(rate);
    v.depth = fx_spans::chorus_depth(depth);
    v.delay = fx_spans::chorus_delay(delay);
    v.spread = fx_spans::chorus_spread(spread);
    v.phase = num::clamp_or(phase, 0.0f, 0.5f, 0.25f);
    v.tone = fx_spans::chorus_tone(tone);
    v.drift = fx_spans::chorus_drift(drift);
    return v;
}

// Bounds 300 wide and 200 high give a plot 250 by 162, which leaves 12 px on the right and 16
// below. The size never falls under 1 px, so voice_trace can divide by the width.
Plot ChorusView::plot(const Rect& b) {
    return {b.x + 38.0f, b.y + 22.0f, num::max_ignore_nan(num::max_ignore_nan(b.width - 16.0f, 1.0f) - 34.0f, 1.0f),
            num::max_ignore_nan(num::max_ignore_nan(b.height - 16.0f, 1.0f) - 22.0f, 1.0f)};
}

// 12 ms lies 0.7 of the height below the top.
float ChorusView::delay_y(float ms, const Plot& p) { return p.y + p.h * (1.0f - ms / 40.0f); }

int ChorusView::shown_voices() const { return voices == 0 ? 1 : std::min<int>(voices, 4); }

// With a delay of 3 ms and a depth of 4 ms the swing is 3 ms less one sample. The inner limit
// gives 0 when the delay itself is shorter than a sample.
float ChorusView::effective_depth() const { return std::min(depth, std::max(delay - k_one_sample_ms, 0.0f)); }

// Full drift asks for 1.6 ms, but the swing is served first: at 3 ms delay and 4 ms depth nothing
// is left and the range is 0.
float ChorusView::drift_range() const {
    return std::min(drift * 1.6f, std::max(delay - k_one_sample_ms - effective_depth(), 0.0f));
}

// The past is computed anew from `t` and the present settings, not recorded, so a changed rate
// reshapes the whole trace at once. A 250 px plot gives 84 points, the last at 249 px.
std::vector<Point> ChorusView::voice_trace(double t, const Plot& p, int k) const {
    const int last = num::saturating_cast<int>(std::floor(p.w)) / 3;
    const float e = effective_depth();
    std::vector<Point> pts;
    pts.reserve(static_cast<std::size_t>(last) + 1);
    for (int i = 0; i <= last; ++i) {
        const double s = t - (1.0 - 3.0 * i / static_cast<double>(p.w)) * k_history_s;
        const float lfo = display_lfo(lfo_turns(s, rate, static_cast<double>(k) * phase), triangle);
        pts.push_back({p.x + 3.0f * static_cast<float>(i), delay_y(delay + e * lfo, p)});
    }
    return pts;
}

// Maps an offset of -1 to the first colour and 1 to the second; a single voice has offset 0 and
// gets the even blend.
Color ChorusView::voice_colour(int k) const {
    const int n = shown_voices();
    const float pos =
        n < 2 ? 0.0f
              : karvel::effects::chorus_voice_offset(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(k), spread);
    return lerp_color(first_colour, second_colour, (pos + 1.0f) / 2.0f);
}

// The -1 tells "no band" from a band whose range is 0. Rate, phase and the second colour only
// affect the moving traces and are left out, so changing them keeps the raster.
ChorusView::State::Key ChorusView::picture_key(const State&, const Rect&, const runtime::DrawContext& context) const {
    const ChorusView v = clamped();
    return {v.delay, v.drift > 0.0f ? v.drift_range() : -1.0f, v.tone, v.shown_voices(), v.first_colour, context.viewport};
}

void ChorusView::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                              runtime::OpaqueCover& cover) const {
    state.under.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void ChorusView::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    draw_at(state.clock.seconds(), state, g, bounds, context);
}

void ChorusView::draw_at(double t, const State& state, juce::Graphics& g, const Rect& bounds,
                         const runtime::DrawContext& context) const {
    const ChorusView v = clamped();
    const Plot p = plot(bounds);
    const Rect clip = context.viewport;
    const int n = v.shown_voices();
    const State::Key key = picture_key(state, bounds, context);
    state.under.draw(g, bounds, key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        // The fractions are 1 - ms / 40, the same scale as delay_y; change both together.
        for (const auto& [ms, fraction] : {std::pair{0, 1.0f}, {10, 0.75f}, {20, 0.5f}, {30, 0.25f}, {40, 0.0f}}) {
            const float y = p.y + p.h * fraction;
            draw::fill_rect(pg, {p.x, y - 0.5f, p.w, 1.0f}, palette::grid);
            display::label(pg, std::to_string(ms), p.x - 6.0f, y, TextAlign::right, palette::hint_text, clip);
        }
        display::label(pg, "delay (ms)", bounds.x + 8.0f, bounds.y + 12.0f, TextAlign::left, palette::muted_text, clip);
        display::label(pg, "now", p.x + p.w, bounds.y + 12.0f, TextAlign::right, palette::muted_text, clip);
        if (v.drift > 0.0f) {
            const float r = v.drift_range();
            // A longer delay lies higher, so the sum gives the band's top edge.
            const float top = delay_y(v.delay + r, p), bottom = delay_y(v.delay - r, p);
            draw::fill_rect(pg, {p.x, top, p.w, bottom - top}, palette::dim_text.with_alpha(0.1f));
        }
        draw::fill_rect(pg, {p.x, delay_y(v.delay, p) - 0.5f, p.w, 1.0f}, palette::inactive);
    });

    // The traces move every frame; the inset and the voice count sit over them.
    context.draw_moving(g, [=, &state](juce::Graphics& mg) {
        for (int k = 0; k < n; ++k) {
            std::vector<Point> trace = v.voice_trace(t, p, k);
            // This can leave the trace empty, so the check has to come before back().
            keep_drawable(trace, bounds);
            if (trace.empty()) continue;
            const Color c = v.voice_colour(k);
            // Copied before the trace is moved into the stroke call.
            const Point now = trace.back();
            draw::stroke_polyline(mg, std::move(trace), 1.8f, c);
            draw::fill_dot(mg, now.x, now.y, 3.5f, c);
        }
        display::label(mg, std::to_string(n) + (n == 1 ? " voice" : " voices"), p.x + 8.0f, p.y + 8.0f, TextAlign::left,
                       palette::dim_text, clip);

        // Leaves the whole lambda, so anything to be drawn regardless of the filter belongs above
        // this line.
        if (!(v.tone < 20000.0f)) return;
        const Rect inset{p.x + p.w - 138.0f, p.y + 6.0f, 130.0f, 50.0f};
        // A cache of its own, because this picture has to go on after the traces while the other
        // lies beneath them.
        state.over.draw(mg, inset, key, [&](juce::Graphics& pg) {
            // A well with a rim: the panel's own colour would hide the box against it.
            runtime::fill_quad(pg, inset, 4.0f, runtime::Background::solid(palette::well.with_alpha(0.92f)), std::nullopt,
                               palette::inactive, 1.0f);
            draw::stroke_tone_response(pg, inset.x, inset.y, 50.0f, 118, 0, 118, v.tone, 1.5f, v.first_colour);
            display::label(pg, "wet tone", p.x + p.w - 132.0f, p.y + 48.0f, TextAlign::left, palette::muted_text, clip);
        });
    });
}

runtime::Element chorus_view(ChorusView view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
