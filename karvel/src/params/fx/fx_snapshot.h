#pragma once
// The per-sample settings record from the effect parameters.
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_params.h"

namespace karvel::params::fx {

// Advances every effect smoother by exactly one step (also when its effect is off or its
// value is replaced by a tempo-synced one), writes all 58 fields, then replaces the chorus
// rate, flanger rate and delay time by their synced values where a Sync choice is set.
// Audio thread only; once per sample.
void snapshot_fx_params(effects::FxSettings& out, const FxParams& params, float bpm) noexcept;

}  // namespace karvel::params::fx
