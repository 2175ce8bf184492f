#pragma once
// The modulation matrix as the modulation views read and change it: a snapshot of the eight
// slots' current values, and the edit lists that write a route into a slot or take routes
// out. Nothing here writes a parameter; the editor applies the lists through the host.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/param_edit.h"
#include "wendral/src/modulation/mod_sources.h"

namespace wendral::modulation {

using karvel::params::ParamEdit;
using karvel::params::matrix::k_mod_slot_count;
using ModSlots = std::span<const karvel::params::matrix::ModSlotParams, k_mod_slot_count>;

// One slot as the views see it; values outside their ranges are mapped to none.
struct ModSlotView {
    float amount = 0.0f;
    std::uint8_t destination = 0;         // 1..32, else 0 (Off: the slot is free)
    std::uint8_t second_source = k_none;  // 0..12, else none
    std::uint8_t source = 0;              // 0..12, else 0
    bool flipped = false;
    bool bypassed = false;

    bool used() const { return destination != 0; }
};
using ModSnapshot = std::array<ModSlotView, k_mod_slot_count>;

// Each slot's current values, read once (eight independent reads, not one consistent picture).
ModSnapshot mod_slot_snapshot(ModSlots slots);

// The edits that write a new route into a slot: source, destination, amount, then no second
// source, flip off and bypass off, so nothing a freed slot held before leaks into the route.
std::vector<ParamEdit> route_assign_edits(const karvel::params::matrix::ModSlotParams& slot, std::uint8_t source,
                                          std::uint8_t destination, float amount);
// One edit per slot routing `source` to `destination` (bypassed or not), in slot order, each
// setting that slot's destination to Off.
std::vector<ParamEdit> route_removal_edits(ModSlots slots, const ModSnapshot& snapshot, std::uint8_t source,
                                           std::uint8_t destination);
// The pair when no slot routes `source` to `destination` (bypass and amount not considered);
// nothing when one does.
std::optional<std::pair<std::uint8_t, std::uint8_t>> route_in_matrix(const ModSnapshot& snapshot, std::uint8_t source,
                                                                     std::uint8_t destination);
// The first pair no slot holds, sources 0..12 in order and each source's destinations 1..32
// ascending, starting at (source, after + 1): the search of the "+ Add" button.
std::optional<std::pair<std::uint8_t, std::uint8_t>> next_unrouted_pair(const ModSnapshot& snapshot, std::uint8_t source = 0,
                                                                        std::uint8_t after = 0);
// The first free slot, in slot order.
std::optional<std::size_t> first_free_slot(const ModSnapshot& snapshot);
std::size_t used_slot_count(const ModSnapshot& snapshot);

}  // namespace wendral::modulation
