#pragma once
// The per-voice LFOs: a 64-bit phase accumulator (one cycle is the whole 64-bit range), six
// shapes, a sample-and-hold value drawn at every wrap, and a delayed fade-in after note start.
#include <cstdint>

namespace tarnel::modulation {

// Shape bytes of the LFO "Shape" parameter; a value not below 6 plays Sine.
// The terms of the LFO's sine (lfo.cpp): one turn folded onto [0, pi/2] and
// sin(b) = b (s0 + s1 b^2 + ... + s6 b^12) there, in double. The voices' lanes take the same
// terms, so both give the same floats.
namespace lfo_sine_terms {
inline constexpr double k_two_pi_hi = 6.2831853071795862;
inline constexpr double k_two_pi_lo = 2.4492935982947064e-16;
inline constexpr double k_round = 6755399441055744.0;  // 1.5 * 2^52
inline constexpr double k_pi = 3.1415926535897931;
inline constexpr double k_half_pi = 1.5707963267948966;
inline constexpr double k_sine_polynomial[7] = {0.9999999999999496,      -0.16666666666466673,   0.0083333333203583493,
                                                -0.00019841266683130672, 2.7556952912858047e-06, -2.5030268188822791e-08,
                                                1.5411219746648899e-10};
}  // namespace lfo_sine_terms

namespace lfo_shape {
inline constexpr std::uint8_t sine = 0;
inline constexpr std::uint8_t tri = 1;
inline constexpr std::uint8_t saw = 2;
inline constexpr std::uint8_t rsaw = 3;
inline constexpr std::uint8_t square = 4;
inline constexpr std::uint8_t sample_hold = 5;
}  // namespace lfo_shape

struct Lfo {
    std::uint64_t phase = 0;
    float held = 0.0f;               // sample-and-hold output, [-1, 1)
    std::uint32_t random_state = 0;  // xorshift32; carries on across notes

    // Note start: phase 0 and a fresh held value.
    void start() {
        phase = 0;
        draw_held();
    }

    // Draws the next held value from the random state.
    void draw_held();

    // One sample: advances the phase by `increment` and returns the shape's value, faded in
    // after `delay_s` (0 for none) over delay_s / 2, with `time_s` the voice's time since note
    // start before this sample.
    float next(std::uint64_t increment, std::uint8_t shape, float delay_s, float time_s) {
        advance(increment, shape);
        return value(shape, delay_s, time_s);
    }

    // The phase step of next(): a wrap in sample-and-hold draws a new held value.
    void advance(std::uint64_t increment, std::uint8_t shape) {
        const std::uint64_t before = phase;
        phase += increment;
        if (shape == lfo_shape::sample_hold && phase < before) draw_held();
    }

    // The value next() returned after its advance: the shape at the current phase, faded in.
    float value(std::uint8_t shape, float delay_s, float time_s) const;

    // `samples` calls of advance() at once: the same phase and, in sample-and-hold, the same
    // number of draws.
    void skip(std::uint64_t increment, std::uint8_t shape, std::uint32_t samples);
};

// Phase increment of a rate: rate / sample_rate of the 64-bit cycle, computed in double
// precision and saturated (negative or NaN gives 0, 2^64 or more the largest increment).
std::uint64_t lfo_increment(float rate_hz, float sample_rate);

// The rate an LFO runs at: its synced rate when the sync choice is 1..12, else `rate_hz`.
float lfo_rate_hz(float rate_hz, std::uint8_t sync_choice, float tempo_bpm);

}  // namespace tarnel::modulation
