/*
 * Evaluates the distortion's static shaper curve and the combined gain of its tone stage and
 * presence shelf in closed form, from the arguments alone and without a channel's state.
 */
#include "karvel/src/effects/distortion/distortion_display.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "karvel/src/effects/distortion/distortion_channel.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

float shaper_difference(std::uint8_t shape, float drive, float bias, float x) {
    constexpr float half_pi = std::numbers::pi_v<float> * 0.5f;
    float d = num::max_ignore_nan(drive, 1.0f);
    // Fold gets a compressed drive: 1..20 maps linearly onto 1..8, so drive 20 gives 19 * 7 / 19 +
    // 1 = 8.
    if (shape >= 2) d = (d - 1.0f) * 7.0f / 19.0f + 1.0f;
    const float v = x * d + bias;
    switch (shape) {
        case 0: return std::tanh(v) - std::tanh(bias);
        case 1: return num::clamp_ignore_nan(v, -1.0f, 1.0f) - num::clamp_ignore_nan(bias, -1.0f, 1.0f);
        default: return std::sin(v * half_pi) - std::sin(bias * half_pi);
    }
}

float dist_tone_magnitude(float tone, float presence_db, float freq_hz, float sample_rate) {
    const double sr = sample_rate;
    const double w = 2.0 * std::numbers::pi * freq_hz / sr;
    const double r = std::exp(-2.0 * std::numbers::pi * 1000.0 / sr);
    const std::complex<double> lp = (1.0 - r) / (1.0 - r * std::polar(1.0, -w));
    const double t = num::clamp_ignore_nan(double(tone), 0.0, 1.0);
    // Tone 0 leaves the one-pole low-pass alone; tone 1 adds back all it removed, lp + (1 - lp) =
    // 1, which is flat.
    const std::complex<double> tone_stage = lp + t * (1.0 - lp);

    const BiquadCoeffsF c = biquad_from_band({EqBandKind::high_shelf, 3000.0f, presence_db, 0.0f}, sample_rate);
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    const double s = std::sin(w * 0.5);
    // With phi = 4 sin^2(w / 2), both squared magnitudes become quadratics in phi and need no
    // complex arithmetic.
    const double phi = 4.0 * s * s;
    const double numer = (b0 + b1 + b2) * (b0 + b1 + b2) - (b0 * b1 + 4.0 * b0 * b2 + b1 * b2) * phi + b0 * b2 * phi * phi;
    const double den = (1.0 + a1 + a2) * (1.0 + a1 + a2) - (a1 + 4.0 * a2 + a1 * a2) * phi + a2 * phi * phi;
    // The floor keeps the logarithm finite when the numerator reaches zero; it corresponds to -240
    // dB.
    const double shelf_db = 10.0 * std::log10(num::max_ignore_nan(numer / den, 1e-24));
    return static_cast<float>(std::abs(tone_stage) * std::pow(10.0, shelf_db / 20.0));
}

}  // namespace karvel::effects
