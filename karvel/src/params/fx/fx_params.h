#pragma once
// The effect section of the parameter tree: every parameter of the eight effects, the eight
// order slots, the eight XY-pad assignments, and the rotor-phase feed the audio thread
// publishes for the effects rack. Built once from a settings record (the defaults) and an
// effect order (the slot defaults); afterwards only the parameter model changes its values.
#include <array>
#include <cstdint>

#include "karvel/src/effects/chain/fx_order.h"
#include "karvel/src/effects/chain/rotary_feed.h"
#include "karvel/src/effects/effect_kind.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_effect_groups.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::fx {

using effects::EffectKind;
using effects::FxSettings;

// Entry n - 1 holds the EffectKind of slot n.
using FxOrderBytes = std::array<std::uint8_t, effects::k_effect_count>;
inline constexpr FxOrderBytes k_identity_order_bytes = {0, 1, 2, 3, 4, 5, 6, 7};

class FxParams {
public:
    // From FxSettings::DEFAULTS and the identity order: every effect off, slot n holding n.
    FxParams() : FxParams(FxSettings::DEFAULTS, k_identity_order_bytes) {}
    FxParams(const FxSettings& defaults, const FxOrderBytes& order);

    static FxParams from_defaults() { return FxParams(); }

    FxParams(FxParams&&) noexcept = default;
    FxParams& operator=(FxParams&&) = delete;

    // Effect groups in table order, then fx_kind_1..8, then fx_x_1, fx_y_1, .. fx_y_8; each
    // effect group folded in with its prefix and title. SynthParams adds "fx_" / "Effects".
    ParamList list_params() const;

    FilterParams filter;
    DistortionParams distortion;
    ChorusParams chorus;
    FlangerParams flanger;
    DelayParams delay;
    ReverbParams reverb;
    EqParams eq;
    RotaryParams rotary;
    std::array<FxSlotParams, effects::k_effect_count> slots;
    std::array<FxPadParams, effects::k_effect_count> pads;  // pad n belongs to EffectKind n - 1
    effects::RotaryFeed rotary_feed;

    // The On switch of an effect.
    const BoolParameter& on_switch(EffectKind kind) const;
    // The Mix of an effect.
    const FloatParameter& mix(EffectKind kind) const;
};

// The processing order as the slot parameters currently give it.
effects::FxOrder fx_slot_values(const FxParams& params);

}  // namespace karvel::params::fx
