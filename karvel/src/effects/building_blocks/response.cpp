/*
 * Evaluates filter gains in closed form at a single frequency, without running samples. The
 * one-pole curves come from the transfer function on the unit circle; the low cut and the
 * crossover use a ratio of tangents, which carries the frequency warping of the bilinear
 * transform.
 */
#include "karvel/src/effects/building_blocks/response.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {
namespace {

std::complex<float> one_pole_h(float a, float w) {
    // At w = 0 the formula below would be 0/0 for a = 0.
    if (a == 0.0f) return {0.0f, 0.0f};
    const std::complex<float> z1 = std::polar(1.0f, -w);
    return a / (1.0f - (1.0f - a) * z1);
}

float omega(float freq_hz, float sample_rate) { return 2.0f * std::numbers::pi_v<float> * freq_hz / sample_rate; }

}  // namespace

float one_pole_response(OnePoleCutCoeffs coeffs, float freq_hz, float sample_rate) {
    const float w = omega(freq_hz, sample_rate);
    return std::abs(one_pole_h(coeffs.a_hcut, w) * (1.0f - one_pole_h(coeffs.a_lcut, w)));
}

float one_pole_magnitude(float cutoff_hz, float freq_hz, float sample_rate) {
    const float a = one_pole_coeff(cutoff_hz, sample_rate);
    const float w = omega(freq_hz, sample_rate);
    const float p = 1.0f - a;
    return a / std::hypot(1.0f - p * std::cos(w), p * std::sin(w));
}

float low_cut_magnitude(float cutoff_hz, float freq_hz, float sample_rate) {
    const float pi = std::numbers::pi_v<float>;
    // At the cutoff x = 1, so the result is 1 / sqrt(2) = 0.707.
    const float x =
        std::tan(pi * freq_hz / sample_rate) / std::tan(pi * num::max_ignore_nan(cutoff_hz, 20.0f) / sample_rate);
    const float x4 = x * x * x * x;
    // Written so that x4 = 0 gives 0 and an overflowing x4 near Nyquist gives 1, never NaN.
    return 1.0f / std::sqrt(1.0f + 1.0f / x4);
}

CrossoverPowers crossover_split_response(float crossover_hz, float freq_hz, float sample_rate) {
    const float pi = std::numbers::pi_v<float>;
    const float x = std::tan(pi * freq_hz / sample_rate) / std::tan(pi * crossover_hz / sample_rate);
    const float x4 = x * x * x * x;
    // With x = 2, x4 = 16 splits into 1/17 and 16/17; an infinite x4 gives 0 and 1.
    return {1.0f / (1.0f + x4), 1.0f / (1.0f + 1.0f / x4)};
}

}  // namespace karvel::effects
