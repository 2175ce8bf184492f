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

OnePoleCutCoeffs one_pole_cut_coeffs(float low_cut_hz, float high_cut_hz, float sample_rate) {
    OnePoleCutCoeffs c;
    c.a_lcut = low_cut_hz <= 20.0f ? 0.0f : one_pole_coeff(low_cut_hz, sample_rate);
    c.a_hcut = high_cut_hz >= 20000.0f ? 1.0f : one_pole_coeff(high_cut_hz, sample_rate);
    return c;
}

}  // namespace karvel::effects
