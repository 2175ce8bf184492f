#pragma once
// The rate the effects are built for. Buffer lengths follow from it, so an unusable host
// value (zero, negative, NaN, infinite, absurdly large) must never reach an allocation.
#include <limits>

namespace karvel::effects {

inline constexpr float k_fx_min_sample_rate = 8000.0f;
inline constexpr float k_fx_max_sample_rate = 768000.0f;
inline constexpr float k_fx_fallback_sample_rate = 48000.0f;

// Non-finite or non-positive rates give 48000; others are clamped to 8000..768000.
constexpr float sanitize_fx_sample_rate(float sample_rate) {
    if (!(sample_rate > 0.0f) || sample_rate == std::numeric_limits<float>::infinity()) {
        return k_fx_fallback_sample_rate;
    }
    if (sample_rate < k_fx_min_sample_rate) return k_fx_min_sample_rate;
    if (sample_rate > k_fx_max_sample_rate) return k_fx_max_sample_rate;
    return sample_rate;
}

}  // namespace karvel::effects
