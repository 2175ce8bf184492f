/*
 * Computes one point of the filter's response curve in closed form, without running a filter or
 * keeping any state.
 */
#include "karvel/src/effects/building_blocks/svf_response.h"

#include <cmath>
#include <numbers>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {

float svf_magnitude(std::uint8_t mode, float cutoff_hz, float resonance, float freq_hz, float sample_rate) {
    const double sr = num::max_ignore_nan(sample_rate, 1.0f);
    const double fc = num::clamp_ignore_nan(cutoff_hz, 20.0f, 0.45f * static_cast<float>(sr));
    // The 0.99 limit keeps k near 0.02 or above, so d stays above 0 at cutoff: there r = 1, c = 0
    // and d = k, and low-pass reads at most about 1 / 0.02 = 50.
    const double k = 2.0 * (1.0 - num::clamp_ignore_nan(resonance, 0.0f, 0.99f));
    // Stopping short of half the rate keeps the tangent below its pole at pi / 2.
    const double f = num::clamp_ignore_nan(static_cast<double>(freq_hz), 0.0, 0.4999 * sr);
    const double r = std::tan(std::numbers::pi * f / sr) / std::tan(std::numbers::pi * fc / sr);
    const double c = 1.0 - r * r;
    const double d = std::sqrt(c * c + k * k * r * r);
    switch (mode) {
        case 1: return static_cast<float>(r * r / d);
        case 2: return static_cast<float>(r / d);
        case 3: return static_cast<float>(std::abs(c) / d);
        default: return static_cast<float>(1.0 / d);
    }
}

}  // namespace karvel::effects
