/*
 * Paints the distortion display: the transfer square on the left and, stacked on the right, the
 * waves, the harmonics and the filter curves. draw() limits the settings, builds the key and hands
 * paint() to the raster cache. paint() finds the shaper's reach before any curve, since the square
 * and the waves share that scale. Each pane on the right is placed from the one above it, so
 * changing one height moves everything below.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/building_blocks/response.h"
#include "karvel/src/effects/distortion/distortion_display.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"
#include "wendral/src/widgets/effect_views/distortion_curves.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using runtime::Color;

namespace {

constexpr Color k_blue = Color::rgb8(106, 157, 234);

void paint(const DistortionView& v, juce::Graphics& g, const Rect& bounds, const Rect& clip) {
    const ShaperSettings shaper{v.shape, v.drive, v.bias};
    const Plot in = plot_inset(bounds, 8.0f);
    auto label = [&](std::string_view text, float x, float y, TextAlign a, Color c) {
        display::label(g, text, x, y, a, c, clip);
    };

    draw::draw_panel_background(g, bounds);

    // Transfer: a square on the left.
    const float S = num::max_ignore_nan(std::min(in.h - 24.0f, 0.4f * in.w), 20.0f);
    // The square is centred in the height. An inset area of 400 by 200 gives a side of 160, the
    // smaller of 176 and 160, and a top 20 down.
    const float sx = in.x + 8.0f, ty = in.y + (in.h - S) / 2.0f;
    // Both curve panes show -reach..reach, the shaper's real swing; the diagonal is the input.
    const float reach = shaper_reach(shaper);
    // The height of an output of 1. With a side of 160 and a reach of 2 it is 40, so the input
    // diagonal rises from 40 below the middle to 40 above; at reach 1 it runs from corner to
    // corner.
    const float unit = S / 2.0f / reach;
    draw::fill_rect(g, {sx, ty + S / 2.0f - 0.5f, S, 1.0f}, palette::grid);
    draw::fill_rect(g, {sx + S / 2.0f - 0.5f, ty, 1.0f, S}, palette::grid);
    draw::stroke_line(g, sx, ty + S / 2.0f + unit, sx + S, ty + S / 2.0f - unit, 1.0f, palette::inactive);
    // The range 0 to 120 goes with the divisor of 60 inside transfer_curve() and covers inputs -1
    // to 1.
    draw::stroke_polyline(g, transfer_curve({sx, ty, S, S}, shaper, reach, 0, 120), 2.0f, v.colour);
    // The caption goes above the square, which a folding curve fills to its corners; in line
    // with "in and out" when the square reaches that high.
    label("transfer", sx + 4.0f, std::max(ty - 8.0f, in.y + 6.0f), TextAlign::left, palette::muted_text);

    // The right column.
    const float D = sx + S + 24.0f;
    // The floor of 20 keeps the width positive for the divisions below, even when the square takes
    // nearly all the room.
    const float m = num::max_ignore_nan(in.x + in.w - D - 8.0f, 20.0f);

    // In and out.
    label("in and out", D, in.y + 6.0f, TextAlign::left, palette::muted_text);
    const float py = in.y + 14.0f, C = 0.22f * (in.h - 12.0f);
    draw::fill_rect(g, {D, py + C / 2.0f - 0.5f, m, 1.0f}, palette::grid);
    // With 120 steps, indices 0 to 120 fill the pane's width exactly. The input goes first so that
    // the shaped wave lies over it.
    draw::stroke_polyline(g, input_wave_curve({D, py, m, C}, 120, reach, 0, 120), 1.2f, palette::inactive);
    draw::stroke_polyline(g, output_wave_curve({D, py, m, C}, 120, shaper, reach, 0, 120), 1.8f, v.colour);

    // Harmonics.
    const bool even_shown = std::abs(v.bias) > 0.01f;
    const float hy = py + C + 24.0f;
    label(even_shown ? "harmonics (even in cyan)" : "harmonics", D, hy - 10.0f, TextAlign::left, palette::muted_text);
    const float hb = 0.26f * (in.h - 12.0f), yb = hy + hb, F = m / 15.0f;
    // All 256 samples make one whole cycle, which harmonic_levels() needs for its bins to fall on
    // exact harmonics. The fifteen levels stay far below the limit of 128 bins.
    const auto cycle = shaped_sine_cycle(shaper, 256, 0, 256);
    const auto levels = harmonic_levels(cycle, 256, v.tone, v.presence, 1, 15);
    for (std::size_t j = 0; j < levels.size(); ++j) {
        const float level = levels[j];
        // A level of 1.3 or more fills the pane and 0.65 fills half. An absent harmonic still gets
        // a bar 1 high, so its place in the row stays visible.
        const float b = num::max_ignore_nan(num::clamp_ignore_nan(level / 1.3f, 0.0f, 1.0f) * hb, 1.0f);
        Color c = palette::inactive;
        if (j > 0) {
            // j counts from 0, so an odd j is an even harmonic: j = 1 is the second. The
            // fundamental at j = 0 keeps the inactive colour.
            const Color base = even_shown && j % 2 == 1 ? palette::second_channel : v.colour;
            // Opacity is full from a level of 0.5 upwards; a level of 0.1 gives 0.48.
            c = base.with_alpha(0.35f + 0.65f * num::clamp_ignore_nan(2.0f * level, 0.0f, 1.0f));
        }
        const float x = D + static_cast<float>(j) * F;
        draw::fill_rect(g, {x + 2.0f, yb - b, num::max_ignore_nan(F - 4.0f, 1.0f), b}, c);
        label(std::to_string(j + 1), x + F / 2.0f, yb + 8.0f, TextAlign::center, palette::hint_text);
    }

    // Filters.
    const float ft = yb + 34.0f;
    // The 14 taken off leaves room for the frequency labels, which sit 8 below the pane.
    const float fh = num::max_ignore_nan(in.y + in.h - ft - 14.0f, 20.0f);
    for (const auto& [hz, text] : {std::pair{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}}) {
        const float x = D + log_axis_u(hz) * m;
        draw::fill_rect(g, {x - 0.5f, ft, 1.0f, fh}, palette::grid);
        label(text, x, ft + fh + 8.0f, TextAlign::center, palette::hint_text);
    }
    // The 0 dB line, a seventh of the way down because response_curve() puts +6 dB at the top of a
    // 42 dB scale.
    draw::fill_rect(g, {D, ft + fh / 7.0f - 0.5f, m, 1.0f}, palette::hairline);
    const unsigned columns = num::saturating_cast<unsigned>(std::floor(m));
    // One point for every second column, to match the step of 2 below. A width of 101.5 gives 101
    // columns and 51 points, the last at x = 100, so the curve stays inside the pane.
    const unsigned count = (columns + 1) / 2;
    auto curve = [&](const std::function<float(float)>& magnitude, float width, Color c) {
        draw::stroke_polyline(g, response_curve(D, ft, m, fh, magnitude, 0, count, 2), width, c);
    };
    curve([&](float f) { return karvel::effects::low_cut_magnitude(v.low_cut, f, k_display_rate); }, 1.6f, k_blue);
    curve([&](float f) { return karvel::effects::dist_tone_magnitude(v.tone, v.presence, f, k_display_rate); }, 1.6f,
          v.colour);
    // With nothing kept, the curve would lie flat on the bottom, so both it and its legend are
    // left out.
    const bool clean_lows = v.keep > 0.0f;
    if (clean_lows)
        curve(
            [&](float f) { return karvel::effects::crossover_split_response(v.crossover, f, k_display_rate).low * v.keep; },
            1.4f, palette::second_channel);

    // Legends from the right edge leftwards, the last entry first; one that would pass the
    // pane's left edge is left out. The caption comes first when it clears them; where the
    // legends need its room (a narrow display with the clean lows shown) they name the curves.
    struct Legend {
        std::string_view text;
        Color colour;
    };
    std::vector<Legend> legends{{"low cut", k_blue}, {"tone + presence", v.colour}};
    if (clean_lows) legends.push_back({"clean lows", palette::second_channel});
    constexpr float k_legend_gap = 12.0f;
    float left = D + m;
    for (auto it = legends.rbegin(); it != legends.rend(); ++it) {
        const float w = draw::estimate_text_width(it->text, 9.0f);
        // Stopping here also drops the entries earlier in the list, so the low cut's legend is the
        // first to go.
        if (left - w < D) break;
        label(it->text, left, ft - 10.0f, TextAlign::right, it->colour);
        // The next entry ends a gap to the left of this one. From a right edge of 400, a text 50
        // wide puts the next edge at 338.
        left -= w + k_legend_gap;
    }
    constexpr std::string_view caption = "filters";
    // After the loop, left already includes the gap, so a caption that fits cannot touch the
    // legends.
    if (D + draw::estimate_text_width(caption, 9.0f) <= left)
        label(caption, D, ft - 10.0f, TextAlign::left, palette::muted_text);
}

}  // namespace

// Works on a copy, so the view keeps the values it was given. Both the key and the painting start
// from this copy and therefore agree.
DistortionView DistortionView::clamped() const {
    DistortionView v = *this;
    v.drive = fx_spans::dist_drive(drive);
    v.tone = fx_spans::dist_tone(tone);
    v.bias = fx_spans::dist_bias(bias);
    v.low_cut = fx_spans::dist_lcut(low_cut);
    v.presence = fx_spans::dist_pres(presence);
    v.crossover = fx_spans::dist_xover(crossover);
    v.keep = fx_spans::dist_keep(keep);
    v.shape = std::min<std::uint8_t>(shape, 2);  // the shaper folds above 1, as the effect does
    return v;
}

DistortionView::State::Key DistortionView::picture_key(const State&, const Rect&,
                                                       const runtime::DrawContext& context) const {
    const DistortionView v = clamped();
    // Settings that differ only outside their ranges give equal keys and can share a picture. The
    // viewport is included because the labels are drawn with it as their clip.
    return {v.drive, v.tone, v.bias, v.low_cut, v.presence, v.crossover, v.keep, v.shape, v.colour, context.viewport};
}

void DistortionView::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                                  runtime::OpaqueCover& cover) const {
    // Uses the same key as draw(), so that the cover and the kept picture match.
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void DistortionView::draw(const State& state, juce::Graphics& g, const Rect& bounds,
                          const runtime::DrawContext& context) const {
    const DistortionView v = clamped();
    const State::Key key = picture_key(state, bounds, context);
    // paint() gets the limited copy, not this view, so that what is drawn matches the key.
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) { paint(v, pg, bounds, context.viewport); });
}

runtime::Element distortion_view(DistortionView view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
