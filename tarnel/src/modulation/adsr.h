#pragma once
// The per-voice ADSR modulation envelopes ("Env 1", "Env 2"): linear segments, 0..1.
#include <cstdint>

#include "karvel/src/util/numeric.h"

namespace tarnel::modulation {

enum class AdsrStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// A decay step not above the level times this lands on the sustain level at once.
inline constexpr float k_adsr_decay_snap = 5.9604645e-8f;  // 2^-24

// What next() works out from its settings in the moving stages: the sustain level (clamped, NaN
// as 0) and what one sample adds to (attack) or takes from (decay, release) the level. Lanes
// that run many envelopes at once take these and repeat next()'s arithmetic.
struct AdsrSteps {
    float sustain;
    float attack;
    float decay;
    float release;
};
AdsrSteps adsr_steps(float attack_s, float decay_s, float sustain, float release_s, float sample_rate);

struct Adsr {
    float level = 0.0f;  // 0..1
    AdsrStage stage = AdsrStage::Idle;

    // Note start: level 0 in the attack stage; a new note always restarts from 0.
    void start() {
        level = 0.0f;
        stage = AdsrStage::Attack;
    }

    // One sample. Times in seconds (below 0.0001 act as 0.0001), sustain 0..1 (NaN as 0). The
    // attack rises 1.0 per attack time, the decay falls (1 - sustain) per decay time, the release
    // falls 1.0 per release time. A sample rate below 1 or not finite acts as 1.
    void next(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate) {
        // A held sustain, the usual stage of a held note, without the call.
        if (stage == AdsrStage::Sustain && !released) {
            level = karvel::num::clamp_ignore_nan(sustain, 0.0f, 1.0f);
            return;
        }
        next_stage(released, attack_s, decay_s, sustain, release_s, sample_rate);
    }

    // `samples` calls of next() with the same arguments, without the per-call overhead: a
    // sustain or idle stage costs nothing, a moving one runs only its additions.
    void skip(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate,
              std::uint32_t samples);

private:
    // next() in every other case.
    void next_stage(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate);
};

}  // namespace tarnel::modulation
