#pragma once
// The one-pole low-pass y += a * (x - y) and the high-cut / low-cut coefficient pair that the
// delay's loop, the chorus tone, the flanger damping and the bucket-brigade line share.

#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects {

// a = 1 - exp(-2*pi * clamp(f, 10, 0.45 * sr) / sr), via expm1 for accuracy near 0.
// A NaN frequency yields a NaN coefficient: callers pass finite values.
float one_pole_coeff(float freq_hz, float sample_rate);

// one_pole_coeff for four frequencies at once, for coefficients that follow a moving setting
// every sample: the same clamp and NaN rule, with expm1 worked out as a degree-7 Taylor
// polynomial at an eighth of the argument and three doublings, e(2x) = e(x) * (e(x) + 2). Over
// the whole clamp range at any rate its relative error stays below 1e-6 (-120 dB).
lanes::F4 one_pole_coeffs(lanes::F4 freq_hz, float sample_rate) noexcept;

struct OnePoleCutCoeffs {
    float a_hcut = 1.0f;  // 1: no high cut
    float a_lcut = 0.0f;  // 0: no low cut
};

// High cut off at >= 20000 Hz, low cut off at <= 20 Hz; otherwise the one-pole rule each.
OnePoleCutCoeffs one_pole_cut_coeffs(float low_cut_hz, float high_cut_hz, float sample_rate);

}  // namespace karvel::effects
