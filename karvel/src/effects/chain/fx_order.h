#pragma once
// The processing order from the eight order-slot values: a slot value v in 1..8 names kind
// v - 1; invalid values and repeats are skipped and the missing kinds follow in ascending
// order, so the result is always a permutation of all eight kinds.
#include <array>
#include <cstdint>
#include <span>

#include "karvel/src/effects/effect_kind.h"

namespace karvel::effects {

using FxOrder = std::array<EffectKind, k_effect_count>;

inline constexpr FxOrder k_identity_fx_order = k_all_effect_kinds;

FxOrder fx_order_from_slots(std::span<const std::int32_t> slot_values);

}  // namespace karvel::effects
