#pragma once
// Reads the eight matrix slots for one sample.
#include <array>

#include "tarnel/src/modulation/mod_matrix.h"

namespace karvel::params::matrix {
struct ModSlotParams;
}

namespace tarnel::modulation {

// [audio] Advances each slot's amount smoother by one sample: call once per sample, before the
// voices run. Out-of-range parameter values read as source 0, destination none and via none.
ModSlots snapshot_mod_slots(const std::array<karvel::params::matrix::ModSlotParams, k_mod_slot_count>& slots);

}  // namespace tarnel::modulation
