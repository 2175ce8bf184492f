/*
 * Reads the matrix slots into plain values, answers questions about routes from that snapshot and
 * turns the answers into edit lists. Decisions are made on the snapshot and edits are addressed to
 * the slot parameters, so entry i of a snapshot must come from slot i of the slots passed with it.
 */
#include "wendral/src/modulation/mod_routing.h"

#include "karvel/src/params/model/param_ref.h"

namespace wendral::modulation {

using karvel::params::ParamRef;

ModSnapshot mod_slot_snapshot(ModSlots slots) {
    ModSnapshot out{};
    for (std::size_t i = 0; i < k_mod_slot_count; ++i) {
        const auto& s = slots[i];
        ModSlotView& v = out[i];
        v.amount = s.amount.value();
        const std::int32_t dst = s.destination.value();
        // The range is tested on the 32-bit value before narrowing; cast first, 257 would turn
        // into destination 1.
        v.destination = dst >= 1 && dst <= k_last_destination ? static_cast<std::uint8_t>(dst) : 0;
        const std::int32_t via = s.via.value();
        // The parameter is shifted by one against the source bytes because its 0 means no second
        // source: 1 becomes source 0, 13 becomes source 12, and 14 reads as k_none.
        v.second_source = via >= 1 && via <= k_source_count ? static_cast<std::uint8_t>(via - 1) : k_none;
        const std::int32_t src = s.source.value();
        v.source = src >= 0 && src < k_source_count ? static_cast<std::uint8_t>(src) : 0;
        v.flipped = s.flip.value();
        v.bypassed = s.bypass.value();
    }
    return out;
}

std::vector<ParamEdit> route_assign_edits(const karvel::params::matrix::ModSlotParams& slot, std::uint8_t source,
                                          std::uint8_t destination, float amount) {
    // Edits carry normalized values, so each plain index, amount or switch goes through the
    // mapping of the parameter it is meant for.
    auto edit = [](ParamRef p, float plain) { return ParamEdit{p, p.to_normalized(plain)}; };
    return {
        edit(slot.source, source), edit(slot.destination, destination),
        edit(slot.amount, amount), edit(slot.via, 0.0f),
        edit(slot.flip, 0.0f),     edit(slot.bypass, 0.0f),
    };
}

std::vector<ParamEdit> route_removal_edits(ModSlots slots, const ModSnapshot& snapshot, std::uint8_t source,
                                           std::uint8_t destination) {
    std::vector<ParamEdit> out;
    // Free slots hold destination 0 and still have a source, so without this test a request for
    // Off would match them and produce pointless edits.
    if (!is_destination(destination)) return out;
    for (std::size_t i = 0; i < k_mod_slot_count; ++i)
        if (snapshot[i].source == source && snapshot[i].destination == destination)
            out.push_back({ParamRef(slots[i].destination), ParamRef(slots[i].destination).to_normalized(0.0f)});
    return out;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> route_in_matrix(const ModSnapshot& snapshot, std::uint8_t source,
                                                                     std::uint8_t destination) {
    for (const auto& v : snapshot)
        if (v.source == source && v.destination == destination) return std::nullopt;
    return std::pair{source, destination};
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> next_unrouted_pair(const ModSnapshot& snapshot, std::uint8_t source,
                                                                        std::uint8_t after) {
    for (unsigned s = source; s < k_source_count; ++s) {
        // Only the first source starts after `after`; later ones start at 1. With source 3 and
        // after 32 this loop is empty and the search goes on at source 4, destination 1. Counting
        // in unsigned keeps 255 + 1 from wrapping to 0.
        for (unsigned d = (s == source ? after + 1u : 1u); d <= k_last_destination; ++d)
            if (auto pair = route_in_matrix(snapshot, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(d)))
                return pair;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_free_slot(const ModSnapshot& snapshot) {
    for (std::size_t i = 0; i < k_mod_slot_count; ++i)
        if (!snapshot[i].used()) return i;
    return std::nullopt;
}

std::size_t used_slot_count(const ModSnapshot& snapshot) {
    std::size_t n = 0;
    for (const auto& v : snapshot) n += v.used() ? 1u : 0u;
    return n;
}

}  // namespace wendral::modulation
