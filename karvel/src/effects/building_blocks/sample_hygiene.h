#pragma once
// The three rules every recirculating effect state passes once per sample. They keep NaN,
// infinities and denormals from living on in feedback paths; each effect names the rule it
// applies to each of its states.
#include <cfloat>
#include <cmath>

#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

// Keeps x only when it is a normal finite float; zero, subnormals, infinities and NaN give 0.
inline float flush_to_zero(float x) {
    const float a = std::fabs(x);
    return (a >= FLT_MIN && a <= FLT_MAX) ? x : 0.0f;
}

// A pair of states that live together: when either is not finite, both restart at 0.
inline void sanitize_pair(float& a, float& b) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        a = 0.0f;
        b = 0.0f;
    }
}

// A decaying pair: when both have faded below 1e-24, both become exactly 0.
inline void flush_tiny_pair(float& a, float& b) {
    if (std::fabs(a) < 1e-24f && std::fabs(b) < 1e-24f) {
        a = 0.0f;
        b = 0.0f;
    }
}

// The dry/wet blend most effects end with; mix is used as given.
inline float mix_dry_wet(float dry, float wet, float mix) { return dry + (wet - dry) * mix; }

// The same tail for a stereo pair, where a non-finite mix counts as 0 (the dry signal): NaN
// or inf there would otherwise reach the output as NaN.
inline StereoSample mix_dry_wet_finite(StereoSample dry, StereoSample wet, float mix) {
    const float m = std::isfinite(mix) ? mix : 0.0f;
    return {mix_dry_wet(dry.left, wet.left, m), mix_dry_wet(dry.right, wet.right, m)};
}

}  // namespace karvel::effects
