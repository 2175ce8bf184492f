/*
 * Draws the reverb's echo profile over two seconds, left channel upward and right channel
 * downward, with a handle for the predelay. The settings are rounded into an EchoKey, and
 * EchoProfileCache computes a profile for it no more often than its minimum interval allows. Until
 * then the previous profile is shown and a redraw is requested for the time when a new one may be
 * computed. The kept picture is keyed by the profile actually shown, while the marker and the
 * handle follow the current predelay.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/widgets/display_kit/display_look.h"
#include "wendral/src/widgets/display_kit/fx_value_spans.h"

namespace wendral::widgets {

namespace palette = theme::palette;

namespace num = karvel::num;
using draw::TextAlign;
using karvel::effects::EchoProfile;
using karvel::effects::k_echo_bins;
using runtime::Color;

namespace {
constexpr float k_inset = 8.0f;

// Rounding to steps of 0.005 keeps tiny movements from asking for a new profile: 0.5 gives 100 and
// 0.503 gives 101. NaN becomes 0.
std::uint32_t steps_of(float v01) {
    return num::round_saturating<std::uint32_t>(num::clamp_or(v01, 0.0f, 1.0f, 0.0f) * 200.0f);
}
}  // namespace

// The predelay is kept in whole milliseconds, so 0.0254 s becomes 25. A type above 2 is treated as
// type 0.
EchoKey echo_key(float size, float damping, float width, float predelay_s, std::uint8_t type) {
    return {steps_of(size), steps_of(damping), steps_of(width),
            num::round_saturating<std::uint32_t>(fx_spans::reverb_pre(predelay_s) * 1000.0f),
            type <= 2 ? static_cast<std::uint32_t>(type) : 0u};
}

// The profile is computed from the rounded key, not from the original settings, so equal keys
// stand for equal profiles. A size step of 100 turns back into 0.5.
EchoProfile echo_profile_for(const EchoKey& k) {
    return karvel::effects::reverb_echo_profile(
        static_cast<float>(k.size) / 200.0f, static_cast<float>(k.damping) / 200.0f, static_cast<float>(k.width) / 200.0f,
        static_cast<float>(k.predelay_ms) / 1000.0f, static_cast<std::uint8_t>(k.type));
}

EchoProfileCache::Shown EchoProfileCache::get(const EchoKey& wanted, Clock::time_point now) {
    // The first call computes at once, whatever the time, and the test for a missing profile comes
    // first because the key is empty until then. Later calls need both a different key and an
    // elapsed interval.
    if (!profile_ || (!(*key_ == wanted) && now - computed_at_ >= k_min_interval)) {
        profile_ = std::make_unique<EchoProfile>(echo_profile_for(wanted));
        key_ = wanted;
        computed_at_ = now;
        ++computations_;
    }
    // The cache still owns the profile, so the pointer holds only until a later call replaces it.
    // The returned key belongs to the profile shown, which may differ from the wanted one; the
    // last value is the earliest time a replacement can be computed.
    return {profile_.get(), *key_, !(*key_ == wanted), computed_at_ + k_min_interval};
}

// The bar's height falls linearly with the level in decibels below the peak, reaching zero at 54
// dB. The peak itself gives 1, and half of it, about -6 dB, gives 1 - 6.02/54, roughly 0.89. The
// negated comparisons also catch NaN, and zero is turned away before the logarithm.
float echo_bar_level(float value, float peak) {
    if (!(peak > 0.0f) || !(value > 0.0f)) return 0.0f;
    return num::clamp_ignore_nan(1.0f + 20.0f * std::log10(value / peak) / 54.0f, 0.0f, 1.0f);
}

EchoKey ReverbEcho::key() const { return echo_key(size, damping, stereo_width, predelay, reverb_type); }

// The plot is two seconds wide, hence the factor of one half: a predelay of 0.5 s sits a quarter
// of the way across.
float ReverbEcho::predelay_x(const Plot& p) const {
    return p.x + p.w * num::clamp_ignore_nan(fx_spans::reverb_pre(predelay) * 0.5f, 0.0f, 1.0f);
}

Point ReverbEcho::handle(const Plot& p) const { return {predelay_x(p), p.y + p.h / 2.0f}; }

void ReverbEcho::draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const {
    draw_at(EchoProfileCache::Clock::now(), state, g, bounds, context);
}

void ReverbEcho::draw_at(EchoProfileCache::Clock::time_point now, const State& state, juce::Graphics& g, const Rect& bounds,
                         const runtime::DrawContext& context) const {
    const Plot p = plot_inset(bounds, k_inset);
    const float cy = p.y + p.h / 2.0f;
    const auto shown = state.profiles.get(key(), now);
    // Without this request, the old profile could stay on screen after the last change of a
    // setting until something else caused a repaint.
    if (shown.stale) context.request_redraw_at(shown.retry_at);
    const Rect clip = context.viewport;
    // Keying by the shown profile lets the kept picture survive while only the wanted key changes.
    // The predelay is listed separately because its marker moves at once, even while the profile
    // lags behind.
    const State::Key picture_key{shown.key, fx_spans::reverb_pre(predelay), left_color, right_color, clip};
    state.picture.draw(g, bounds, picture_key, [&](juce::Graphics& pg) {
        draw::draw_panel_background(pg, bounds);
        for (const float t : {0.5f, 1.0f, 1.5f}) {
            const float x = p.x + p.w * t / 2.0f;
            draw::fill_rect(pg, {x - 0.5f, p.y, 1.0f, p.h}, palette::grid);
            char text[16];
            std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(t));
            display::label(pg, text, x, p.bottom() - 8.0f, TextAlign::center, palette::hint_text, clip);
        }
        draw::fill_rect(pg, {p.x, cy - 0.5f, p.w, 1.0f}, palette::hairline);

        const EchoProfile& profile = *shown.profile;
        float peak = 0.0f;
        // Both channels share one peak, so a quieter side also looks quieter. A silent profile
        // leaves the peak at 0, and echo_bar_level then returns flat bars.
        for (const auto& b : profile) peak = num::max_ignore_nan(num::max_ignore_nan(peak, b.left), b.right);
        const int n = num::saturating_cast<int>(p.w);
        // Keeps the tallest bars 6 px away from the top and bottom of the plot.
        const float room = p.h / 2.0f - 6.0f;
        std::vector<Point> up, down;
        up.reserve(static_cast<std::size_t>(std::max(n, 0)));
        down.reserve(static_cast<std::size_t>(std::max(n, 0)));
        for (int j = 0; j < n; ++j) {
            // The multiplication has to come before the integer division, since j / n alone would
            // be 0 in every column. Column 200 of 400 lands on the middle bin.
            const std::size_t bin =
                std::min(static_cast<std::size_t>(j) * k_echo_bins / static_cast<std::size_t>(n), k_echo_bins - 1);
            const float x = p.x + static_cast<float>(j);
            up.push_back({x, cy - echo_bar_level(profile[bin].left, peak) * room});
            down.push_back({x, cy + echo_bar_level(profile[bin].right, peak) * room});
        }
        draw::fill_columns(pg, up, 1.0f, cy, 0.5f, left_color.with_alpha(0.85f));
        draw::fill_columns(pg, down, 1.0f, cy, 0.5f, right_color.with_alpha(0.85f));
        display::label(pg, "L", p.right() - 4.0f, p.y + 8.0f, TextAlign::right, left_color, clip);
        display::label(pg, "R", p.right() - 4.0f, p.bottom() - 22.0f, TextAlign::right, right_color, clip);
        // Painted after the bars so that the marker stays visible across them.
        draw::fill_rect(pg, {predelay_x(p) - 0.5f, p.y, 1.0f, p.h}, palette::dim_text.with_alpha(0.5f));
    });
    if (!predelay_param) return;
    const auto& h = state.handles;
    display::handle_dot(g, handle(p), h.dragged ? true : h.hovered.has_value(), left_color);
}

runtime::Status ReverbEcho::update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                                   runtime::Shell& shell) const {
    if (!predelay_param) return runtime::Status::ignored;
    const Plot p = plot_inset(bounds, k_inset);
    const Point points[1] = {handle(p)};
    const HandleStep step = handle_step(state, event, bounds, cursor, shell, points, [this](std::size_t i) {
        return i == 0 ? HandleParams::of(predelay_param) : HandleParams::none();
    });
    if (step.action && step.action->kind == HandleAction::Kind::dragged && state.handles.moved_x) {
        if (const auto& param = state.gestures.held().refs[0]) {
            // Inverts predelay_x on the two-second scale: three quarters of the way across gives
            // 1.5 s. Left of the plot the time stays at 0.
            const float seconds = num::max_ignore_nan(2.0f * (step.action->position.x - p.x) / p.w, 0.0f);
            gestures::set_float_param(shell, *param, param->to_normalized(seconds));
        }
    }
    return step.status;
}

runtime::Element reverb_echo(ReverbEcho view) { return runtime::program_canvas(std::move(view)); }

}  // namespace wendral::widgets
