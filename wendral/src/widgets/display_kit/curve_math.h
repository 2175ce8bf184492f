#pragma once
// Curve arithmetic the effect displays share: the plot inside a display's bounds, the
// logarithmic 20 Hz .. 20 kHz axis, levels in dB that survive a zero or NaN magnitude, what a
// point list must be before it is drawn, the delay loop filter's curve and the LFO shapes of
// the shape selector's icons. Pure functions; GUI thread or any other.
#include <functional>
#include <vector>

#include "editor_runtime/src/core/geometry.h"
#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/params/lfo/lfo_shape.h"

namespace wendral::widgets {

using runtime::Point;
using runtime::Rect;

inline constexpr float k_ln_1000 = 6.9077554f;
// Every display computes its responses at this rate, whatever the host runs at.
inline constexpr float k_display_rate = 48000.0f;

// The plot inside a display: the bounds inset on every side, never smaller than 1 x 1.
struct Plot {
    float x = 0.0f;
    float y = 0.0f;
    float w = 1.0f;
    float h = 1.0f;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    friend bool operator==(const Plot&, const Plot&) = default;
};
Plot plot_inset(const Rect& bounds, float inset);

// u (0..1) of a frequency on the 20 Hz .. 20 kHz logarithmic axis; below 20 Hz and NaN give 0.
float log_axis_u(float hz);
// The frequency at u, 20 * 1000^u with u limited to 0..1 (NaN counts as 0).
float log_axis_hz(float u);

// 20 log10(magnitude) with the magnitude floored at `floor`; a NaN magnitude counts as the floor.
float level_db(float magnitude, float floor = 0.000001f);

// A value limited to lo..hi; NaN gives `fallback`, infinities the nearer end.
float clamp_finite(float v, float lo, float hi, float fallback);

// Keeps a point list drawable: drops points that are not finite and clamps the others to the
// bounds grown by `margin`, so no stray or far-away vertex reaches the renderer.
void keep_drawable(std::vector<Point>& points, const Rect& bounds, float margin = 4.0f);
// A NaN coordinate lands on the low end.
Point clamp_point(Point p, const Rect& bounds, float margin = 4.0f);

// The delay loop filter after `passes` passes, one point per column x of first..end (end
// excluded): f = 20 * 1000^clamp(x / width, 0, 1) Hz, the level of `passes` trips through the
// filter at 48 kHz on a +6 dB (top) .. -36 dB (bottom) scale.
std::vector<Point> loop_filter_curve(float x0, float y0, float width, float height, float passes,
                                     karvel::effects::OnePoleCutCoeffs coeffs, int first, int end);

// One period (t in 0..1) of an LFO shape, as the shape selector's icon draws it.
float lfo_shape_value(karvel::params::lfo::LfoShape shape, float t);
std::function<float(float)> lfo_shape_preview(karvel::params::lfo::LfoShape shape);

}  // namespace wendral::widgets
