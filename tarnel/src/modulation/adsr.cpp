/*
 * Moves a linear envelope by adding or subtracting one step per sample, worked out from the
 * settings passed in. Level and stage are the whole state, so settings may change between calls. A
 * stage that reaches its target hands over, and a release is applied before the step, so the first
 * released sample already takes a release step. Single samples and skips share the same step and
 * stage functions, which keeps their results equal.
 */
#include "tarnel/src/modulation/adsr.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace tarnel::modulation {

namespace num = karvel::num;

namespace {
constexpr float k_min_time_s = 0.0001f;

float sample_period(float sample_rate) {
    return 1.0f / ((sample_rate >= 1.0f && std::isfinite(sample_rate)) ? sample_rate : 1.0f);
}

// What one sample adds to (attack) or takes from (decay, release) the level in a moving stage.
float adsr_attack_step(float period, float attack_s) { return period / num::max_ignore_nan(attack_s, k_min_time_s); }
// Scaled by the distance from 1 to the sustain, so the fall from 1 lasts the decay time: 0.1 s to
// a sustain of 0.5 at 1000 Hz gives 0.001 * 0.5 / 0.1 = 0.005, about 100 samples.
float adsr_decay_step(float period, float sustain, float decay_s) {
    return period * (1.0f - sustain) / num::max_ignore_nan(decay_s, k_min_time_s);
}
float adsr_release_step(float period, float release_s) { return period / num::max_ignore_nan(release_s, k_min_time_s); }

// One sample of each moving stage, by its step; a stage that reaches its target hands over.
void adsr_attack(Adsr& e, float step) {
    e.level += step;
    if (e.level >= 1.0f) {
        e.level = 1.0f;
        e.stage = AdsrStage::Decay;
    }
}
void adsr_decay(Adsr& e, float step, float sustain) {
    // A step this small can round away in the subtraction and leave the level stuck above the
    // sustain. A sustain of 1 gives a step of 0 and also lands here.
    if (step <= e.level * k_adsr_decay_snap)
        e.level = sustain;
    else
        e.level -= step;
    if (e.level <= sustain) {
        e.level = sustain;
        e.stage = AdsrStage::Sustain;
    }
}
void adsr_release(Adsr& e, float step) {
    e.level -= step;
    // Written as a negation so that a NaN level also ends in Idle.
    if (!(e.level > 0.0f)) {
        e.level = 0.0f;
        e.stage = AdsrStage::Idle;
    }
}

void adsr_enter_release(Adsr& e, bool released) {
    // Idle is left out, so a finished envelope does not fall again while the note stays released.
    if (released && (e.stage == AdsrStage::Attack || e.stage == AdsrStage::Decay || e.stage == AdsrStage::Sustain))
        e.stage = AdsrStage::Release;
}
}  // namespace

AdsrSteps adsr_steps(float attack_s, float decay_s, float sustain, float release_s, float sample_rate) {
    const float period = sample_period(sample_rate);
    // The decay step needs the clamped value: a sustain above 1 would make it negative.
    const float s = num::clamp_ignore_nan(sustain, 0.0f, 1.0f);
    return {s, adsr_attack_step(period, attack_s), adsr_decay_step(period, s, decay_s),
            adsr_release_step(period, release_s)};
}

void Adsr::next_stage(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate) {
    // The sample period, computed only in the stages that move (held sustain is the common case).
    const auto period = [sample_rate] { return sample_period(sample_rate); };
    const float s = num::clamp_ignore_nan(sustain, 0.0f, 1.0f);
    adsr_enter_release(*this, released);
    switch (stage) {
        case AdsrStage::Attack: adsr_attack(*this, adsr_attack_step(period(), attack_s)); break;
        case AdsrStage::Decay: adsr_decay(*this, adsr_decay_step(period(), s, decay_s), s); break;
        case AdsrStage::Sustain: level = s; break;
        case AdsrStage::Release: adsr_release(*this, adsr_release_step(period(), release_s)); break;
        case AdsrStage::Idle:
        default: level = 0.0f; break;
    }
}

void Adsr::skip(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate,
                std::uint32_t samples) {
    // Each moving stage repeats next()'s arithmetic with its step worked out once (the same
    // value next() works out on every call).
    const float s = num::clamp_ignore_nan(sustain, 0.0f, 1.0f);
    // Zero calls of next() would not act on the release, so the stage must stay as it is.
    if (samples == 0) return;
    adsr_enter_release(*this, released);
    // A pass ends when the samples run out or the stage changes; what remains is spent in the
    // following stage.
    while (samples > 0) {
        switch (stage) {
            case AdsrStage::Attack: {
                const float step = adsr_attack_step(sample_period(sample_rate), attack_s);
                for (; samples > 0 && stage == AdsrStage::Attack; --samples) adsr_attack(*this, step);
                break;
            }
            case AdsrStage::Decay: {
                const float step = adsr_decay_step(sample_period(sample_rate), s, decay_s);
                for (; samples > 0 && stage == AdsrStage::Decay; --samples) adsr_decay(*this, step, s);
                break;
            }
            case AdsrStage::Sustain: level = s; return;
            case AdsrStage::Release: {
                const float step = adsr_release_step(sample_period(sample_rate), release_s);
                for (; samples > 0 && stage == AdsrStage::Release; --samples) adsr_release(*this, step);
                break;
            }
            case AdsrStage::Idle:
            default: level = 0.0f; return;
        }
    }
}

}  // namespace tarnel::modulation
