#pragma once
// One running copy of an 8-step envelope (six per voice). Each stage moves the level linearly
// from where it was to the stage's target in a time set by the stage rate and the distance;
// the envelope holds at the sustain step while the key is down, runs the steps after it once
// the key is released and stops after the end step. A finished amplitude envelope first falls
// to 0 in 1.5 ms when its last level is above 0.
#include <cmath>
#include <cstdint>

#include "karvel/src/util/numeric.h"

#include "tarnel/src/voice/envelope_snapshot.h"
#include "tarnel/src/voice/envelope_time.h"

namespace tarnel::voice {

struct EnvelopeRunner {
    static constexpr float k_cruise_max_level = 123.0f;

    // Full-scale time of `cached_rate` (before the rate multiplier); the power in the rate law
    // runs only when a stage's rate changes.
    std::uint32_t time_cache_valid = 0;
    float cached_rate = 0.0f;
    float cached_time = 0.0f;

    // The last per-sample step and the inputs it was computed from (bit-identical reuse): the
    // divisions run only when one of them changes.
    std::uint8_t step_cache_valid = 0;
    std::uint8_t step_key_kind = 0;
    float step_key_target = 0.0f;
    float step_key_time = 0.0f;
    float step_key_sample_rate = 0.0f;
    float step_key_distance = 0.0f;
    float step_key_direction = 0.0f;
    float cached_step = 0.0f;

    float level = 0.0f;           // current output, 0..123
    float stage_distance = 0.0f;  // |target - level| when the stage began; 0 = not measured yet
    std::uint8_t finished = 0;
    std::uint8_t key_off_handled = 0;
    std::uint8_t holding = 0;       // sustain target reached with the key held
    std::uint8_t fast_release = 0;  // amplitude falling to 0 after its last stage
    std::uint8_t stage = 0;         // 0..7
    // holding, with the key not yet handled as released, no fast release, not finished and the
    // stage distance measured: the cheap hold check in advance() may skip the step.
    std::uint8_t hold_ready = 0;
    // Moving through a stage: the last step moved the level by cruise_step towards cruise_target
    // without reaching it. cruise() repeats that step.
    std::uint8_t cruising = 0;
    float cruise_step = 0.0f;
    float cruise_target = 0.0f;

    // Note start: level 0 at stage 0 with every flag clear. The time cache stays valid.
    void clear();

    // One sample. `released` is the voice's key-off flag; `rate_multiplier` scales the stage
    // times (1 for pitch and timbre, the key-follow multiplier for amplitude). A sample rate
    // below 1 or not finite acts as 1, so the envelope still moves and ends. A kind byte above 2
    // runs as DCA. `level_scale` multiplies every stage level (velocity scaling) without copying
    // the envelope. True when the runner was at rest (as resting() tells) and nothing happened.
    bool advance(const EnvelopeSnapshot& envelope, EnvelopeKind kind, bool released, float sample_rate,
                 float rate_multiplier, float level_scale = 1.0f) {
        // Still holding at the sustain target with the key down: the full step would land on the
        // same level again (its caches are keyed, so skipping it leaves them valid).
        if (hold_ready && !released &&
            stage >= (envelope.sustain_step < k_envelope_stage_count ? envelope.sustain_step : k_envelope_stage_count - 1)) {
            const float l = envelope.stages[stage < k_envelope_stage_count ? stage : k_envelope_stage_count - 1].level;
            if (level == l * level_scale) return true;
        }
        if (finished) return true;
        advance_step(envelope, kind, released, sample_rate, rate_multiplier, level_scale);
        return false;
    }

    // One sample when called with the same arguments as the last advance(): while the level is
    // on its way through a stage, the same step again, exactly as advance() would take it.
    // False (nothing done) when the step would reach the stage's target or the runner is not
    // moving; advance() then takes the sample.
    bool cruise() {
        if (!cruising || std::fabs(cruise_step) >= std::fabs(cruise_target - level)) return false;
        level = karvel::num::clamp_ignore_nan(level + cruise_step, 0.0f, k_cruise_max_level);
        return true;
    }

    // True when advance() with this envelope, scale and released flag would change nothing: the
    // runner has finished, or holds at its sustain target with the key down.
    bool resting(const EnvelopeSnapshot& envelope, bool released, float level_scale = 1.0f) const {
        if (finished) return true;
        if (!hold_ready || released) return false;
        const int sustain =
            envelope.sustain_step < k_envelope_stage_count ? envelope.sustain_step : k_envelope_stage_count - 1;
        if (stage < sustain) return false;
        return level ==
               envelope.stages[stage < k_envelope_stage_count ? stage : k_envelope_stage_count - 1].level * level_scale;
    }

private:
    void advance_step(const EnvelopeSnapshot& envelope, EnvelopeKind kind, bool released, float sample_rate,
                      float rate_multiplier, float level_scale);
    void step(const EnvelopeSnapshot& envelope, EnvelopeKind kind, bool released, float sample_rate, float rate_multiplier,
              float level_scale);
    float full_scale_time(EnvelopeKind kind, float rate);
    static float stage_step(EnvelopeKind kind, float target_level, float direction, float distance, float scaled_time,
                            float sr);
    void end(EnvelopeKind kind, float last_level);
};

}  // namespace tarnel::voice
