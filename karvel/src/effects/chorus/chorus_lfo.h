#pragma once
// LFO waveforms shared by the chorus and the flanger. p is in turns.
#include <cmath>
#include <numbers>

namespace karvel::effects {

// Triangle starting at 0 and rising, in phase with sin(2 pi p).
inline float fx_lfo_triangle(float p) {
    const float f = p - std::floor(p);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

inline float fx_lfo_sine(float p) { return std::sin(2.0f * std::numbers::pi_v<float> * p); }

}  // namespace karvel::effects
