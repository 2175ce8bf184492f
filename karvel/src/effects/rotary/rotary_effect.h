#pragma once
// The rotary speaker: the mono sum is split by a three-way crossover into a static bass band,
// a drum band and a horn band. Drum and horn turn at their own speeds, ramping between Stop,
// Slow and Fast with separate acceleration, deceleration and brake times; two microphones
// hear each rotor through Doppler delay reads, inverse-distance levels and direction-
// dependent level and brightness, and the horn also off a wall behind the cabinet.
//
// Rotor phases and speeds run in double precision and survive resets, so a spinning rotor
// keeps spinning (and the rack display keeps moving) when the effect is reset.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/svf.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/rotary/rotary_crossover.h"
#include "karvel/src/effects/rotary/rotary_ring.h"
#include "karvel/src/effects/rotary/rotary_rotor.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

// Speed choice indexes (Stop, Slow, Fast).
inline constexpr std::size_t k_rotary_speed_count = 3;

// A speed byte as a table index: anything past Fast means Fast.
constexpr std::size_t rotary_speed_index(std::uint8_t speed) {
    return speed < k_rotary_speed_count ? speed : k_rotary_speed_count - 1;
}

// Ring length for the rotors at the internal rate: a power of two holding 6 m of sound plus
// room for the interpolation taps.
std::size_t rotary_ring_length(double rate);

// The rate the effect runs at: never below 8000 Hz.
float rotary_internal_rate(float sample_rate);

struct RotaryEffect {
    // Written together, so their write positions stay equal.
    RotorRing horn_ring;
    RotorRing drum_ring;
    RotorRing bass_ring;
    RotaryDirectionTables tables;
    RotorMotion horn;
    RotorMotion drum;
    RotorStates horn_states{};
    RotorStates drum_states{};
    CrossoverStage stage1;
    CrossoverStage stage2;
    CrossoverStage stage3;
    Svf horn_lowpass;
    float rate = 48000.0f;  // internal rate
    struct PeakFilter {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    } horn_peak;

    static constexpr float k_horn_radius = 0.15f;
    static constexpr float k_drum_radius = 0.05f;
    static constexpr float k_horn_wall_gain = 0.5f;

    explicit RotaryEffect(float sample_rate = 48000.0f) { prepare(sample_rate); }

    // Builds rings, tables, ramp coefficients and filters for the rate (allocates), with the
    // rotors at rest at phase 0, as a newly built effect.
    void prepare(float sample_rate, std::size_t max_block = 0);

    // Clears the crossover, filters, rings and one-pole states; the rotors keep turning.
    void reset() noexcept;

    // One stereo sample, already mixed with the dry input by rotary_mix.
    StereoSample process(StereoSample in, const FxSettings& settings) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    double horn_phase() const noexcept { return horn.phase; }
    double drum_phase() const noexcept { return drum.phase; }

private:
    // Up to k_max_run samples with one settings record.
    void process_run(float* left, float* right, std::size_t n, const FxSettings& settings) noexcept;
    // The microphones' places and the balance gains for these settings; returns the distance.
    float follow_geometry(const FxSettings& settings) noexcept;
    // Both rotors n samples on toward the speed setting (RotorMotion::advance), with each
    // sample's rotor angles.
    void advance_rotors(std::size_t n, std::size_t speed, bool braking, float* horn_angle, float* drum_angle) noexcept;
    // The crossover and the horn's voicing: the mono input into horn, drum and bass bands.
    void split_bands(const float* left, const float* right, std::size_t n, float* horn_band, float* drum_band,
                     float* bass_band) noexcept;
    // The rotors heard from the microphones (the bands written to their rings from `first`),
    // mixed into the dry signal.
    void pick_up(float* left, float* right, std::size_t n, std::uint32_t first, std::uint32_t mask, const float* horn_angle,
                 const float* drum_angle, float distance, float mix) noexcept;

    // Microphone geometry, cached against the settings it came from.
    float cached_distance_ = -1.0f;
    float cached_spread_ = -1.0f;
    MicPair mics_{};
    // Balance gains, cached against the balance.
    float cached_balance_ = 2.0f;
    float horn_gain_ = 1.0f;
    float drum_gain_ = 1.0f;
};

}  // namespace karvel::effects
