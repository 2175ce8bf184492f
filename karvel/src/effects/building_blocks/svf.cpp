/*
 * Runs the filter one sample at a time: the coefficients are refreshed first, then the two
 * integrator states advance and mode picks the output.
 */
#include "karvel/src/effects/building_blocks/svf.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

float Svf::prepare(float cutoff_hz, float resonance, float sample_rate) noexcept {
    return prepare_with<false>(cutoff_hz, resonance, sample_rate);
}

float Svf::process(float x, float cutoff_hz, float resonance, float sample_rate) noexcept {
    return step(x, prepare(cutoff_hz, resonance, sample_rate));
}

float Svf::step(float x, float k) noexcept {
    sanitize_pair(s1, s2);
    const float e = x - s2;
    const float bp = a1 * s1 + a2 * e;
    const float lp = s2 + a2 * s1 + a3 * e;
    const float hp = x - k * bp - lp;
    // Each state becomes twice its output minus its old value, so bp and lp must be computed
    // before either is overwritten.
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;

    switch (mode) {
        case 1: return hp;
        case 2: return bp;
        // Equals x - k * bp.
        case 3: return lp + hp;
        default: return lp;
    }
}

}  // namespace karvel::effects
