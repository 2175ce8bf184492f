#pragma once
// The effects chain: all eight effects built up front, run once per stereo sample in the
// order the slot parameters give. Each effect fades in and out over 10 ms when switched and
// its input ramps up over 10 ms whenever it starts from a fresh state. An order change moves
// the running effects whose place changes as a switch would: they fade out where they were,
// and once they are silent the new order takes over and they fade in at their new places.
// An effect whose Mix rises from 0 restarts with its output fading in over its own (dry)
// input, so the dry signal never drops out.
//
// Per block (audio thread): reset (on request), update_order, latency, then process_block
// over the block (or over pieces of it) with the settings of each sample after modulation, or
// one record when they hold still. Each effect runs over the whole piece before the next one
// starts: effects share nothing but the signal, so the result is the per-sample one.
//
// The effect units are held by value, one per kind, as fx_units.h declares them; every step
// here treats them alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "karvel/src/effects/chain/fx_order.h"
#include "karvel/src/effects/chain/fx_units.h"
#include "karvel/src/effects/chain/rotary_feed.h"
#include "karvel/src/effects/chain/sample_rate.h"
#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/effects/fx_settings.h"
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

// What the effects switched on in `on` (indexed by EffectKind) add up to.
inline std::uint32_t fx_switch_latency(const std::array<bool, k_effect_count>& on) noexcept {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((on[I] ? k_fx_unit_latency<std::tuple_element_t<I, FxUnits>> : 0u) + ... + 0u);
    }
    (std::make_index_sequence<k_effect_count>{});
}

struct RotorPhases {
    double horn = 0.0;
    double drum = 0.0;
};

class FxChain {
public:
    FxChain() : FxChain(44100.0f) {}
    explicit FxChain(float sample_rate, std::size_t max_block = 0)
        : units_(make_fx_units(sanitize_fx_sample_rate(sample_rate), max_block)),
          sample_rate_(sanitize_fx_sample_rate(sample_rate)) {
        start();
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
    // Only the rotor phases into the RotaryFeed: a block whose parameters nobody wrote needs
    // no more of update_order.
    void publish_rotor_phases(const params::fx::FxParams& params) const noexcept;

    // Raises just_on for switches that went from off to on, then adopts the new switches
    // and asks for the order (taken at once unless running effects change places).
    void detect_switch_on(const std::array<bool, k_effect_count>& on, const FxOrder& order) noexcept;

    // What the switched-on effects add up to.
    std::uint32_t latency() const noexcept { return fx_switch_latency(on_); }

    // One stereo sample; the same as process_block over one sample.
    StereoSample process(StereoSample in, const FxSettings& settings) noexcept;

    // n stereo samples in place. `settings` holds one record for the whole piece or one per
    // sample (an empty span leaves the samples and the chain untouched). A caller that knows
    // every record's Mix fields are those of the first says `mixes_held`: the Mix tests then
    // read the first record alone.
    void process_block(float* left, float* right, std::size_t n, std::span<const FxSettings> settings,
                       bool mixes_held = false) noexcept;

    // Nothing switched on and nothing still fading out: processing would hand back the input
    // unchanged and change no state, so the caller may skip the chain and its settings.
    bool idle() const noexcept {
        for (std::size_t k = 0; k < k_effect_count; ++k)
            if (on_[k] || active_[k]) return false;
        return true;
    }

    // One effect's own output (already blended by its Mix), without the chain's cross-fade.
    StereoSample process_effect(EffectKind kind, StereoSample in, const FxSettings& settings) noexcept;

    // Phases the rotors have reached, for the editor's feed.
    RotorPhases rotor_phases() const noexcept { return {rotary().horn_phase(), rotary().drum_phase()}; }

    float sample_rate() const noexcept { return sample_rate_; }
    const FxOrder& order() const noexcept { return order_; }
    bool on(EffectKind k) const noexcept { return on_[index_of(k)]; }
    bool active(EffectKind k) const noexcept { return active_[index_of(k)]; }
    bool just_on(EffectKind k) const noexcept { return just_on_[index_of(k)]; }
    // An order change waits for these running effects to fade out of their old places.
    bool order_pending() const noexcept { return order_pending_; }
    bool held_for_order(EffectKind k) const noexcept { return held_[index_of(k)]; }
    float crossfade(EffectKind k) const noexcept { return crossfade_[index_of(k)]; }
    float input_ramp(EffectKind k) const noexcept { return input_ramp_[index_of(k)]; }

    template <EffectKind K>
    FxUnit<K>& unit() noexcept {
        return std::get<index_of(K)>(units_);
    }
    template <EffectKind K>
    const FxUnit<K>& unit() const noexcept {
        return std::get<index_of(K)>(units_);
    }
    Filter& filter() noexcept { return unit<EffectKind::Filter>(); }
    Distortion& distortion() noexcept { return unit<EffectKind::Distortion>(); }
    ChorusEffect& chorus() noexcept { return unit<EffectKind::Chorus>(); }
    FlangerEffect& flanger() noexcept { return unit<EffectKind::Flanger>(); }
    DelayEffect& delay() noexcept { return unit<EffectKind::Delay>(); }
    ReverbEffect& reverb() noexcept { return unit<EffectKind::Reverb>(); }
    EqEffect& eq() noexcept { return unit<EffectKind::Eq>(); }
    RotaryEffect& rotary() noexcept { return unit<EffectKind::Rotary>(); }
    const RotaryEffect& rotary() const noexcept { return unit<EffectKind::Rotary>(); }

private:
    // The chain's own state back to its initial values at sample_rate_.
    void start() noexcept;

    // A new order: running effects that change places are held (faded out) until silent.
    void request_order(const FxOrder& order) noexcept;
    // Holds every running effect that cannot keep its place relative to the others.
    void hold_moved_effects() noexcept;
    // Takes the pending order once every held effect has faded out; held effects that are
    // switched on then start again as if just switched on.
    void adopt_pending_order() noexcept;

    // One effect over a piece of the block: switching, input ramp and cross-fade around `unit`.
    // `mix_records`: how many records the Mix test of the steady case reads (1 when the Mix
    // fields hold still).
    template <typename Unit>
    void run_effect(EffectKind kind, Unit& unit, float* left, float* right, std::size_t n, const FxSettings* settings,
                    std::size_t stride, std::size_t mix_records) noexcept;

    FxUnits units_;

    std::array<bool, k_effect_count> on_{};
    FxOrder order_ = k_identity_fx_order;
    std::array<bool, k_effect_count> active_{};
    std::array<bool, k_effect_count> just_on_{};
    std::array<float, k_effect_count> crossfade_{};
    std::array<float, k_effect_count> input_ramp_{};
    std::array<bool, k_effect_count> mix_dropped_{};  // its Mix test failed since it last started
    std::array<bool, k_effect_count> held_{};         // fading out for an order change
    FxOrder pending_order_ = k_identity_fx_order;
    bool order_pending_ = false;
    float sample_rate_ = 44100.0f;
    float fade_step_ = 1.0f / 441.0f;  // 10 ms at the chain's rate
};

// What update_order reads of the parameters.
FxBlockInputs fx_block_inputs(const params::fx::FxParams& params) noexcept;
// The latency the chain reports once its next update_order has read the parameters.
std::uint32_t fx_params_latency(const params::fx::FxParams& params) noexcept;

// The names the engine's per-block and per-sample steps use.
inline std::uint32_t fx_latency(const FxChain& chain) noexcept { return chain.latency(); }
inline StereoSample fx_chain_process(FxChain& chain, StereoSample in, const FxSettings& settings) noexcept {
    return chain.process(in, settings);
}

}  // namespace karvel::effects
