#include "tarnel/src/modulation/mod_matrix.h"

#include <cmath>

namespace tarnel::modulation {

namespace {
// Bit s set when source s is bipolar: LFO 1, LFO 2, Key track, Pitch bend, Random.
constexpr std::uint32_t k_bipolar_mask = (1u << mod_source::lfo1) | (1u << mod_source::lfo2) |
                                         (1u << mod_source::key_track) | (1u << mod_source::pitch_bend) |
                                         (1u << mod_source::random);
}  // namespace

bool mod_source_is_bipolar(std::uint8_t source) {
    return source < k_mod_source_count && ((k_bipolar_mask >> source) & 1u) != 0;
}

ModSlotSnapshot make_mod_slot(float amount, std::int32_t source, std::int32_t destination, std::int32_t via,
                              bool flip, bool bypass) {
    ModSlotSnapshot s;
    s.amount = amount;
    s.destination = (destination >= 1 && destination <= mod_dest::last_fx) ? static_cast<std::uint8_t>(destination) : 0;
    s.via = (via >= 1 && via <= static_cast<std::int32_t>(k_mod_source_count)) ? static_cast<std::uint8_t>(via - 1)
                                                                                : k_mod_via_none;
    s.source = (source >= 1 && source < static_cast<std::int32_t>(k_mod_source_count)) ? static_cast<std::uint8_t>(source)
                                                                                          : 0;
    s.flip = flip ? 1 : 0;
    s.bypass = bypass ? 1 : 0;
    return s;
}

void mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots, ModSums& sums) {
    sums.fill(0.0f);
    for (const ModSlotSnapshot& slot : slots) {
        // Slots built elsewhere than make_mod_slot may carry any byte: never index past the sums.
        if (slot.bypass || slot.destination == mod_dest::none || slot.destination > mod_dest::last_fx) continue;
        if (slot.amount == 0.0f || !std::isfinite(slot.amount)) continue;
        const std::uint8_t source = slot.source < k_mod_source_count ? slot.source : 0;
        float p = values[source];
        if (slot.flip) p = mod_source_is_bipolar(source) ? (p + 1.0f) * 0.5f : 2.0f * p - 1.0f;
        if (slot.via < k_mod_source_count) p *= values[slot.via];
        sums[slot.destination] += slot.amount * p;
    }
}

ModSums mod_matrix_sums(const ModSourceValues& values, const ModSlots& slots) {
    ModSums sums;
    mod_matrix_sums(values, slots, sums);
    return sums;
}

}  // namespace tarnel::modulation
