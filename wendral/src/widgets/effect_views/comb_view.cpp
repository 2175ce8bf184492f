/*
 * Paints a flanger's comb response from 0 to 10 kHz for the left and right delays of the moment.
 * draw_at turns a time into two delays with delays_at, and comb_curve turns a delay into points
 * that are stroked or filled. The grid and the combs at both ends of the sweep stay in a raster
 * keyed by picture_key; the moving combs and the legend are repainted over it. Delays are in
 * samples, and draw_at adds one to them before calling comb_curve, as comb_legend does for itself.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/comb_view.h"

#include <cmath>
#include <cstdio>

#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/flanger/comb_response.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"
#include "wendral/src/widgets/drawing/function_curve.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using runtime::Color;

namespace {
// Equals the 48000 samples a second that comb_legend divides by; the two must change together.
constexpr float k_samples_per_ms = 48.0f;
// A synced rate may pass the free range; anything finite up to this is drawn as it is.
constexpr ValueSpan k_rate{0.0f, 1000.0f, 0.25f};

// The axis runs from 18 dB at the top to -36 dB at the bottom, so 0 dB lies a third of the way
// down. Levels beyond it run flat along the edge.
float level_y(float db, const Plot& p) { return p.y + p.h * num::clamp_ignore_nan((18.0f - db) / 54.0f, 0.0f, 1.0f); }
}  // namespace

// Takes the delay without the extra sample and adds it here: 479 samples give 48000 / 480,
// "notches every 100 Hz". The negated test also sends a NaN mix to the dry text.
std::string comb_legend(float mix, float left_delay_samples) {
    if (!(mix > 0.001f)) return "mix 0: dry, no comb";
    char text[48];
    std::snprintf(text, sizeof text, "notches every %.0f Hz", 48000.0 / (static_cast<double>(left_delay_samples) + 1.0));
    return text;
}

CombView CombView::clamped() const {
    CombView v = *this;
    v.rate = k_rate(rate);
    v.depth = fx_spans::flanger_depth(depth);
    v.delay = fx_spans::flanger_delay(delay);
    v.feedback = fx_spans::flanger_fb(feedback);
    v.mix = fx_spans::flanger_mix(mix);
    v.phase = num::clamp_or(phase, 0.0f, 0.5f, 0.5f);
    v.damp = fx_spans::flanger_damp(damp);
    return v;
}

// For bounds 200 high the plot ends 24 px above their bottom edge, which leaves room for the
// frequency captions.
Plot CombView::plot(const Rect& b) {
    return {b.x + 38.0f, b.y + 22.0f, num::max_ignore_nan(num::max_ignore_nan(b.width - 16.0f, 1.0f) - 34.0f, 1.0f),
            num::max_ignore_nan(num::max_ignore_nan(b.height - 16.0f, 1.0f) - 30.0f, 1.0f)};
}

// One point every 2 px: a 250 px plot gives 126 points, 80 Hz apart. `delay_samples` must already
// include the extra sample. Feedback, mix and damp are read from this object, so call it on a
// clamped copy.
std::vector<Point> CombView::comb_curve(const Plot& p, float delay_samples) const {
    const int last = num::saturating_cast<int>(std::floor(p.w));
    std::vector<Point> pts;
    pts.reserve(static_cast<std::size_t>(std::max(last / 2 + 1, 4)));
    for (int c = 0; c <= last; c += 2) {
        const float f = 10000.0f * static_cast<float>(c) / p.w;
        const float db = karvel::effects::flanger_comb_db(feedback, mix, damp, f, delay_samples, k_display_rate);
        pts.push_back({p.x + static_cast<float>(c), level_y(db, p)});
    }
    return pts;
}

// A depth of 2 ms and a delay of 5 ms become 96 and 240 samples, so an LFO value of 1 gives 336.
// Neither channel goes below one sample, however deep the swing. The right one runs `phase` turns
// apart from the left.
std::pair<float, float> CombView::delays_at(double t) const {
    const float d = depth * k_samples_per_ms, c = delay * k_samples_per_ms;
    const float left = display_lfo(lfo_turns(t, rate, 0.0), triangle) * d + c;
    const float right = display_lfo(lfo_turns(t, rate, phase), triangle) * d + c;
    return {std::max(left, 1.0f), std::max(right, 1.0f)};
}

// Rate, phase, wave shape and the channel colours act only on the moving combs, so they are left
// out and changing them does not repaint the raster.
CombView::State::Key CombView::picture_key(const State&, const Rect&, const runtime::DrawContext& context) const {
    const CombView v = clamped();
    return {v.depth, v.delay, v.feedback, v.mix, v.damp, context.viewport};
}

void CombView::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                            runtime::OpaqueCover& cover) const {
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void CombView::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    draw_at(state.clock.seconds(), state, g, bounds, context);
}

void CombView::draw_at(double t, const State& state, juce::Graphics& g, const Rect& bounds,
                       const runtime::DrawContext& context) const {
    const CombView v = clamped();
    const Plot p = plot(bounds);
    const Rect clip = context.viewport;
    const float d = v.depth * k_samples_per_ms, c = v.delay * k_samples_per_ms;
    const State::Key key = picture_key(state, bounds, context);
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        // Places k kHz at k / 10 of the width, the mapping comb_curve uses for its points.
        for (int k = 0; k <= 10; k += 2) {
            const float x = p.x + p.w * static_cast<float>(k) / 10.0f;
            draw::fill_rect(pg, {x - 0.5f, p.y, 1.0f, p.h}, palette::grid);
            display::label(pg, k == 0 ? "0" : std::to_string(k) + "k", x, p.bottom() + 10.0f, TextAlign::center,
                           palette::hint_text, clip);
        }
        // The fractions repeat level_y's scale, for example (18 - 0) / 54 = 1/3 for 0 dB; a new
        // range has to be set in both places.
        for (const auto& [level, fraction] : {std::pair{18, 0.0f}, {0, 1.0f / 3.0f}, {-18, 2.0f / 3.0f}, {-36, 1.0f}}) {
            const float y = p.y + p.h * fraction;
            draw::fill_rect(pg, {p.x, y - 0.5f, p.w, 1.0f}, level == 0 ? palette::hairline : palette::grid);
            display::label(pg, std::to_string(level), p.x - 6.0f, y, TextAlign::right, palette::hint_text, clip);
        }
        // The shortest and longest delays of the sweep, with the floor delays_at applies: 240 and
        // 96 samples give combs at 145 and 337.
        draw::stroke_function_curve(pg, v.comb_curve(p, std::max(c - d, 1.0f) + 1.0f), 1.0f, palette::inactive);
        draw::stroke_function_curve(pg, v.comb_curve(p, std::max(c + d, 1.0f) + 1.0f), 1.0f, palette::inactive);
    });

    // The combs move every frame, and the legend (over their peaks) with them. Their notches are
    // steep, so they are drawn a device column at a time rather than stroked as paths.
    context.draw_moving(g, [=](juce::Graphics& mg) {
        const auto [left, right] = v.delays_at(t);
        // The right comb goes first, so the left one's fill and stroke lie over it.
        draw::stroke_function_curve(mg, v.comb_curve(p, right + 1.0f), 1.2f, v.right_colour.with_alpha(0.85f));
        // Kept in a variable because the fill and the stroke share the same points.
        const std::vector<Point> left_curve = v.comb_curve(p, left + 1.0f);
        // level_y never passes the plot's bottom, so the filled area lies wholly above this base
        // line.
        draw::fill_function_curve(mg, left_curve, p.bottom(), v.left_colour.with_alpha(0.12f));
        draw::stroke_function_curve(mg, left_curve, 1.8f, v.left_colour);
        // The legend sits above the plot: peaks of strong feedback reach its top edge.
        const float legend_y = bounds.y + 12.0f;
        display::label(mg, "left orange, right cyan", p.x + 8.0f, legend_y, TextAlign::left, palette::dim_text, clip);
        // Follows the left channel only, so the spacing shown changes as its delay sweeps.
        display::label(mg, comb_legend(v.mix, left), p.x + p.w - 4.0f, legend_y, TextAlign::right, palette::dim_text, clip);
    });
}

runtime::Element comb_view(CombView view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
