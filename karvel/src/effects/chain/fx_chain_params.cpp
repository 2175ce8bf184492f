/*
 * Gathers the chain's per-block parameters into one plain record, which both the latency query and
 * the order update read, so the two take the switches from the same place.
 */
#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/params/fx/fx_params.h"

namespace karvel::effects {

FxBlockInputs fx_block_inputs(const params::fx::FxParams& params) noexcept {
    FxBlockInputs in;
    for (std::size_t i = 0; i < k_effect_count; ++i) {
        // Here i is a place in the chain, on the next line an effect kind. Slot values go in
        // unchecked because fx_order_from_slots skips invalid ones and repeats.
        in.slots[i] = params.slots[i].kind.value();
        in.on[i] = params.on_switch(static_cast<EffectKind>(i)).value();
    }
    in.reverb_predelay_s = params.reverb.pre.value();
    return in;
}

std::uint32_t fx_params_latency(const params::fx::FxParams& params) noexcept {
    return fx_switch_latency(fx_block_inputs(params).on);
}

void FxChain::update_order(const params::fx::FxParams& params) noexcept {
    update_order(fx_block_inputs(params));
    publish_rotor_phases(params);
}

void FxChain::publish_rotor_phases(const params::fx::FxParams& params) const noexcept {
    const RotorPhases phases = rotor_phases();
    params.rotary_feed.publish(static_cast<float>(phases.horn), static_cast<float>(phases.drum));
}

}  // namespace karvel::effects
