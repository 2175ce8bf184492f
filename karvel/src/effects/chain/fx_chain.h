#pragma once
// The effects chain: all eight effects built up front, run once per stereo sample in the
// order the slot parameters give. Each effect fades in and out over 10 ms when switched and
// its input ramps up over 10 ms whenever it starts from a fresh state.
//
// Per block (audio thread): reset (on request), update_order, latency.
// Per sample: process, with the sample's settings after modulation.
//
// Every effect unit is held by value and has the same shape:
//   prepare(sample_rate, max_block)  builds its buffers; the only call that allocates
//   reset()                          back to its initial condition; runs on the audio thread
//                                    whenever the effect starts, so it must be cheap
//   process(StereoSample, const FxSettings&) -> StereoSample
//                                    one sample, already blended by the effect's own Mix
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/chain/fx_order.h"
#include "karvel/src/effects/chain/rotary_feed.h"
#include "karvel/src/effects/chain/sample_rate.h"
#include "karvel/src/effects/chorus/chorus.h"
#include "karvel/src/effects/delay/delay.h"
#include "karvel/src/effects/distortion/distortion.h"
#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/effects/eq/eq_effect.h"
#include "karvel/src/effects/filter/filter.h"
#include "karvel/src/effects/flanger/flanger.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/reverb/reverb_effect.h"
#include "karvel/src/effects/rotary/rotary_effect.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::params::fx {
class FxParams;
}

namespace karvel::effects {

// What the chain reads of the parameters once per block.
struct FxBlockInputs {
    std::array<std::int32_t, k_effect_count> slots{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<bool, k_effect_count> on{};  // indexed by EffectKind
    float reverb_predelay_s = 0.0f;
};

struct RotorPhases {
    double horn = 0.0;
    double drum = 0.0;
};

class FxChain {
public:
    // Latency the distortion's oversampling filters add while it is switched on.
    static constexpr std::uint32_t k_distortion_latency = 31;

    FxChain() : FxChain(44100.0f) {}
    // The reverb and rotary (the units with long rings and tables) are built straight at the
    // chain's rate.
    explicit FxChain(float sample_rate, std::size_t max_block = 0)
        : reverb_(sanitize_fx_sample_rate(sample_rate)), rotary_(sanitize_fx_sample_rate(sample_rate)) {
        sample_rate_ = sanitize_fx_sample_rate(sample_rate);
        start(max_block);
    }

    // Rebuilds every effect for the rate (sanitised first) and returns the chain's own state
    // to its initial values. The only place that allocates.
    void prepare(float sample_rate, std::size_t max_block);

    // Every effect back to its initial condition, nothing active. Keeps the switches, the
    // order and the pending switch-on flags.
    void reset() noexcept;
    void reset_effect(EffectKind kind) noexcept;

    // Block start: order, switches, reverb pre-delay.
    void update_order(const FxBlockInputs& inputs) noexcept;
    // The same from the parameters; also publishes the rotor phases the previous block ended
    // with into the parameters' RotaryFeed.
    void update_order(const params::fx::FxParams& params) noexcept;

    // Raises just_on for switches that went from off to on, then adopts the new switches
    // and order.
    void detect_switch_on(const std::array<bool, k_effect_count>& on, const FxOrder& order) noexcept;

    std::uint32_t latency() const noexcept {
        return on_[index_of(EffectKind::Distortion)] ? k_distortion_latency : 0;
    }

    StereoSample process(StereoSample in, const FxSettings& settings) noexcept;

    // One effect's own output (already blended by its Mix), without the chain's cross-fade.
    StereoSample process_effect(EffectKind kind, StereoSample in, const FxSettings& settings) noexcept;

    // Phases the rotors have reached, for the editor's feed.
    RotorPhases rotor_phases() const noexcept { return {rotary_.horn_phase(), rotary_.drum_phase()}; }

    float sample_rate() const noexcept { return sample_rate_; }
    const FxOrder& order() const noexcept { return order_; }
    bool on(EffectKind k) const noexcept { return on_[index_of(k)]; }
    bool active(EffectKind k) const noexcept { return active_[index_of(k)]; }
    bool just_on(EffectKind k) const noexcept { return just_on_[index_of(k)]; }
    float crossfade(EffectKind k) const noexcept { return crossfade_[index_of(k)]; }
    float input_ramp(EffectKind k) const noexcept { return input_ramp_[index_of(k)]; }

    Filter& filter() noexcept { return filter_; }
    Distortion& distortion() noexcept { return distortion_; }
    ChorusEffect& chorus() noexcept { return chorus_; }
    FlangerEffect& flanger() noexcept { return flanger_; }
    DelayEffect& delay() noexcept { return delay_; }
    ReverbEffect& reverb() noexcept { return reverb_; }
    EqEffect& eq() noexcept { return eq_; }
    RotaryEffect& rotary() noexcept { return rotary_; }

private:
    // Fresh units other than the reverb and rotary, and the chain's own state, at sample_rate_.
    void start(std::size_t max_block);

    ChorusEffect chorus_;
    FlangerEffect flanger_;
    DelayEffect delay_;
    ReverbEffect reverb_;
    RotaryEffect rotary_;
    EqEffect eq_;
    Distortion distortion_;
    Filter filter_;

    std::array<bool, k_effect_count> on_{};
    FxOrder order_ = k_identity_fx_order;
    std::array<bool, k_effect_count> active_{};
    std::array<bool, k_effect_count> just_on_{};
    std::array<float, k_effect_count> crossfade_{};
    std::array<float, k_effect_count> input_ramp_{};
    float sample_rate_ = 44100.0f;
    float fade_step_ = 1.0f / 441.0f;  // 10 ms at the chain's rate
};

// What update_order reads of the parameters.
FxBlockInputs fx_block_inputs(const params::fx::FxParams& params) noexcept;

// The names the engine's per-block and per-sample steps use.
inline std::uint32_t fx_latency(const FxChain& chain) noexcept { return chain.latency(); }
inline StereoSample fx_chain_process(FxChain& chain, StereoSample in, const FxSettings& settings) noexcept {
    return chain.process(in, settings);
}

}  // namespace karvel::effects
