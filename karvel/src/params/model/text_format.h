#pragma once
// Number formatting and strict parsing shared by the value-text functions. Formatting is
// correctly rounded and locale-independent; parsing accepts the whole text or nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvel::params {

// Leading and trailing ASCII white space removed.
std::string_view trim(std::string_view text);

// x in fixed notation with `decimals` decimals, correctly rounded; a result that reads as zero
// never carries a minus sign ("0.00", not "-0.00").
std::string format_fixed(float x, int decimals);

// The shortest decimal text that reads back to the same float, never in exponent notation.
std::string format_shortest(float x);

// A decimal float: optional sign, digits with optional fraction and exponent; the whole text
// must be consumed. "inf" and "nan" parse (callers reject non-finite results themselves).
std::optional<float> parse_float(std::string_view text);

// A decimal integer with an optional leading '+' or '-'; overflow fails.
std::optional<std::int32_t> parse_int(std::string_view text);

// The text without every trailing repeat of `unit` ("12 ms ms" with unit " ms" gives "12").
std::string_view strip_unit_repeats(std::string_view text, std::string_view unit);

// True when the two texts are equal ignoring ASCII letter case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace karvel::params
