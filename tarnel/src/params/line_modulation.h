/*
 * Ties the stored parameter index to the modulation mode and its texts. The enumerator value is
 * the position in both text arrays, so the three lists must keep the same order.
 */
#pragma once
// What the second line does to the first: nothing, ring modulation or noise.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace tarnel::params {

enum class LineModulation : std::uint8_t { none = 0, ring = 1, noise = 2 };

// Sizes both arrays: raising it without adding texts compiles and leaves empty entries at the end.
inline constexpr std::size_t k_line_modulation_count = 3;
inline constexpr std::array<std::string_view, k_line_modulation_count> k_line_modulation_names = {"None", "Ring", "Noise"};
inline constexpr std::array<std::string_view, k_line_modulation_count> k_line_modulation_ids = {"none", "ring", "noise"};

constexpr LineModulation line_modulation_from_index(std::int32_t index) {
    return karvel::params::enum_from_index<LineModulation, k_line_modulation_count>(index);
}
constexpr std::string_view line_modulation_name(LineModulation m) {
    return k_line_modulation_names[karvel::params::clamped_index<k_line_modulation_count>(static_cast<std::int64_t>(m))];
}

}  // namespace tarnel::params
