/*
 * Frequencies, magnitudes and LFO phases are turned here into axis positions, levels and points.
 * loop_filter_curve() chains the helpers: a column becomes a frequency through log_axis_hz(), the
 * filter's response there becomes a level through level_db(), and the level becomes a height.
 * keep_drawable() belongs last, after a list is complete and before it is drawn.
 */
#include "wendral/src/widgets/display_kit/curve_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/response.h"
#include "karvel/src/util/numeric.h"

namespace wendral::widgets {

namespace num = karvel::num;

// The origin moves by the full inset even when the size hits its minimum: a width of 10 with an
// inset of 6 gives -2, hence 1.
Plot plot_inset(const Rect& bounds, float inset) {
    return {bounds.x + inset, bounds.y + inset, num::max_ignore_nan(bounds.width - 2.0f * inset, 1.0f),
            num::max_ignore_nan(bounds.height - 2.0f * inset, 1.0f)};
}

float log_axis_u(float hz) {
    // Limiting before the logarithm keeps its argument at 1 or more. 200 Hz gives ln 10 / ln 1000
    // = 1/3.
    const float f = num::max_ignore_nan(hz, 20.0f);
    return num::clamp_ignore_nan(std::log(f / 20.0f) / k_ln_1000, 0.0f, 1.0f);
}

float log_axis_hz(float u) { return 20.0f * std::pow(1000.0f, num::clamp_ignore_nan(u, 0.0f, 1.0f)); }

// NaN needs its own test because std::max would return it as its first argument. The default floor
// gives -120 dB.
float level_db(float magnitude, float floor) {
    return 20.0f * std::log10(std::isnan(magnitude) ? floor : std::max(magnitude, floor));
}

float clamp_finite(float v, float lo, float hi, float fallback) { return num::clamp_or(v, lo, hi, fallback); }

Point clamp_point(Point p, const Rect& b, float margin) {
    return {num::clamp_ignore_nan(p.x, b.x - margin, b.x + b.width + margin),
            num::clamp_ignore_nan(p.y, b.y - margin, b.y + b.height + margin)};
}

void keep_drawable(std::vector<Point>& points, const Rect& bounds, float margin) {
    // Dropping comes before clamping, which would otherwise turn an infinite coordinate into a
    // point on the edge.
    std::erase_if(points, [](Point p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
    for (auto& p : points) p = clamp_point(p, bounds, margin);
}

std::vector<Point> loop_filter_curve(float x0, float y0, float width, float height, float passes,
                                     karvel::effects::OnePoleCutCoeffs coeffs, int first, int end) {
    std::vector<Point> pts;
    if (end <= first) return pts;
    pts.reserve(static_cast<std::size_t>(end - first));
    const float w = width > 0.0f ? width : 1.0f;
    for (int x = first; x < end; ++x) {
        const float f = log_axis_hz(static_cast<float>(x) / w);
        const float m = karvel::effects::one_pole_response(coeffs, f, k_display_rate);
        // Passes multiply the magnitude, so in dB they scale the level: -6 dB over 2 passes is -12
        // dB, which lands at 18 / 42 of the height.
        const float level = level_db(m) * passes;
        pts.push_back({x0 + static_cast<float>(x), y0 + height * num::clamp_ignore_nan((6.0f - level) / 42.0f, 0.0f, 1.0f)});
    }
    return pts;
}

float lfo_shape_value(karvel::params::lfo::LfoShape shape, float t) {
    using karvel::params::lfo::LfoShape;
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    switch (shape) {
        case LfoShape::sine: return std::sin(two_pi * t);
        case LfoShape::tri: {
            // The quarter shift makes the triangle start at 0 and rise like the sine: 1 at t =
            // 0.25, 0 at 0.5, -1 at 0.75.
            const float v = t + 0.25f;
            return 1.0f - 4.0f * std::abs(v - std::trunc(v) - 0.5f);
        }
        case LfoShape::saw: return 2.0f * t - 1.0f;
        case LfoShape::rsaw: return 1.0f - 2.0f * t;
        case LfoShape::square: return t < 0.5f ? 1.0f : -1.0f;
        case LfoShape::sample_hold: {
            static constexpr float steps[4] = {0.6f, -0.4f, 0.9f, -0.8f};
            const float q = std::floor(4.0f * t);
            // The index stays in 0..3: t = 1 gives q = 4, limited to 3, and a NaN fails the
            // comparison and takes step 0 without being cast.
            const int i = q >= 1.0f ? std::min(static_cast<int>(std::min(q, 3.0f)), 3) : 0;
            return steps[i];
        }
    }
    return 0.0f;
}

std::function<float(float)> lfo_shape_preview(karvel::params::lfo::LfoShape shape) {
    return [shape](float t) { return lfo_shape_value(shape, t); };
}

}  // namespace wendral::widgets
