/*
 * Builds one plain ModSlots value from the parameter slots, keeping slot order. Only the amount is
 * smoothed; the other five fields are read at their current values.
 */
#include "tarnel/src/modulation/mod_slot_snapshot.h"

#include "karvel/src/params/matrix/mod_slot_params.h"

namespace tarnel::modulation {

// The loop indexes the parameter array with this module's count, so both constants must agree.
static_assert(k_mod_slot_count == karvel::params::matrix::k_mod_slot_count);

ModSlots snapshot_mod_slots(const std::array<karvel::params::matrix::ModSlotParams, k_mod_slot_count>& slots) {
    ModSlots out;
    for (std::size_t i = 0; i < k_mod_slot_count; ++i) {
        const auto& p = slots[i];
        out[i] = make_mod_slot(p.amount.smoothed().next(), p.source.value(), p.destination.value(), p.via.value(),
                               p.flip.value(), p.bypass.value());
    }
    return out;
}

}  // namespace tarnel::modulation
