#pragma once
// LFO waveforms shared by the chorus and the flanger. p is in turns.
#include <cmath>
#include <cstdint>
#include <numbers>

namespace karvel::effects {

// Triangle starting at 0 and rising, in phase with sin(2 pi p).
inline float fx_lfo_triangle(float p) {
    const float f = p - std::floor(p);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

// p - floor(p), the phase wrapped into [0, 1): through an integer for the usual phases (floor is
// a library call on the baseline processor), the same value bit for bit.
inline double fx_lfo_wrap(double p) {
    if (p >= 0.0 && p < 0x1p52) return p - static_cast<double>(static_cast<std::int64_t>(p));
    return p - std::floor(p);
}

inline float fx_lfo_sine(float p) { return std::sin(2.0f * std::numbers::pi_v<float> * p); }

}  // namespace karvel::effects
