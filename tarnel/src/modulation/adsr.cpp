#include "tarnel/src/modulation/adsr.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace tarnel::modulation {

namespace num = karvel::num;

namespace {
constexpr float k_min_time_s = 0.0001f;
constexpr float k_decay_snap = 5.9604645e-8f;  // 2^-24: a decay step this small relative to the level lands

float sample_period(float sample_rate) {
    return 1.0f / ((sample_rate >= 1.0f && std::isfinite(sample_rate)) ? sample_rate : 1.0f);
}
}  // namespace

void Adsr::next(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate) {
    // The sample period, computed only in the stages that move (held sustain is the common case).
    const auto period = [sample_rate] { return sample_period(sample_rate); };
    const float s = num::clamp_ignore_nan(sustain, 0.0f, 1.0f);

    if (released && (stage == AdsrStage::Attack || stage == AdsrStage::Decay || stage == AdsrStage::Sustain))
        stage = AdsrStage::Release;

    switch (stage) {
        case AdsrStage::Attack:
            level += period() / num::max_ignore_nan(attack_s, k_min_time_s);
            if (level >= 1.0f) {
                level = 1.0f;
                stage = AdsrStage::Decay;
            }
            break;
        case AdsrStage::Decay: {
            const float step = period() * (1.0f - s) / num::max_ignore_nan(decay_s, k_min_time_s);
            if (step <= level * k_decay_snap)
                level = s;
            else
                level -= step;
            if (level <= s) {
                level = s;
                stage = AdsrStage::Sustain;
            }
            break;
        }
        case AdsrStage::Sustain:
            level = s;
            break;
        case AdsrStage::Release:
            level -= period() / num::max_ignore_nan(release_s, k_min_time_s);
            if (!(level > 0.0f)) {
                level = 0.0f;
                stage = AdsrStage::Idle;
            }
            break;
        case AdsrStage::Idle:
        default:
            level = 0.0f;
            break;
    }
}

void Adsr::skip(bool released, float attack_s, float decay_s, float sustain, float release_s, float sample_rate,
                std::uint32_t samples) {
    // Each moving stage repeats next()'s arithmetic with its step worked out once (the same
    // value next() works out on every call).
    const float s = num::clamp_ignore_nan(sustain, 0.0f, 1.0f);
    if (samples == 0) return;
    if (released && (stage == AdsrStage::Attack || stage == AdsrStage::Decay || stage == AdsrStage::Sustain))
        stage = AdsrStage::Release;
    while (samples > 0) {
        switch (stage) {
            case AdsrStage::Attack: {
                const float step = sample_period(sample_rate) / num::max_ignore_nan(attack_s, k_min_time_s);
                while (samples > 0 && stage == AdsrStage::Attack) {
                    --samples;
                    level += step;
                    if (level >= 1.0f) {
                        level = 1.0f;
                        stage = AdsrStage::Decay;
                    }
                }
                break;
            }
            case AdsrStage::Decay: {
                const float step = sample_period(sample_rate) * (1.0f - s) / num::max_ignore_nan(decay_s, k_min_time_s);
                while (samples > 0 && stage == AdsrStage::Decay) {
                    --samples;
                    if (step <= level * k_decay_snap)
                        level = s;
                    else
                        level -= step;
                    if (level <= s) {
                        level = s;
                        stage = AdsrStage::Sustain;
                    }
                }
                break;
            }
            case AdsrStage::Sustain:
                level = s;
                return;
            case AdsrStage::Release: {
                const float step = sample_period(sample_rate) / num::max_ignore_nan(release_s, k_min_time_s);
                while (samples > 0 && stage == AdsrStage::Release) {
                    --samples;
                    level -= step;
                    if (!(level > 0.0f)) {
                        level = 0.0f;
                        stage = AdsrStage::Idle;
                    }
                }
                break;
            }
            case AdsrStage::Idle:
            default:
                level = 0.0f;
                return;
        }
    }
}

}  // namespace tarnel::modulation
