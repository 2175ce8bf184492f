#include "karvel/src/effects/building_blocks/svf.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

template <bool modulated>
float Svf::prepare_with(float cutoff_hz, float resonance, float sample_rate) noexcept {
    const float sr = num::max_ignore_nan(sample_rate, 1.0f);
    const float fc = num::clamp_ignore_nan(cutoff_hz, 20.0f, 0.45f * sr);
    // Compared as "not equal" so the NaN caches of a fresh filter always miss.
    const float r = num::clamp_ignore_nan(resonance, 0.0f, 0.99f);
    const float k = 2.0f * (1.0f - r);
    if (!(fc == cached_cutoff) || !(sr == cached_sample_rate)) {
        cached_cutoff = fc;
        cached_sample_rate = sr;
        const float x = std::numbers::pi_v<float> * fc / sr;
        g = modulated ? prewarp_tan(x) : std::tan(x);
        cached_k = std::numeric_limits<float>::quiet_NaN();
    }
    if (!(k == cached_k)) {
        cached_k = k;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    return k;
}

float Svf::prepare(float cutoff_hz, float resonance, float sample_rate) noexcept {
    return prepare_with<false>(cutoff_hz, resonance, sample_rate);
}

float Svf::prepare_modulated(float cutoff_hz, float resonance, float sample_rate) noexcept {
    return prepare_with<true>(cutoff_hz, resonance, sample_rate);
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
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;

    switch (mode) {
        case 1: return hp;
        case 2: return bp;
        case 3: return lp + hp;
        default: return lp;
    }
}

}  // namespace karvel::effects
