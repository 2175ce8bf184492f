/*
 * Evaluates the comb's steady-state response at one frequency in complex doubles: the phase turn
 * per sample, the damping gain g inside the loop, the delayed term zd, then the dry/wet sum as a
 * level.
 */
#include "karvel/src/effects/flanger/comb_response.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

float flanger_comb_db(float feedback, float mix, float damp_hz, float freq_hz, float delay_samples, float sample_rate) {
    using C = std::complex<double>;
    const double w = 2.0 * std::numbers::pi * freq_hz / sample_rate;
    C g = 1.0;
    if (damp_hz < 20000.0f) {  // NaN counts as off
        const double a = one_pole_coeff(damp_hz, sample_rate);
        g = a / (1.0 - (1.0 - a) * std::polar(1.0, -w));
    }
    const C zd = std::polar(1.0, -w * static_cast<double>(delay_samples));
    const double m = mix;
    const C h = (1.0 - m) + m * zd / (1.0 - static_cast<double>(feedback) * g * zd);
    // The floor of 0.001 is 20 * log10(0.001) = -60 dB and keeps a full cancellation away from
    // log10(0).
    return static_cast<float>(20.0 * std::log10(num::max_ignore_nan(std::abs(h), 0.001)));
}

}  // namespace karvel::effects
