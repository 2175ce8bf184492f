#pragma once
// One state-variable stage of the rotary speaker's crossover: damping k = 2 (Q 0.5), so the
// low and high outputs of a stage add up to an allpass of the input, and two stages at the
// same cutoff split a band without a phase mismatch.
#include <cmath>
#include <limits>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"

namespace karvel::effects {

struct CrossoverStage {
    float s1 = 0.0f;
    float s2 = 0.0f;
    // The coefficients are cached against the cutoff and rate they came from.
    float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
    float cached_rate = std::numeric_limits<float>::quiet_NaN();
    float g = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    struct Split {
        float low;
        float band;
        float high;
    };

    // The coefficients for this cutoff and rate (recomputed only when either changed).
    void prepare(float cutoff, float rate) noexcept {
        if (cutoff != cached_cutoff || rate != cached_rate) {
            cached_cutoff = cutoff;
            cached_rate = rate;
            g = static_cast<float>(std::tan(3.141592653589793 * static_cast<double>(cutoff) / rate));
            a1 = 1.0f / (1.0f + g * (g + 2.0f));
            a2 = g * a1;
            a3 = g * a2;
        }
    }

    Split tick(float x, float cutoff, float rate) noexcept {
        prepare(cutoff, rate);
        sanitize_pair(s1, s2);
        const float t = x - s2;
        const float band = a1 * s1 + a2 * t;
        const float low = s2 + a2 * s1 + a3 * t;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        flush_tiny_pair(s1, s2);
        return {low, band, x - 2.0f * band - low};
    }

    void clear() noexcept {
        s1 = 0.0f;
        s2 = 0.0f;
    }
};

}  // namespace karvel::effects
