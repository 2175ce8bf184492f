#pragma once
// The clock of the animated effect displays (comb, chorus): seconds since the display's state
// was made, kept in double so that hours of animation do not stutter, and the phase of an LFO
// at that time wrapped to one turn before it becomes a float.
#include <chrono>
#include <cmath>

namespace wendral::widgets {

struct AnimationClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point created = Clock::now();

    double seconds(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - created).count();
    }
};

// The phase in turns (0..1) of an LFO at `rate` Hz after `t` seconds, plus an offset in turns.
inline float lfo_turns(double t, double rate, double offset) {
    const double q = t * rate + offset;
    const double w = q - std::floor(q);
    return std::isfinite(w) ? static_cast<float>(w) : 0.0f;
}

// The displays' LFO shapes over one turn: a sine, or a triangle 0 -> 1 -> -1 -> 0.
inline float display_lfo(float turns, bool triangle) {
    if (!triangle) return std::sin(6.2831853f * turns);
    const float u = turns - std::floor(turns);
    if (u < 0.25f) return 4.0f * u;
    if (u < 0.75f) return 2.0f - 4.0f * u;
    return 4.0f * u - 4.0f;
}

}  // namespace wendral::widgets
