/*
 * Walks UTF-8 text one code point at a time for case mapping, splitting and trimming. All four
 * text functions share one walker, which decodes strictly and hands over an undecodable byte
 * singly, marked with a value no code point has. Case mapping copies such bytes as they are and
 * otherwise looks code points up in range tables, while splitting and trimming count them as part
 * of a word. The latter two return views into the caller's text, which must outlive them.
 */
#include "karvel/src/preset_browser/unicode_text.h"

#include <algorithm>

#include "karvel/src/util/utf8.h"

namespace karvel::preset_browser {

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when the bytes there are not
// a valid sequence (the caller then takes one byte as it is).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t v;
    // 0xC0 and 0xC1 could only start overlong forms, and lead bytes above 0xF4 would exceed
    // 0x10FFFF, so both fall through to invalid.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        v = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        v = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        v = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the reads below
    // in bounds.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        v = (v << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past 0x10FFFF and surrogates. For example, E0 80 80 decodes
    // to 0, below 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
        return 0;
    }
    cp = v;
    return n;
}

char32_t lower_code_point(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    for (std::size_t i = 0; i < detail::k_lower_range_count; ++i) {
        const detail::LowerRange& r = detail::k_lower_ranges[i];
        if (cp < r.first || cp > r.last) continue;
        // A code point between strides may still belong to a later range, so the search goes on.
        // With first 0x100 and stride 2, 0x102 maps here but 0x101 does not.
        if ((cp - r.first) % static_cast<std::uint32_t>(r.stride) != 0) continue;
        // The sum is signed and 64 bits wide because delta may be negative.
        return static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.delta);
    }
    return cp;
}

char32_t upper_code_point(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    for (std::size_t i = 0; i < detail::k_upper_range_count; ++i) {
        const detail::UpperRange& r = detail::k_upper_ranges[i];
        if (cp < r.first || cp > r.last) continue;
        if ((cp - r.first) % static_cast<std::uint32_t>(r.stride) != 0) continue;
        return static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.delta);
    }
    return cp;
}

// Returns null when the capital form is not in the expansion table. The binary search relies on
// the table's ascending order.
const char* upper_expansion(char32_t cp) {
    const auto* first = detail::k_upper_expansions;
    const auto* last = first + detail::k_upper_expansion_count;
    const auto* it =
        std::lower_bound(first, last, cp, [](const detail::UpperExpansion& e, char32_t c) { return e.code_point < c; });
    return it != last && it->code_point == cp ? it->utf8 : nullptr;
}

// Splits into (offset, length, is_white_space) runs of code points.
template <class F>
void for_each_code_point(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decode(s, i, cp);
        if (n == 0) {
            // Advancing by one byte guarantees progress and lets decoding resume at the very next
            // byte.
            n = 1;
            cp = 0xFFFFFFFF;  // not a code point: neither white space nor mapped
        }
        f(i, n, cp);
        i += n;
    }
}

}  // namespace

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string to_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8, [&](std::size_t at, std::size_t n, char32_t cp) {
        if (cp == 0xFFFFFFFF) {
            out.append(utf8.substr(at, n));
        } else if (cp == 0x130) {
            // One code point becomes two here, which the range table's single delta cannot
            // express.
            out += "i\xCC\x87";  // capital I with dot above: i + combining dot above
        } else {
            karvel::utf8::append(out, lower_code_point(cp));
        }
    });
    return out;
}

std::string to_upper(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8, [&](std::size_t at, std::size_t n, char32_t cp) {
        if (cp == 0xFFFFFFFF) {
            out.append(utf8.substr(at, n));
        } else if (const char* several = cp >= 0x80 ? upper_expansion(cp) : nullptr) {
            out += several;
        } else {
            karvel::utf8::append(out, upper_code_point(cp));
        }
    });
    return out;
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for_each_code_point(utf8, [&](std::size_t at, std::size_t n, char32_t cp) {
        if (is_white_space(cp)) {
            // The word ends where this white space starts; further white space in the same run
            // adds nothing.
            if (in_word) words.push_back(utf8.substr(start, at - start));
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            start = at;
        }
        (void)n;
    });
    // A word that reaches the end of the text has no white space after it to close it.
    if (in_word) words.push_back(utf8.substr(start));
    return words;
}

std::string_view trim_white_space(std::string_view utf8) {
    // The text's size means "nothing found yet", since no code point can start there. For two
    // spaces, "ab" and a space, first becomes 2 and end 4, giving "ab".
    std::size_t first = utf8.size();
    std::size_t end = 0;
    for_each_code_point(utf8, [&](std::size_t at, std::size_t n, char32_t cp) {
        if (is_white_space(cp)) return;
        if (first == utf8.size()) first = at;
        end = at + n;
    });
    return first == utf8.size() ? std::string_view{} : utf8.substr(first, end - first);
}

}  // namespace karvel::preset_browser
