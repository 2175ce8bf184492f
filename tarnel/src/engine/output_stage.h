#pragma once
// The last step of every output sample: gain and expression, then a hard safety limit.
#include <cmath>

namespace tarnel::engine {

inline constexpr float k_output_limit = 4.0f;

// Non-finite becomes silence; anything else is held to -4..4.
inline float output_sample(float fx_out, float gain_factor, float expression) {
    const float v = fx_out * gain_factor * expression;
    if (!std::isfinite(v)) return 0.0f;
    return v > k_output_limit ? k_output_limit : (v < -k_output_limit ? -k_output_limit : v);
}

}  // namespace tarnel::engine
