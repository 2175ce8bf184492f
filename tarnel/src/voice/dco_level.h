#pragma once
// The pitch envelope's level scale 0..123 in semitones: eighth steps up to 8 semitones at
// level 64, whole-tone steps up to 98 at level 109, and 99.077 above.
#include "karvel/src/util/numeric.h"

namespace tarnel::voice {

inline float dco_level_semitones(float level) {
    const float c = karvel::num::clamp_ignore_nan(level, 0.0f, 123.0f);
    if (c <= 64.0f) return c / 8.0f;
    if (c <= 109.0f) return (c - 64.0f) * 2.0f + 8.0f;
    return 99.077f;
}

}  // namespace tarnel::voice
