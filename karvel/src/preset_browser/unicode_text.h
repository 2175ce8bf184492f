#pragma once
// The small part of Unicode the preset search and the panel titles need: full lower- and
// upper-casing of UTF-8 text and splitting at White_Space. Invalid UTF-8 bytes pass through
// unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvel::preset_browser {

// Full lower-case mapping (U+0130 becomes "i" + U+0307; Greek capital sigma always becomes
// the medial form: the final form would only matter for Greek text, which no search text has).
std::string to_lower(std::string_view utf8);

// Full upper-case mapping: a code point may become several (U+00DF becomes "SS", the
// ligature U+FB00 "FF"), so the text can grow.
std::string to_upper(std::string_view utf8);

// Whether a code point has the White_Space property.
bool is_white_space(char32_t cp);

// The words of `utf8` between runs of White_Space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// `utf8` without White_Space at either end.
std::string_view trim_white_space(std::string_view utf8);

namespace detail {
// Every stride-th code point from first to last maps to itself + delta.
struct LowerRange {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t stride;
    std::int32_t delta;
};
extern const LowerRange k_lower_ranges[];
extern const std::size_t k_lower_range_count;

// The same form for the upper-case mapping of single code points.
struct UpperRange {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t stride;
    std::int32_t delta;
};
extern const UpperRange k_upper_ranges[];
extern const std::size_t k_upper_range_count;
// Code points whose capital form is several code points, in ascending order.
struct UpperExpansion {
    std::uint32_t code_point;
    const char* utf8;
};
extern const UpperExpansion k_upper_expansions[];
extern const std::size_t k_upper_expansion_count;
}  // namespace detail

}  // namespace karvel::preset_browser
