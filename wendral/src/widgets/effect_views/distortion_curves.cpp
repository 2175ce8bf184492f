/*
 * Samples the shaper and the filter magnitudes into the points and levels that the distortion
 * display draws. shaper_reach() has to run first, because the transfer and wave curves take its
 * result as their common scale. shaped_sine_cycle() supplies the samples that harmonic_levels()
 * analyses. The functions keep no state, and index ranges let a caller ask for part of a curve.
 */
#include "wendral/src/widgets/effect_views/distortion_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/distortion/distortion_display.h"
#include "karvel/src/util/numeric.h"

namespace wendral::widgets {

namespace num = karvel::num;

namespace {
constexpr double k_two_pi = 2.0 * std::numbers::pi;

float shaped(const ShaperSettings& s, float x) { return karvel::effects::shaper_difference(s.shape, s.drive, s.bias, x); }
// A shaped value as a fraction of the pane's half height (a NaN lands in the middle).
float to_pane(float v, float reach) {
    // A reach below 1 or NaN becomes 1, so the division cannot enlarge a value. At reach 1.5 a
    // value of 1.2 gives 0.8.
    const float r = reach >= 1.0f ? reach : 1.0f;
    return num::clamp_ignore_nan(std::isnan(v) ? 0.0f : v, -r, r) / r;
}

// Both ends count, so 0 to 120 is 121 points. A reversed range gives 0 instead of a negative
// number wrapped to a huge size.
std::size_t span_of(int first, int last) { return last >= first ? static_cast<std::size_t>(last - first) + 1 : 0; }

// The factor 0.45 leaves a twentieth of the pane free above and below a full swing. n must not be
// 0; both callers return early for that.
Point wave_point(const Plot& pane, int n, int i, float v) {
    return {pane.x + pane.w * static_cast<float>(i) / static_cast<float>(n), pane.y + 0.5f * pane.h - 0.45f * pane.h * v};
}
// The product is a double before the division, so i / n is not cut to an integer. With n = 120 the
// first peak is at i = 15.
float two_cycles(int n, int i) { return static_cast<float>(std::sin(2.0 * k_two_pi * i / n)); }
}  // namespace

float shaper_reach(const ShaperSettings& s) {
    // Fine enough that a folding curve's peaks between the drawn points are within 0.2 %.
    constexpr int k_steps = 480;
    float reach = 1.0f;
    for (int i = 0; i <= k_steps; ++i) {
        const float v = std::abs(shaped(s, 2.0f * static_cast<float>(i) / k_steps - 1.0f));
        if (v > reach) reach = v;  // NaN is never larger
    }
    // An infinite output would flatten every curve to the middle, so the scale falls back to 1.
    return std::isfinite(reach) ? reach : 1.0f;
}

std::vector<Point> transfer_curve(const Plot& pane, const ShaperSettings& s, float reach, int first, int last) {
    std::vector<Point> pts;
    pts.reserve(span_of(first, last));
    for (int i = first; i <= last; ++i) {
        // The divisor fixes the index range: 0 to 120 covers inputs -1 to 1, and index 90 is 0.5.
        const float u = static_cast<float>(i) / 60.0f - 1.0f;
        const float v = to_pane(shaped(s, u), reach);
        pts.push_back({pane.x + (u + 1.0f) * 0.5f * pane.w, pane.y + pane.h * (1.0f - (v + 1.0f) * 0.5f)});
    }
    return pts;
}

std::vector<Point> input_wave_curve(const Plot& pane, int n, float reach, int first, int last) {
    std::vector<Point> pts;
    if (n == 0) return pts;
    pts.reserve(span_of(first, last));
    for (int i = first; i <= last; ++i) pts.push_back(wave_point(pane, n, i, to_pane(two_cycles(n, i), reach)));
    return pts;
}

std::vector<Point> output_wave_curve(const Plot& pane, int n, const ShaperSettings& s, float reach, int first, int last) {
    std::vector<Point> pts;
    if (n == 0) return pts;
    pts.reserve(span_of(first, last));
    for (int i = first; i <= last; ++i) pts.push_back(wave_point(pane, n, i, to_pane(shaped(s, two_cycles(n, i)), reach)));
    return pts;
}

std::vector<float> shaped_sine_cycle(const ShaperSettings& s, int n, int first, int end) {
    std::vector<float> out;
    if (n == 0 || end <= first) return out;
    out.reserve(static_cast<std::size_t>(end - first));
    // Sample n would repeat sample 0, so a whole cycle is 0 to n with n left out.
    for (int m = first; m < end; ++m) {
        const float v = shaped(s, static_cast<float>(std::sin(k_two_pi * m / n)));
        // One infinite or NaN sample would spoil every harmonic's sum, so it counts as silence.
        out.push_back(std::isfinite(v) ? v : 0.0f);
    }
    return out;
}

std::vector<float> harmonic_levels(std::span<const float> cycle, int n, float tone, float presence_db, unsigned first,
                                   unsigned last) {
    std::vector<float> out;
    // This must precede the reserve, where the unsigned difference would wrap.
    if (last < first) return out;
    out.reserve(last - first + 1);
    for (unsigned k = first; k <= last; ++k) {
        if (cycle.empty() || n == 0) {
            out.push_back(0.0f);
            continue;
        }
        double re = 0.0, im = 0.0;
        for (std::size_t m = 0; m < cycle.size(); ++m) {
            const double a = k_two_pi * static_cast<double>(k) * static_cast<double>(m) / n;
            re += cycle[m] * std::cos(a);
            im += cycle[m] * std::sin(a);
        }
        const float weight =
            karvel::effects::dist_tone_magnitude(tone, presence_db, 440.0f * static_cast<float>(k), k_display_rate);
        // A sine of amplitude 1 sums to n / 2 at its own bin, so 2 / n brings it back to 1. The
        // root of both squares makes the level independent of phase.
        out.push_back(static_cast<float>(2.0 / n * std::sqrt(re * re + im * im)) * weight);
    }
    return out;
}

std::vector<Point> response_curve(float x0, float y0, float width, float height,
                                  const std::function<float(float)>& magnitude, unsigned start, unsigned count,
                                  unsigned step) {
    std::vector<Point> pts;
    pts.reserve(count);
    // The fallback avoids dividing by a width of 0.
    const float w = width > 0.0f ? width : 1.0f;
    for (unsigned j = 0; j < count; ++j) {
        const float x = static_cast<float>(start + j * step);
        const float level = level_db(magnitude(log_axis_hz(x / w)));
        pts.push_back({x0 + x, y0 + height * num::clamp_ignore_nan((6.0f - level) / 42.0f, 0.0f, 1.0f)});
    }
    return pts;
}

}  // namespace wendral::widgets
