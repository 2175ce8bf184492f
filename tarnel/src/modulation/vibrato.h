#pragma once
// The shared vibrato: one wave for all voices, with a delay that restarts when a note starts
// while no key is held.
#include <cmath>
#include <cstdint>

namespace tarnel::modulation {

// Wave bytes of the "Vibrato Wave" parameter; a value not below 4 plays Triangle.
namespace vibrato_wave {
inline constexpr std::uint8_t triangle = 0;
inline constexpr std::uint8_t saw_down = 1;
inline constexpr std::uint8_t saw_up = 2;
inline constexpr std::uint8_t square = 3;
}  // namespace vibrato_wave

// The square raises the pitch by this much more than the depth curve, and never goes below.
inline constexpr float k_vibrato_square_depth_scale = 1.124f;

// The vibrato's three settings turned into a rate, a depth and a delay for one sample.
struct VibratoSettings {
    float rate_hz;
    float depth_semitones;  // scaled for the square
    float delay_s;
};

// `rate_setting`, `depth_setting` and `delay_setting` are the rounded 0..99 settings;
// `rate_sum` is the previous sample's Vibrato Rate modulation sum (99 setting units per 1.0).
VibratoSettings vibrato_settings(float rate_setting, float depth_setting, float delay_setting, float rate_sum,
                                 std::uint8_t wave);

// Advances the shared phase (in [0, 1)) and the time since the delay restarted, and returns the
// wave value: 0 while the delay runs, then Triangle -1..1, Saw Down 1..-1, Saw Up -1..1 or
// Square 1/0. A sample rate below 1 or not finite acts as 1.
float vibrato_next(float& phase, float& time_s, float rate_hz, float delay_s, std::uint8_t wave, float sample_rate);

// vibrato_next with its divisions done once beforehand: `period` is 1 / rate and `increment`
// rate_hz / rate, for the usable sample rate.
inline float vibrato_step(float& phase, float& time_s, float increment, float period, float delay_s, std::uint8_t wave) {
    time_s += period;
    if (time_s < delay_s) {
        phase = 0.0f;
        return 0.0f;
    }
    const float advanced = phase + increment;
    // The fractional part; inside [0, 1) it is the value itself.
    phase = advanced > 0.0f && advanced < 1.0f ? advanced : advanced - std::floor(advanced);
    const float p = phase;
    switch (wave) {
        case vibrato_wave::saw_down: return 1.0f - 2.0f * p;
        case vibrato_wave::saw_up: return 2.0f * p - 1.0f;
        case vibrato_wave::square: return p < 0.5f ? 1.0f : 0.0f;
        default:
            if (p < 0.25f) return 4.0f * p;
            if (p < 0.75f) return 2.0f - 4.0f * p;
            return 4.0f * p - 4.0f;
    }
}

// The usable sample rate of the vibrato: below 1 or not finite acts as 1.
inline float vibrato_sample_rate(float sample_rate) {
    return (sample_rate >= 1.0f && std::isfinite(sample_rate)) ? sample_rate : 1.0f;
}

// The frequency ratio of a vibrato depth (semitones) at a wave value: 2^(depth * value / 12).
inline float vibrato_factor(float depth_semitones, float value) {
    const float semitones = depth_semitones * value;
    return semitones == 0.0f ? 1.0f : std::exp2(semitones / 12.0f);
}

}  // namespace tarnel::modulation
