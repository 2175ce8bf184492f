/*
 * Draws the delay's echo bars and loop filter curves, and turns handle drags back into parameter
 * values. geometry() sets the panes and the seconds across the plot, and taps(), handles(), draw()
 * and update() all measure with it, so bars, dots and drags agree. Bars and curves go through a
 * raster cache under picture_key(), while the handle dots are drawn over it on each draw. update()
 * lets handle_step() judge the event first and writes parameters only when the result is a drag.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"

#include <cmath>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/response.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using runtime::Color;

namespace {

constexpr int k_max_taps = 64;

// Full level takes nine tenths of the pane, and update() divides by the same 0.9 to read feedback
// back from a height. The floor of 1 keeps a faint echo visible. A level of 0.5 gives a scale of
// 0.875, so a pane 200 high shows a bar of about 157.
float bar_height(float level, float upper_height) {
    return num::max_ignore_nan(0.9f * upper_height * delay_tap_scale(level), 1.0f);
}

float in_range(ParamRef p, float v) { return num::clamp_or(v, p.range_min(), p.range_max(), p.default_plain()); }

// y of a magnitude seen after `passes` passes on the lower pane's +6 .. -36 dB scale.
float loop_y(float magnitude, float passes, const DelayTaps::Geometry& g) {
    // Repeated passes multiply magnitudes, so their decibels add up. A magnitude of -3 dB over
    // three passes is -9 dB, which lies (6 + 9) / 42, or about 0.36, of the way down the pane.
    return g.lower_top + num::clamp_ignore_nan((6.0f - passes * level_db(magnitude)) / 42.0f, 0.0f, 1.0f) * g.lower_height;
}

}  // namespace

float delay_tap_scale(float level) {
    // The negated test sends NaN to 0 along with zero and negative levels, so the logarithm sees
    // positive values only.
    if (!(level > 0.0f)) return 0.0f;
    return num::clamp_ignore_nan(1.0f + 20.0f * std::log10(level) / 48.0f, 0.0f, 1.0f);
}

float DelayTaps::shown_time() const { return fx_spans::delay_time(time); }
float DelayTaps::shown_feedback() const { return fx_spans::delay_fb(feedback); }

std::pair<float, float> DelayTaps::loop_cuts() const {
    // The full band stands in when there is no loop filter, which keeps the cuts in the picture's
    // key constant.
    if (!loop_params) return {20.0f, 20000.0f};
    return {in_range(loop_params->first, loop_params->first.plain_value()),
            in_range(loop_params->second, loop_params->second.plain_value())};
}

DelayTaps::Geometry DelayTaps::geometry(const Rect& bounds) const {
    Geometry g;
    g.plot = plot_inset(bounds, 8.0f);
    const float ph = g.plot.h;
    if (loop_params) {
        // The gap of 32 holds the lower pane's captions, and taking off 36 in all ends that pane 4
        // above the plot's bottom. A plot 200 high gives an upper pane of 116 and a lower one of
        // 48 that starts at 148.
        g.upper_height = std::round(0.58f * ph);
        g.lower_top = g.plot.y + g.upper_height + 32.0f;
        g.lower_height = num::max_ignore_nan(ph - g.upper_height - 36.0f, 1.0f);
    } else {
        g.upper_height = ph;
    }
    g.base = g.plot.y + g.upper_height;
    if (echo_params) {
        ParamRef t = echo_params->first;
        // While time can be dragged, the axis spans the parameter's whole range, so it does not
        // rescale under the pointer.
        g.span = num::max_ignore_nan(t.to_plain(1.0f), 0.6f);
    } else {
        // A fixed time scales the axis instead, with room for six echoes: 0.3 s gives 1.95 s, and
        // the sixth echo falls at 1.8 s. The limits hold the span between 0.6 and 8 s.
        g.span = std::min(num::max_ignore_nan(0.6f, 6.5f * shown_time()), 8.0f);
    }
    return g;
}

float DelayTaps::fade_factor() const {
    if (!loop_params) return 0.12f;
    const auto [lo, hi] = loop_cuts();
    // The logarithm measures the band against the full 20 Hz to 20 kHz, a ratio of 1000. The full
    // band adds nothing to 0.12. A band of 200 to 2000 Hz covers a third of it and gives about
    // 0.45. Cuts that meet or cross give the largest value, 0.62.
    return 0.12f + 0.5f * num::clamp_ignore_nan(1.0f - std::log(hi / std::max(lo, 20.0f)) / k_ln_1000, 0.0f, 1.0f);
}

float DelayTaps::tap_level(int j) const {
    if (j <= 1) return 1.0f;
    // With feedback 0.5 the levels run 1, 1, 0.5, 0.25. With feedback 0 the second echo is already
    // 0, which ends the list in taps().
    return std::pow(num::clamp_ignore_nan(shown_feedback(), 0.0f, 0.99f), static_cast<float>(j - 1));
}

std::vector<Point> DelayTaps::taps(const Geometry& g) const {
    std::vector<Point> out;
    const float step = std::max(shown_time(), 0.001f) / g.span * g.plot.w;
    for (int j = 0; j < k_max_taps; ++j) {
        const float level = tap_level(j);
        const float x = g.plot.x + step * static_cast<float>(j);
        // Stopping at the first miss is enough, because x grows with j and the level never rises.
        // At feedback 0.5 the bars end after j = 8, since eight feedback passes lose just over 48
        // dB.
        if (x > g.plot.right() || delay_tap_scale(level) <= 0.0f) break;
        out.push_back({x, g.base - bar_height(level, g.upper_height)});
    }
    return out;
}

std::vector<Point> DelayTaps::handles(const Rect& bounds) const {
    std::vector<Point> points;
    const Geometry g = geometry(bounds);
    if (echo_params) {
        // This needs the same limits as tap_level(), or the dot would leave the height of the
        // second echo's bar.
        const float fb = num::clamp_ignore_nan(shown_feedback(), 0.0f, 0.99f);
        const float x = g.plot.x + std::max(shown_time(), 0.001f) / g.span * g.plot.w;
        points.push_back(clamp_point({x, g.base - bar_height(fb, g.upper_height)}, bounds, 0.0f));
    }
    if (loop_params) {
        const auto [lo, hi] = loop_cuts();
        const auto coeffs = karvel::effects::one_pole_cut_coeffs(lo, hi, k_display_rate);
        // Each dot takes the response at its own cut frequency from coefficients made of both
        // cuts, as the one-pass curve does, so moving one cut can also shift the other dot's
        // height.
        for (const float fc : {lo, hi}) {
            const float m = karvel::effects::one_pole_response(coeffs, fc, k_display_rate);
            points.push_back(clamp_point({g.plot.x + log_axis_u(fc) * g.plot.w, loop_y(m, 1.0f, g)}, bounds, 0.0f));
        }
    }
    return points;
}

HandleParams DelayTaps::handle_params(std::size_t index) const {
    // The numbering has to follow the order in which handles() adds its points. With the echo
    // point present the cuts are 1 and 2, without it 0 and 1.
    if (echo_params) {
        if (index == 0) return HandleParams::of(echo_params->first, echo_params->second);
        --index;
    }
    if (loop_params && index < 2) return HandleParams::of(index == 0 ? loop_params->first : loop_params->second);
    return HandleParams::none();
}

DelayTaps::State::Key DelayTaps::picture_key(const State&, const Rect&, const runtime::DrawContext& context) const {
    const auto [lo, hi] = loop_cuts();
    // The values are the limited ones that the picture uses. The echo flag belongs here because
    // geometry() chooses the time span by it. Anything new that the cached drawing depends on
    // needs a place in this key.
    return {shown_time(), shown_feedback(), lo, hi, echo_params.has_value(), loop_params.has_value(),
            colour,       context.viewport};
}

void DelayTaps::opaque_cover(const State& state, const Rect& bounds, const runtime::DrawContext& context,
                             runtime::OpaqueCover& cover) const {
    // The key must be built as in draw(), so that the cover describes the picture that is kept.
    state.picture.opaque_cover(bounds, picture_key(state, bounds, context), cover);
}

void DelayTaps::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    const Geometry geo = geometry(bounds);
    const Plot& p = geo.plot;
    const auto [lo, hi] = loop_cuts();
    const Rect clip = context.viewport;
    const State::Key key = picture_key(state, bounds, context);
    state.picture.draw(g, bounds, key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        // Time grid every quarter second, whole seconds stronger.
        for (int q = 1; 0.25f * static_cast<float>(q) < geo.span; ++q) {
            const float t = 0.25f * static_cast<float>(q);
            const bool whole = q % 4 == 0;
            draw::fill_rect(pg, {p.x + t / geo.span * p.w - 0.5f, p.y, 1.0f, geo.upper_height},
                            whole ? palette::hairline : palette::grid);
        }
        draw::fill_rect(pg, {p.x, geo.base - 1.0f, p.w, 1.0f}, palette::hairline);

        const float fd = fade_factor();
        const auto tops = taps(geo);
        for (std::size_t j = 0; j < tops.size(); ++j) {
            const Point top = tops[j];
            Color c = palette::dim_text;
            if (j > 0) {
                // The blend grows with the echo's number: the fifth echo is 24 % blue at a fade of
                // 0.12 and fully blue at 0.62.
                const float k = num::clamp_ignore_nan(0.4f * static_cast<float>(j) * fd, 0.0f, 1.0f);
                const float level = tap_level(static_cast<int>(j));
                c = lerp_color(colour, display::blue, k).with_alpha(0.35f + 0.65f * delay_tap_scale(level));
            }
            draw::fill_rounded_rect(pg, {top.x - 1.5f, top.y, 3.0f, geo.base - top.y}, 1.5f, c);
            draw::fill_dot(pg, top.x, top.y, 3.0f, c);
        }
        // The line joins the echoes and leaves out the dry bar, so it needs three tops to have two
        // points.
        if (tops.size() >= 3)
            draw::stroke_polyline_slice(pg, std::span<const Point>(tops).subspan(1), 1.0f, colour.with_alpha(0.5f));

        // This leaves only the painting lambda; the handles below are still drawn.
        if (!loop_params) return;
        const float yl = geo.lower_top, hl = geo.lower_height;
        display::label(pg, "Feedback loop filter", p.x, yl - 14.0f, TextAlign::left, palette::muted_text, clip);
        display::label(pg, "three passes", p.right(), yl - 14.0f, TextAlign::right, display::blue, clip);
        display::label(pg, "one pass", p.right() - 76.8f, yl - 14.0f, TextAlign::right, colour, clip);
        for (const auto& [hz, text] : {std::pair{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}}) {
            const float x = p.x + log_axis_u(hz) * p.w;
            draw::fill_rect(pg, {x - 0.5f, yl, 1.0f, hl}, palette::grid);
            display::label(pg, text, x, yl + hl + 8.0f, TextAlign::center, palette::hint_text, clip);
        }
        // The 0 dB line: 6 of the scale's 42 dB lie above it, a seventh of the height.
        draw::fill_rect(pg, {p.x, yl + hl / 7.0f - 0.5f, p.w, 1.0f}, palette::hairline);
        const auto coeffs = karvel::effects::one_pole_cut_coeffs(lo, hi, k_display_rate);
        const int columns = num::saturating_cast<int>(std::floor(p.w));
        draw::stroke_polyline(pg, loop_filter_curve(p.x, yl, p.w, hl, 3.0f, coeffs, 0, columns), 1.5f,
                              display::blue.with_alpha(0.9f));
        draw::stroke_polyline(pg, loop_filter_curve(p.x, yl, p.w, hl, 1.0f, coeffs, 0, columns), 1.75f, colour);
    });

    const auto points = handles(bounds);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& h = state.handles;
        // During a drag the hovered handle is ignored, so passing over another dot does not light
        // it up.
        const bool active = h.dragged ? *h.dragged == i : (h.hovered && *h.hovered == i);
        display::handle_dot(g, points[i], active, colour);
    }
}

runtime::Status DelayTaps::update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                                  runtime::Shell& shell) const {
    if (!echo_params && !loop_params) {
        // Nothing to edit; a drag the record no longer allows still ends.
        state.gestures.end(shell);
        state.handles = {};
        return runtime::Status::ignored;
    }
    const auto points = handles(bounds);
    const HandleStep step =
        handle_step(state, event, bounds, cursor, shell, points, [this](std::size_t i) { return handle_params(i); });
    if (!step.action || step.action->kind != HandleAction::Kind::dragged) return step.status;

    const Geometry g = geometry(bounds);
    const Point c = step.action->position;
    const float u = (c.x - g.plot.x) / g.plot.w;
    const auto& held = state.gestures.held().refs;
    // The held parameters decide what is edited, not the handle's index. Comparing the first one
    // with the current time parameter tells the echo handle from a cut.
    const bool echo = echo_params && held[0] && *held[0] == echo_params->first;
    const bool moved_x = state.handles.moved_x;
    if (echo) {
        // Each axis writes only once the drag has moved along it, so a purely vertical drag leaves
        // the time alone.
        if (moved_x)
            gestures::set_float_param(shell, *held[0], held[0]->to_normalized(num::max_ignore_nan(u * g.span, 0.0f)));
        if (held[1] && state.handles.moved_y) {
            const float v = num::clamp_ignore_nan((g.base - c.y) / (0.9f * g.upper_height), 0.0f, 1.0f);
            // This inverts delay_tap_scale(): 48 dB / 20 is the 2.4 in the exponent. A pointer at
            // half the full bar height gives 10^-1.2, a feedback of about 0.063.
            gestures::set_float_param(shell, *held[1], held[1]->to_normalized(std::pow(10.0f, 2.4f * (v - 1.0f))));
        }
    } else if (held[0] && moved_x) {
        // The inverse of the log_axis_u() that placed the dot; a third of the way across is 200
        // Hz.
        gestures::set_float_param(shell, *held[0], held[0]->to_normalized(log_axis_hz(u)));
    }
    return step.status;
}

runtime::Element delay_taps(DelayTaps taps) { return runtime::program_canvas(std::move(taps)); }

}  // namespace wendral::widgets
