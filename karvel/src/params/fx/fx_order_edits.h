#pragma once
// Edit lists for the effect order: after a drag in the effects rack, and the defaults a
// preset load puts back (order, the three Sync choices, the reverb pre-delay).
#include <span>
#include <vector>

#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/param_edit.h"

namespace karvel::params::fx {

// Eight edits, one per slot in slot order: order[i] + 1, or 0 past the end of `order`
// (at most eight entries are used).
std::vector<ParamEdit> fx_order_updates(const FxParams& params, std::span<const EffectKind> order);

// Twelve edits: the eight slots at their defaults, Chorus/Flanger/Delay Sync at their default
// choice (0 unless it is 1..12), Reverb Pre-delay at its default.
std::vector<ParamEdit> fx_order_defaults(const FxParams& params);

// The edit that sets a float parameter to a plain value (limited to its range).
ParamEdit float_param_update(const FloatParameter& param, float value);

}  // namespace karvel::params::fx
