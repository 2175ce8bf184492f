#pragma once
// One rotor of the rotary speaker as the two microphones hear it: the rotor's band sits in a
// ring that is read at the current source-to-microphone distance (Doppler), scaled by the
// inverse distance, and coloured by a level and a one-pole brightness that depend on whether
// the rotor faces the microphone. The horn also reaches each microphone by its mirror image
// in a wall behind the cabinet.
#include <array>
#include <cstddef>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/rotary/rotary_ring.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

inline constexpr double k_speed_of_sound = 343.0;  // m/s

// Level and one-pole coefficient by direction: index 0 faces the microphone, 64 faces away.
struct RotaryDirectionTables {
    std::array<float, 65> gain{};
    std::array<float, 65> coefficient{};
    // Row i as gain[i], coefficient[i], gain[i + 1], coefficient[i + 1]: one read per lookup.
    std::array<std::array<float, 4>, 64> rows{};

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
        return {gain[i] + (gain[i + 1] - gain[i]) * f, coefficient[i] + (coefficient[i + 1] - coefficient[i]) * f};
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
    void advance(double target, bool braking, double rate) noexcept {
        double c;
        if (braking) {
            target = 0.0;
            c = brake;
        } else {
            c = (target < 0.0 ? -target : target) > (speed < 0.0 ? -speed : speed) ? acceleration : deceleration;
        }
        speed += (target - speed) * c;
        if (target == 0.0 && (speed < 0.0 ? -speed : speed) < 0.01) speed = 0.0;
        phase += speed / rate;
        // phase -= floor(phase); a step is far below one turn, so one wrap either way suffices.
        if (phase >= 1.0) {
            phase -= 1.0;
        } else if (phase < 0.0) {
            phase += 1.0;
        }
    }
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
StereoSample rotary_rotor(const RotorVoice& rotor, float rate, const RotaryDirectionTables& tables, RotorStates& states,
                          const MicPair& mics, float distance) noexcept;

// One rotor over four consecutive samples as both microphones hear them: lane j of each
// result is sample j, worked out exactly as rotary_rotor does it for one sample. The ring
// already holds the four samples; `first` is the position the first of them was written to.
// Only the first `count` samples advance the one-pole states.
struct RotorLanes {
    lanes::F4 left;
    lanes::F4 right;
};
struct RotorLanesInput {
    const RotorRing* ring;
    std::uint32_t first;
    lanes::F4 cos;  // of each sample's rotor angle
    lanes::F4 sin;
    int count;
};
// The horn: cubic reads and a reflection at the given wall gain.
RotorLanes rotary_horn_lanes(const RotorLanesInput& in, float radius, float wall_gain, float rate,
                             const RotaryDirectionTables& tables, RotorStates& states, const MicPair& mics,
                             float distance) noexcept;
// The drum: linear reads, no reflection.
RotorLanes rotary_drum_lanes(const RotorLanesInput& in, float radius, float rate, const RotaryDirectionTables& tables,
                             RotorStates& states, const MicPair& mics, float distance) noexcept;

// read_linear of four samples' rings at `delay` (lane j: the ring as it stands after the
// write of sample j, which went to position first + j).
lanes::F4 rotary_read_linear_lanes(const RotorRing& ring, std::uint32_t first, lanes::F4 delay) noexcept;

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
