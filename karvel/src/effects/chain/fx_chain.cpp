#include "karvel/src/effects/chain/fx_chain.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {

void FxChain::prepare(float sample_rate, std::size_t max_block) {
    sample_rate_ = sanitize_fx_sample_rate(sample_rate);
    // Fresh units, as if newly built: nothing of a previous rate or history survives.
    reverb_ = ReverbEffect(sample_rate_);
    rotary_ = RotaryEffect(sample_rate_);
    start(max_block);
}

void FxChain::start(std::size_t max_block) {
    fade_step_ = 1.0f / (0.01f * sample_rate_);
    chorus_ = ChorusEffect{};
    flanger_ = FlangerEffect{};
    delay_ = DelayEffect{};
    eq_ = EqEffect{};
    distortion_ = Distortion{};
    filter_ = Filter{};
    chorus_.prepare(sample_rate_, max_block);
    flanger_.prepare(sample_rate_, max_block);
    delay_.prepare(sample_rate_, max_block);
    eq_.prepare(sample_rate_, max_block);
    distortion_.prepare(sample_rate_, max_block);
    filter_.prepare(sample_rate_, max_block);

    // An effect that is on when the first block arrives does not count as just switched on.
    on_.fill(true);
    order_ = k_identity_fx_order;
    active_.fill(false);
    just_on_.fill(false);
    crossfade_.fill(0.0f);
    input_ramp_.fill(0.0f);
}

void FxChain::reset() noexcept {
    for (const EffectKind k : k_all_effect_kinds) reset_effect(k);
    active_.fill(false);
    crossfade_.fill(0.0f);
    input_ramp_.fill(0.0f);
}

void FxChain::reset_effect(EffectKind kind) noexcept {
    switch (kind) {
        case EffectKind::Filter: filter_.reset(); break;
        case EffectKind::Distortion: distortion_.reset(); break;
        case EffectKind::Chorus: chorus_.reset(); break;
        case EffectKind::Flanger: flanger_.reset(); break;
        case EffectKind::Delay: delay_.reset(); break;
        case EffectKind::Reverb: reverb_.reset(); break;
        case EffectKind::Eq: eq_.reset(); break;
        case EffectKind::Rotary: rotary_.reset(); break;
    }
}

void FxChain::detect_switch_on(const std::array<bool, k_effect_count>& on, const FxOrder& order) noexcept {
    for (std::size_t k = 0; k < k_effect_count; ++k) {
        just_on_[k] = on[k] ? (just_on_[k] || !on_[k]) : false;
    }
    on_ = on;
    order_ = order;
}

void FxChain::update_order(const FxBlockInputs& inputs) noexcept {
    detect_switch_on(inputs.on, fx_order_from_slots(inputs.slots));
    // A non-finite pre-delay keeps the length in force; the reverb rounds and limits it.
    if (std::isfinite(inputs.reverb_predelay_s)) reverb_.set_predelay(inputs.reverb_predelay_s);
}

StereoSample FxChain::process_effect(EffectKind kind, StereoSample in, const FxSettings& s) noexcept {
    switch (kind) {
        case EffectKind::Filter: return filter_.process(in, s);
        case EffectKind::Distortion: return distortion_.process(in, s);
        case EffectKind::Chorus: return chorus_.process(in, s);
        case EffectKind::Flanger: return flanger_.process(in, s);
        case EffectKind::Delay: return delay_.process(in, s);
        case EffectKind::Reverb: return reverb_.process(in, s);
        case EffectKind::Eq: return eq_.process(in, s);
        case EffectKind::Rotary: return rotary_.process(in, s);
    }
    return in;
}

StereoSample FxChain::process(StereoSample in, const FxSettings& settings) noexcept {
    const FxOrder order = order_;
    const float step = fade_step_;
    StereoSample x = in;
    for (const EffectKind kind : order) {
        const std::size_t k = index_of(kind);
        const bool is_distortion = kind == EffectKind::Distortion;
        // Not wanted: drops out at once. A NaN mix is not <= 0, so that effect keeps running.
        if (!is_distortion && effect_mix(settings, kind) <= 0.0f) {
            active_[k] = false;
            crossfade_[k] = 0.0f;
            continue;
        }

        float target = 1.0f;
        if (!active_[k]) {
            if (!on_[k]) continue;
            reset_effect(kind);
            input_ramp_[k] = 0.0f;
            active_[k] = true;
            crossfade_[k] = (is_distortion || just_on_[k]) ? 0.0f : 1.0f;
            just_on_[k] = false;
        } else {
            just_on_[k] = false;
            target = on_[k] ? 1.0f : 0.0f;
        }

        float& fade = crossfade_[k];
        fade = target > fade ? num::min_ignore_nan(fade + step, target) : num::max_ignore_nan(fade - step, target);
        if (fade == 0.0f) {
            active_[k] = false;
            continue;
        }

        StereoSample fed = x;
        float& ramp = input_ramp_[k];
        if (ramp < 1.0f) {
            const float r = ramp;
            fed.left *= r;
            fed.right *= r;
            ramp = num::min_ignore_nan(r + step, 1.0f);
        }

        const StereoSample wet = process_effect(kind, fed, settings);
        x.left = x.left + (wet.left - x.left) * fade;
        x.right = x.right + (wet.right - x.right) * fade;
    }
    return x;
}

}  // namespace karvel::effects
