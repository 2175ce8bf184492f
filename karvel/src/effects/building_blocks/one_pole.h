#pragma once
// The one-pole low-pass y += a * (x - y) and the high-cut / low-cut coefficient pair that the
// delay's loop, the chorus tone, the flanger damping and the bucket-brigade line share.

namespace karvel::effects {

// a = 1 - exp(-2*pi * clamp(f, 10, 0.45 * sr) / sr), via expm1 for accuracy near 0.
// A NaN frequency yields a NaN coefficient: callers pass finite values.
float one_pole_coeff(float freq_hz, float sample_rate);

struct OnePoleCutCoeffs {
    float a_hcut = 1.0f;  // 1: no high cut
    float a_lcut = 0.0f;  // 0: no low cut
};

// High cut off at >= 20000 Hz, low cut off at <= 20 Hz; otherwise the one-pole rule each.
OnePoleCutCoeffs one_pole_cut_coeffs(float low_cut_hz, float high_cut_hz, float sample_rate);

}  // namespace karvel::effects
