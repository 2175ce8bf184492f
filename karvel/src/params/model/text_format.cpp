/*
 * Converts between numbers and text with std::to_chars and std::from_chars, and holds the small
 * string helpers that the value-text functions build on. The formatters write into a stack buffer
 * and return an empty string when the conversion reports an error. The parsers handle a leading
 * plus themselves, then demand that the conversion ends exactly at the end of the text, so callers
 * strip units and white space first.
 */
#include "karvel/src/params/model/text_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace karvel::params {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts like "-0.00" or "-0" read as zero: drop the sign.
std::string drop_negative_zero(std::string s) {
    if (!s.empty() && s[0] == '-') {
        bool all_zero = true;
        // Only zeros and points may follow the sign: "-0.00" becomes "0.00", while "-0.01" and
        // "-inf" keep theirs.
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i] != '0' && s[i] != '.') {
                all_zero = false;
                break;
            }
        }
        if (all_zero) s.erase(0, 1);
    }
    return s;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    // For text that is all white space b has reached e, so the result is empty.
    return text.substr(b, e - b);
}

std::string format_fixed(float x, int decimals) {
    if (decimals < 0) decimals = 0;
    // With this limit the longest text is 39 digits, 30 decimals, a sign and a point: 71
    // characters, which fit the buffer.
    if (decimals > 30) decimals = 30;
    // Largest f32 (3.4e38) needs 39 integer digits, plus sign, point and decimals.
    std::array<char, 80> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return std::string();
    return drop_negative_zero(std::string(buf.data(), res.ptr));
}

// Unlike format_fixed this keeps the sign of a negative zero: -0.0f gives "-0".
std::string format_shortest(float x) {
    std::array<char, 80> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    if (res.ec != std::errc()) return std::string();
    return std::string(buf.data(), res.ptr);
}

std::optional<float> parse_float(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars takes no leading '+'; a single one is allowed, but not "+-1".
    if (text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    }
    float value = 0.0f;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    // Has to come before the range check: an out-of-range number still moves ptr past its own
    // characters, so "1e99x" fails here while "1e99" goes on.
    if (res.ptr != last) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the float range: an overflow becomes infinite (callers reject it), an
        // underflow becomes a signed zero.
        double d = 0.0;
        // The wider type tells the two cases apart for most exponents: "-1e-60" reads as a double
        // and narrows to -0.0.
        const auto wide = std::from_chars(first, last, d, std::chars_format::general);
        if (wide.ec == std::errc()) return static_cast<float>(d);
        const bool negative = text[0] == '-';
        // Outside the double range as well, a minus sign in the exponent marks an underflow:
        // "1e-400" gives 0 and "1e400" infinity.
        const bool tiny = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
        const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (res.ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_int(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would pass as -5, since from_chars accepts the minus.
        if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    }
    std::int32_t value = 0;
    const char* last = text.data() + text.size();
    const auto res = std::from_chars(text.data(), last, value, 10);
    if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
    return value;
}

std::string_view strip_unit_repeats(std::string_view text, std::string_view unit) {
    // An empty unit would match at the end forever without removing anything, and the loop below
    // would not finish.
    if (unit.empty()) return text;
    while (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit) {
        text.remove_suffix(unit.size());
    }
    return text;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace karvel::params
