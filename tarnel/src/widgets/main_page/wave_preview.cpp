/*
 * Draws the wave preview in two layers. The still layer is kept in a raster cache until its key
 * changes, while the current wave and its depth reading go through draw_moving, so a change of
 * amount leaves the cached picture alone. Both layers get their geometry from Plot::of and their
 * curve points from point(), which keeps the dashed, faint and current waves aligned. In the
 * moving layer, follow() has to settle the amount before current_inputs() or render_current()
 * reads it.
 */
#include "tarnel/src/widgets/main_page/wave_preview.h"
#include "karvel/src/util/fnv1a.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/params/waveform.h"
#include "tarnel/src/voice/phase_distortion.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace tarnel::widgets::main_page {

namespace palette = wendral::theme::palette;

namespace draw = wendral::draw;
namespace colors = wendral::draw::colors;
using runtime::Color;
using runtime::Point;
using runtime::Rect;

namespace {

constexpr runtime::FontSpec k_label_font{runtime::FontFamily::geist_mono, runtime::FontWeight::medium};
constexpr float k_label_size = 9.0f;

// Maps an index outside the waveform table to 0, so the name lookup below stays within its array.
// The value for "no second wave" would also become 0 here, so callers test for it first.
std::uint8_t drawable_wave(std::uint8_t w) { return w < params::k_waveform_count ? w : 0; }

std::string_view wave_name(std::uint8_t w) { return params::k_waveform_names[drawable_wave(w)]; }

}  // namespace

float phase_distortion_shape(std::uint8_t wave, float phase, float amount) {
    return voice::phase_distortion_transfer(wave, phase, amount);
}

// Keeps 18 above the curve for the labels and 8 below and at each side. A height of 86 gives a
// half height of 30 and a centre 48 below the top, so the curve spans 18 to 78. The lower limits
// of 1 keep the plot from collapsing or turning inside out in tiny bounds.
WaveShapePreview::Plot WaveShapePreview::Plot::of(const Rect& b) {
    const float half = std::max((b.height - 26.0f) * 0.5f, 1.0f);
    return {b.x + 8.0f, std::max(b.width - 16.0f, 1.0f), b.y + 18.0f + half, half};
}

Point WaveShapePreview::point(const Plot& plot, int i, float at_amount) const {
    const float b = static_cast<float>(i) / static_cast<float>(k_preview_points - 1);
    const bool second = b >= 0.5f;
    const std::uint8_t wave = second && wave_b != k_no_second_wave ? wave_b : wave_a;
    // Index 192 reads phase 1, which the transfer wraps to the start of a cycle.
    const float s = phase_distortion_shape(drawable_wave(wave), second ? 2.0f * b - 1.0f : 2.0f * b, at_amount);
    return {plot.x0 + b * plot.width, plot.centre - s * plot.half_height};
}

std::string WaveShapePreview::name_text() const {
    std::string s(wave_name(wave_a));
    if (wave_b != k_no_second_wave) s.append(" + ").append(wave_name(wave_b));
    return s;
}

// NaN is the signal that no voice sounds. The flag is set first because the next line uses it to
// choose between the voice's amount and the sustain level's.
void WaveShapePreview::follow(float live_amount) {
    live = !std::isnan(live_amount);
    amount = karvel::num::clamp_ignore_nan(live ? live_amount : sustained, 0.0f, 1.0f);
}

// A new input of render_current must be mixed in here too, or a change in it would go unnoticed.
// The sustain level needs no entry, as follow() has already folded it into the amount.
std::uint64_t WaveShapePreview::current_inputs(const Rect& b, const Rect& clip) const {
    karvel::Fnv1a h;
    for (float v : {amount, b.x, b.y, b.width, b.height, clip.x, clip.y, clip.width, clip.height}) h.mix_bits(v);
    // The flags take bits 0 and 1 and the waves bits 8 to 15 and 16 to 23, so no two fields
    // overlap.
    h.mix(static_cast<std::uint64_t>(live) | static_cast<std::uint64_t>(dimmed) << 1 |
          static_cast<std::uint64_t>(wave_a) << 8 | static_cast<std::uint64_t>(wave_b) << 16);
    return h.value;
}

// An amount of 0.65 gives 64.35 and reads "TIMBRE 64".
std::string WaveShapePreview::depth_text() const {
    const std::int32_t n = karvel::num::round_saturating(amount * 99.0f);
    return "TIMBRE " + std::to_string(n) + (live ? "" : " \xC2\xB7 SUSTAIN");
}

void WaveShapePreview::render_still(juce::Graphics& g, const Rect& b, const Rect& clip) const {
    draw::draw_panel_background(g, b);
    const Plot plot = Plot::of(b);
    draw::draw_hline(g, plot.x0, plot.centre, plot.width, palette::grid);
    // The divider stands where point() passes from the first cycle to the second.
    if (wave_b != k_no_second_wave)
        draw::draw_vline(g, plot.x0 + plot.width * 0.5f, b.y + 18.0f, 2.0f * plot.half_height, palette::hairline);

    std::array<Point, k_preview_points> plain, full;
    for (int i = 0; i < k_preview_points; ++i) {
        plain[static_cast<std::size_t>(i)] = point(plot, i, 0.0f);
        full[static_cast<std::size_t>(i)] = point(plot, i, 1.0f);
    }
    // The undistorted wave dashed: segment i (from point i - 1) is drawn while bit 2 of i is
    // clear, so dashes of four segments (three for the first) alternate with gaps of four.
    // All dashes go into one path and are stroked at once.
    juce::Path dashes;
    for (int i = 1; i < k_preview_points; ++i) {
        if ((i & 4) != 0) continue;
        const Point& from = plain[static_cast<std::size_t>(i - 1)];
        const Point& to = plain[static_cast<std::size_t>(i)];
        // A dash needs its own subpath, or lineTo would bridge the gap before it. At i = 8 the
        // path restarts from point 7 and runs on to point 11.
        if (i == 1 || (i & 7) == 0) dashes.startNewSubPath(from.x, from.y);
        dashes.lineTo(to.x, to.y);
    }
    g.setColour(runtime::to_juce(palette::text.with_alpha(0.22f)));
    g.strokePath(dashes, juce::PathStrokeType(1.0f));
    draw::stroke_polyline_slice(g, full, 1.0f, palette::text.with_alpha(0.18f));
    draw::draw_text(g, name_text(), k_label_font, k_label_size, b.x + 8.0f, b.y + 9.0f, draw::TextAlign::left,
                    palette::hint_text, clip);
}

void WaveShapePreview::render_current(juce::Graphics& g, const Rect& b, const Rect& clip) const {
    const Plot plot = Plot::of(b);
    std::array<Point, k_preview_points> current;
    for (int i = 0; i < k_preview_points; ++i) current[static_cast<std::size_t>(i)] = point(plot, i, amount);
    draw::stroke_polyline_slice(g, current, 1.75f, dimmed ? palette::text.with_alpha(0.35f) : palette::accent);
    draw::draw_text(g, depth_text(), k_label_font, k_label_size, b.x + b.width - 8.0f, b.y + 9.0f, draw::TextAlign::right,
                    live ? palette::accent.with_alpha(0.9f) : palette::hint_text, clip);
}

// The still part goes first because its panel background would otherwise cover the wave.
void WaveShapePreview::render(juce::Graphics& g, const Rect& b, const Rect& clip) const {
    render_still(g, b, clip);
    render_current(g, b, clip);
}

// The amount and the live flag stay out of the key, as a change in them must not rebuild the
// picture. The viewport is in it because the name text is clipped to it.
WaveShapePreview::State::Key WaveShapePreview::picture_key(const runtime::DrawContext& context) const {
    return {dimmed, wave_a, wave_b, context.viewport};
}

void WaveShapePreview::draw(const State& state, juce::Graphics& g, const Rect& bounds,
                            const runtime::DrawContext& context) const {
    const State::Key key = picture_key(context);
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) { render_still(pg, bounds, context.viewport); });
    // The current wave moves while a voice plays: the picture stays and only the wave is redrawn.
    context.draw_moving(g, [preview = *this, bounds, clip = context.viewport](juce::Graphics& mg) mutable {
        // This updates the lambda's own copy, not the widget. Without a live source, the amount
        // set when the view was built stands.
        if (preview.live_source) preview.follow(preview.live_source());
        // Working out what changed, the wave stands in by what it is drawn from: stroking it
        // costs as much as painting it. The stroke and the depth stay inside the bounds.
        if (auto* print = runtime::DrawFingerprint::of(mg)) {
            print->stands_for(preview.current_inputs(bounds, clip),
                              juce::Rectangle<float>(bounds.x, bounds.y, bounds.width, bounds.height).expanded(2.0f));
            return;
        }
        preview.render_current(mg, bounds, clip);
    });
}

runtime::Element wave_shape_preview(WaveShapePreview preview) { return runtime::program_canvas(std::move(preview)); }

}  // namespace tarnel::widgets::main_page
