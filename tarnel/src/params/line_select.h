#pragma once
// How the two lines combine.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace tarnel::params {

enum class LineSelect : std::uint8_t {
    line1 = 0,        // line 1 alone
    line2 = 1,        // line 2 alone
    line1_line2 = 2,  // line 1 plus line 2 as a second layer
    line1_line1 = 3,  // line 1 doubled
};

inline constexpr std::size_t k_line_select_count = 4;
inline constexpr std::array<std::string_view, k_line_select_count> k_line_select_names = {
    "1 (Line 1)", "2 (Line 2)", "1+2' (two layers)", "1+1' (doubled)"};
inline constexpr std::array<std::string_view, k_line_select_count> k_line_select_ids = {"line1", "line2", "1p2p", "1p1p"};

constexpr LineSelect line_select_from_index(std::int32_t index) {
    return karvel::params::enum_from_index<LineSelect, k_line_select_count>(index);
}
constexpr std::string_view line_select_name(LineSelect s) {
    return k_line_select_names[karvel::params::clamped_index<k_line_select_count>(static_cast<std::int64_t>(s))];
}

}  // namespace tarnel::params
