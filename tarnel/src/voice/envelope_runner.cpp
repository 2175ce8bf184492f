/*
 * Moves one envelope through its stages in straight lines, one sample per call. advance_step calls
 * step, which first serves a running fast release, then a new key release, and otherwise moves the
 * level toward the current stage's target. With the key down the level stops at the sustain step;
 * after release it runs on to the last stage and ends. A stage_distance of 0 marks a stage that
 * has not started. Time and step size are cached between calls.
 */
#include "tarnel/src/voice/envelope_runner.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/voice/dco_level.h"
#include "tarnel/src/voice/voice_scales.h"

namespace tarnel::voice {

namespace num = karvel::num;

namespace {
constexpr float k_min_distance = 1.1920929e-7f;  // 2^-23
constexpr float k_min_duration_s = 0.0001f;
constexpr float k_fast_release_s = 0.0015f;
constexpr float k_max_level = 123.0f;
constexpr int k_last_stage = k_envelope_stage_count - 1;

// NaN, infinity and rates below 1 become 1, so later divisions never meet a zero or NaN rate.
float usable_sample_rate(float sample_rate) {
    return (sample_rate >= 1.0f && std::isfinite(sample_rate)) ? sample_rate : 1.0f;
}
}  // namespace

// Resets the playing state only; the cached time and step stay, as they are checked against their
// keys before reuse.
void EnvelopeRunner::clear() {
    level = 0.0f;
    stage_distance = 0.0f;
    finished = 0;
    key_off_handled = 0;
    holding = 0;
    fast_release = 0;
    stage = 0;
    hold_ready = 0;
    cruising = 0;
}

float EnvelopeRunner::full_scale_time(EnvelopeKind kind, float rate) {
    // Only the rate is compared, so a runner must keep to one kind: another kind at the same rate
    // would get the stored time.
    if (time_cache_valid == 0 || rate != cached_rate) {
        cached_time = envelope_full_scale_time(kind, rate);
        cached_rate = rate;
        time_cache_valid = 1;
    }
    return cached_time;
}

// An amplitude envelope that ends above 0 ramps down first, which avoids a jump in level;
// otherwise the envelope is finished at once.
void EnvelopeRunner::end(EnvelopeKind kind, float last_level) {
    if (kind == EnvelopeKind::Dca && last_level > 0.0f)
        fast_release = 1;
    else
        finished = 1;
}

float EnvelopeRunner::stage_step(EnvelopeKind kind, float target_level, float direction, float distance, float scaled_time,
                                 float sr) {
    float duration;
    if (kind == EnvelopeKind::Dco) {
        // The duration follows the pitch interval while the level moves linearly.
        const float start_level = target_level - direction * distance;
        // The floor matters above level 109, where the pitch is constant: 110 to 123 spans 0
        // semitones and so takes the shortest duration.
        const float semitones = num::max_ignore_nan(
            std::fabs(dco_level_semitones(target_level) - dco_level_semitones(start_level)), k_min_distance);
        // Level 0 to 64 is 8 semitones, so a scaled time of 1 s gives 8 / 78 = 0.103 s: about 4923
        // samples at 48 kHz, each adding 0.013.
        duration = num::max_ignore_nan(scaled_time * semitones / 78.0f, k_min_duration_s);
    } else {
        duration = num::max_ignore_nan(scaled_time * distance / k_stage_full_scale, k_min_duration_s);
    }

    float step = direction * distance / (duration * sr);
    if (kind != EnvelopeKind::Dco) {
        const float shortest = kind == EnvelopeKind::Dcw ? 0.001f : k_fast_release_s;
        // Limits the slope to full scale in 1 ms for Dcw and 1.5 ms for Dca, or 48 and 72 samples
        // at 48 kHz.
        const float max_step = k_stage_full_scale / (shortest * sr);
        if (std::fabs(step) > max_step) step = direction * max_step;
    }
    return step;
}

void EnvelopeRunner::advance_step(const EnvelopeSnapshot& envelope, EnvelopeKind kind, bool released, float sample_rate,
                                  float rate_multiplier, float level_scale) {
    step(envelope, kind, released, sample_rate, rate_multiplier, level_scale);
    // holding stays set after key release, so the other flags are needed to tell a held sustain
    // from an envelope on its way out.
    hold_ready = holding && !key_off_handled && !fast_release && !finished && stage_distance != 0.0f;
}

void EnvelopeRunner::step(const EnvelopeSnapshot& envelope, EnvelopeKind kind, bool released, float sample_rate,
                          float rate_multiplier, float level_scale) {
    const float sr = usable_sample_rate(sample_rate);
    if (static_cast<std::uint8_t>(kind) > static_cast<std::uint8_t>(EnvelopeKind::Dca)) kind = EnvelopeKind::Dca;
    cruising = 0;

    if (fast_release) {
        level = num::max_ignore_nan(level - k_stage_full_scale / (k_fast_release_s * sr), 0.0f);
        if (level <= 0.0f) finished = 1;
        return;
    }

    const int sustain = std::min<int>(envelope.sustain_step, k_last_stage);
    const int last_step = std::min<int>(envelope.end_step, k_last_stage);
    const int last = std::max(sustain, last_step);

    // Runs once until clear(). With sustain step 3 and end step 5, a release while holding goes to
    // stage 4, but one during stage 1 jumps to stage 5.
    if (released && !key_off_handled) {
        key_off_handled = 1;
        if (holding) {
            if (sustain >= last_step) {
                // Nothing follows the sustain step: the envelope ends where it stands.
                end(kind, level);
                return;
            }
            stage = static_cast<std::uint8_t>(sustain + 1);
        } else {
            // Released before the sustain target was reached: go straight to the last stage.
            stage = static_cast<std::uint8_t>(last);
        }
        stage_distance = 0.0f;
    }

    const EnvelopeStage& target = envelope.stages[std::min<int>(stage, k_last_stage)];
    const float target_level = target.level * level_scale;  // exact when the scale is 1
    // Holding at the sustain target with the key down: the full step below would compute a zero
    // step and land on the same level again, so skip it (the caches are keyed, so they stay valid).
    if (level == target_level && stage_distance != 0.0f && stage >= sustain && !key_off_handled) {
        holding = 1;
        return;
    }
    const float time = full_scale_time(kind, target.rate);
    // Measured once per stage, because the Dco slope depends on the whole interval. The floor
    // keeps it above 0 when the level is already at the target, since 0 would read as not started.
    if (stage_distance == 0.0f) stage_distance = num::max_ignore_nan(std::fabs(target_level - level), k_min_distance);

    const float direction = num::sign_or_zero(target_level - level);
    const float scaled_time = num::max_ignore_nan(rate_multiplier * time, k_min_duration_s);
    // The step depends only on these inputs, which stay the same through most of a stage.
    if (!(step_cache_valid && step_key_target == target_level && step_key_time == scaled_time &&
          step_key_sample_rate == sr && step_key_distance == stage_distance && step_key_direction == direction &&
          step_key_kind == static_cast<std::uint8_t>(kind))) {
        cached_step = stage_step(kind, target_level, direction, stage_distance, scaled_time, sr);
        step_key_target = target_level;
        step_key_time = scaled_time;
        step_key_sample_rate = sr;
        step_key_distance = stage_distance;
        step_key_direction = direction;
        step_key_kind = static_cast<std::uint8_t>(kind);
        step_cache_valid = 1;
    }
    const float step = cached_step;

    if (std::fabs(step) >= std::fabs(target_level - level)) {
        // Landing exactly on the target prevents overshoot and lets the equality test above
        // recognise the hold.
        level = target_level;
        if (stage < sustain || key_off_handled) {
            if (stage >= last) {
                end(kind, target_level);
            } else {
                ++stage;
                stage_distance = 0.0f;
            }
        } else {
            holding = 1;
        }
    } else {
        level = num::clamp_ignore_nan(level + step, 0.0f, k_max_level);
        cruising = 1;
        // Written only here, so cruise_step and cruise_target are current only while cruising is
        // 1.
        cruise_step = step;
        cruise_target = target_level;
    }
}

}  // namespace tarnel::voice
