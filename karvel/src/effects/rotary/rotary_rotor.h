#pragma once
// One rotor of the rotary speaker as the two microphones hear it: the rotor's band sits in a
// ring that is read at the current source-to-microphone distance (Doppler), scaled by the
// inverse distance, and coloured by a level and a one-pole brightness that depend on whether
// the rotor faces the microphone. The horn also reaches each microphone by its mirror image
// in a wall behind the cabinet.
#include <array>
#include <cstddef>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

inline constexpr double k_speed_of_sound = 343.0;  // m/s

// Level and one-pole coefficient by direction: index 0 faces the microphone, 64 faces away.
struct RotaryDirectionTables {
    std::array<float, 65> gain{};
    std::array<float, 65> coefficient{};

    void build(double rate);

    struct Entry {
        float gain;
        float coefficient;
    };
    // u is the cosine between the rotor's facing and the direction to the microphone.
    Entry lookup(float u) const noexcept {
        // Comparisons rather than fmin/fmax keep this inline; NaN lands on the back row.
        const float uc = u > -1.0f ? (u < 1.0f ? u : 1.0f) : -1.0f;
        const float p = (1.0f - uc) * 32.0f;  // [0, 64]
        const auto truncated = static_cast<std::size_t>(p);
        const std::size_t i = truncated < 63 ? truncated : 63;
        const float f = p - static_cast<float>(i);
        return {gain[i] + (gain[i + 1] - gain[i]) * f,
                coefficient[i] + (coefficient[i + 1] - coefficient[i]) * f};
    }
};

// Phase (turns, [0, 1)) and speed (Hz) of one rotor, ramping exponentially toward its target.
struct RotorMotion {
    double phase = 0.0;
    double speed = 0.0;
    double acceleration = 0.0;  // per-sample coefficients: 95 % of a step in the ramp time
    double deceleration = 0.0;
    double brake = 0.0;

    // One sample toward `target` Hz; `braking` uses the brake ramp toward 0.
    void advance(double target, bool braking, double rate) noexcept;
};

// c = 1 - 0.05^(1 / (seconds * rate)): covers 95 % of a step in `seconds`.
double rotor_ramp_coefficient(double seconds, double rate);

struct Point {
    float x;
    float y;
};

struct MicPair {
    Point left;
    Point right;
};

// Per microphone a direct and a reflection one-pole state: left direct, left reflection,
// right direct, right reflection.
using RotorStates = std::array<float, 4>;

struct RotorVoice {
    const DelayLine* ring;
    double phase;
    float radius;      // m
    float wall_gain;   // 0: no reflection
    bool cubic_reads;  // otherwise linear
};

// One rotor heard by both microphones; `distance` is the reference distance (the clamped
// microphone distance) that sets unity level.
StereoSample rotary_rotor(const RotorVoice& rotor, float rate, const RotaryDirectionTables& tables,
                          RotorStates& states, const MicPair& mics, float distance) noexcept;

// Linear read at a fractional delay, kept inside the ring: s(F) and s(F + 1) both exist, so
// the second tap never wraps round to the newest sample. NaN reads at 0.
inline float read_linear(const DelayLine& ring, float delay) noexcept {
    const float top = static_cast<float>(ring.length() >= 2 ? ring.length() - 2 : 0);
    const float d = delay > 0.0f ? (delay < top ? delay : top) : 0.0f;
    const auto f = static_cast<std::size_t>(d);
    const float a = ring.tap(f);
    const float b = ring.tap(f + 1);
    return a + (b - a) * (d - static_cast<float>(f));
}

}  // namespace karvel::effects
