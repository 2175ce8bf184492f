/*
 * Turns cutoff frequencies into the smoothing factor of a one-pole low-pass, either one at a time
 * through the library's expm1 or four at once with lane arithmetic. The cut pair builds on the
 * scalar form and adds exact bypass values.
 */
#include "karvel/src/effects/building_blocks/one_pole.h"

#include <cmath>
#include <numbers>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {

float one_pole_coeff(float freq_hz, float sample_rate) {
    if (std::isnan(freq_hz)) return freq_hz;
    const float f = num::clamp_ignore_nan(freq_hz, 10.0f, 0.45f * sample_rate);
    return -std::expm1(-2.0f * std::numbers::pi_v<float> * f / sample_rate);
}

lanes::F4 one_pole_coeffs(lanes::F4 freq_hz, float sample_rate) noexcept {
    using lanes::F4;
    const F4 f = lanes::min(lanes::max(freq_hz, lanes::splat(10.0f)), lanes::splat(0.45f * sample_rate));
    // An eighth of -2*pi*f/sr: within [-0.354, 0], where the polynomial's truncation error is
    // below |x|^8 / 8! < 6e-9.
    const F4 x = f * lanes::splat(-0.25f * std::numbers::pi_v<float> / sample_rate);
    F4 e = lanes::splat(1.0f / 5040.0f);
    e = lanes::splat(1.0f / 720.0f) + x * e;
    e = lanes::splat(1.0f / 120.0f) + x * e;
    e = lanes::splat(1.0f / 24.0f) + x * e;
    e = lanes::splat(1.0f / 6.0f) + x * e;
    e = lanes::splat(0.5f) + x * e;
    e = lanes::splat(1.0f) + x * e;
    e = x * e;
    const F4 two = lanes::splat(2.0f);
    // Each pass doubles the argument, so three take e from x to 8x, the full exponent. From x =
    // -0.25, e = -0.2212 becomes -0.2212 * 1.7788 = -0.3935, which is expm1(-0.5).
    for (int i = 0; i < 3; ++i) e = e * (e + two);
    const F4 a = lanes::zero() - e;
    // A NaN frequency stays NaN, as in the scalar rule.
    return lanes::select(lanes::ordered(freq_hz, freq_hz), a, freq_hz);
}

OnePoleCutCoeffs one_pole_cut_coeffs(float low_cut_hz, float high_cut_hz, float sample_rate) {
    OnePoleCutCoeffs c;
    // A NaN cutoff fails the comparison here and below, so it comes out as a NaN coefficient.
    c.a_lcut = low_cut_hz <= 20.0f ? 0.0f : one_pole_coeff(low_cut_hz, sample_rate);
    c.a_hcut = high_cut_hz >= 20000.0f ? 1.0f : one_pole_coeff(high_cut_hz, sample_rate);
    return c;
}

}  // namespace karvel::effects
