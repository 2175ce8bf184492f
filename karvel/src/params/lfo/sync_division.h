/*
 * Maps each tempo choice to its display text and its saved id by position, with clamped conversion
 * from a parameter's index.
 */
#pragma once
// Tempo-sync choices shared by the LFOs and the tempo-synced effects: 0 is the free rate,
// 1..12 are note values (their lengths: karvel/src/tempo/sync_rate.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace karvel::params::lfo {

// The values run without gaps from 0, because the lookups below use them directly as table
// positions.
enum class SyncDivision : std::uint8_t {
    hz = 0,
    whole_4 = 1,
    whole_2 = 2,
    whole_1 = 3,
    half = 4,
    quarter = 5,
    quarter_triplet = 6,
    eighth_dotted = 7,
    eighth = 8,
    eighth_triplet = 9,
    sixteenth = 10,
    sixteenth_triplet = 11,
    thirty_second = 12,
};

// Raise this with every added division: a larger count with too few strings still compiles and
// leaves empty entries at the end.
inline constexpr std::size_t k_sync_division_count = 13;
inline constexpr std::array<std::string_view, k_sync_division_count> k_sync_division_names = {
    "Hz", "4/1", "2/1", "1/1", "1/2", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
// Index 0 is shown as "Hz" but saved as "off"; the other ids replace the slash, as in "1_4t" for
// "1/4T".
inline constexpr std::array<std::string_view, k_sync_division_count> k_sync_division_ids = {
    "off", "4", "2", "1", "1_2", "1_4", "1_4t", "1_8d", "1_8", "1_8t", "1_16", "1_16t", "1_32"};

// An index of 13 or more gives thirty_second, a negative one hz.
constexpr SyncDivision sync_division_from_index(std::int32_t index) {
    return enum_from_index<SyncDivision, k_sync_division_count>(index);
}
constexpr std::string_view sync_division_name(SyncDivision d) {
    return k_sync_division_names[clamped_index<k_sync_division_count>(static_cast<std::int64_t>(d))];
}

}  // namespace karvel::params::lfo
