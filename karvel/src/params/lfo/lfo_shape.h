/*
 * Ties each waveform to one position in two parallel string tables, and converts stored indices
 * and enumerators through clamping helpers.
 */
#pragma once
// The LFO waveforms, with display names and stable ids.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace karvel::params::lfo {

// Each number is the position in both tables and the index an EnumParameter holds, so reordering
// needs the tables changed alike.
enum class LfoShape : std::uint8_t { sine = 0, tri = 1, saw = 2, rsaw = 3, square = 4, sample_hold = 5 };

inline constexpr std::size_t k_lfo_shape_count = 6;
inline constexpr std::array<std::string_view, k_lfo_shape_count> k_lfo_shape_names = {"Sine", "Tri",    "Saw",
                                                                                      "Rsaw", "Square", "S&H"};
inline constexpr std::array<std::string_view, k_lfo_shape_count> k_lfo_shape_ids = {"sine", "tri", "saw",
                                                                                    "rsaw", "sq",  "sh"};

// An index of 9 gives sample_hold and -1 gives sine.
constexpr LfoShape lfo_shape_from_index(std::int32_t index) { return enum_from_index<LfoShape, k_lfo_shape_count>(index); }
constexpr std::string_view lfo_shape_name(LfoShape s) {
    return k_lfo_shape_names[clamped_index<k_lfo_shape_count>(static_cast<std::int64_t>(s))];
}

}  // namespace karvel::params::lfo
