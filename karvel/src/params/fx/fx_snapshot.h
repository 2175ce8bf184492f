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

// Whether any effect smoother is still ramping. When none is, every snapshot of the block
// gives the same record (until another thread sets a new value), so one snapshot serves the
// whole block.
bool fx_smoothers_ramping(const FxParams& params) noexcept;

// Steps every effect smoother `samples` times, as that many snapshots would, without building
// a record: for blocks in which no effect runs. Costs nothing for smoothers at rest.
void advance_fx_smoothers(const FxParams& params, std::uint32_t samples) noexcept;

}  // namespace karvel::params::fx
