/*
 * Provides the text conversions for gain and frequency. The formatters come wrapped as closures
 * that hold their decimal count by value; the gain and frequency readers strip the unit, parse the
 * rest with the text_format functions and turn non-finite results into nothing. Frequency text is
 * tried in a fixed order: a comma selects a note with cents, then comes a bare note name, then a
 * plain number with an optional unit.
 */
#include "karvel/src/params/model/text_functions.h"

#include <array>
#include <cmath>

#include "karvel/src/params/model/gain.h"
#include "karvel/src/params/model/text_format.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Works on a set of characters, not on a suffix: they are removed from the end in whatever order
// and number they occur.
template <typename Pred>
std::string_view strip_trailing(std::string_view text, Pred in_set) {
    while (!text.empty() && in_set(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<float> finite_only(float x) {
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

float note_to_hz(std::int32_t note, float cents) {
    // Equal temperament around note 69 at 440 Hz: note 81 gives 440 * 2^(12/12) = 880, and 100
    // cents equal one semitone.
    return 440.0f * std::pow(2.0f, (static_cast<float>(note) - 69.0f) / 12.0f) * std::pow(2.0f, cents / 1200.0f);
}

}  // namespace

FloatToText fixed_decimals_text(int decimals) {
    return [decimals](float x) { return format_fixed(x, decimals); };
}

std::string format_gain_db(float gain, int decimals) {
    // 1e-5 is -100 dB. Zero and negative gains leave here and never reach the logarithm.
    if (gain < 1e-5f) return "-inf";
    const float db = 20.0f * std::log10(num::max_ignore_nan(gain, 1e-5f));
    return format_fixed(db, decimals);
}

FloatToText gain_db_text(int decimals) {
    return [decimals](float gain) { return format_gain_db(gain, decimals); };
}

std::optional<float> db_text_to_gain(std::string_view text) {
    text = strip_trailing(text, [](char c) {
        return c == ' ' || c == 'd' || c == 'D' || c == 'b' || c == 'B' || c == 'f' || c == 'F' || c == 's' || c == 'S';
    });
    // The 'f' of "-inf" is in the stripped set, so both "-inf" and "-inf dB" arrive as "-in".
    if (text.size() == 3 && equals_ignore_ascii_case(text, "-in")) return 0.0f;
    const auto db = parse_float(text);
    if (!db || !std::isfinite(*db)) return std::nullopt;
    return finite_only(db_to_gain(*db));
}

std::string format_hz_khz(float hz, int decimals) {
    // Rounding before the comparison keeps "1000 Hz" from appearing: 999.6 with 0 decimals gives
    // "1.0 kHz".
    if (std::round(hz) < 1000.0f) return format_fixed(hz, decimals) + " Hz";
    return format_fixed(hz / 1000.0f, decimals > 1 ? decimals : 1) + " kHz";
}

FloatToText hz_khz_text(int decimals) {
    return [decimals](float hz) { return format_hz_khz(hz, decimals); };
}

std::optional<std::int32_t> parse_note_name(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    std::string_view letters;
    std::string_view octave;
    std::size_t space = 0;
    while (space < text.size() && !is_blank(text[space])) ++space;
    // Exactly one blank is skipped: "A 4" splits into "A" and "4", but a second blank stays in the
    // octave and makes parse_int fail.
    if (space < text.size()) {
        letters = text.substr(0, space);
        octave = text.substr(space + 1);
    } else {
        // With no blank, a '#' in second place belongs to the letters: "c#-1" splits into "c#" and
        // "-1".
        const std::size_t n = (text.size() >= 2 && text[1] == '#') ? 2 : 1;
        letters = text.substr(0, n);
        octave = text.substr(n);
    }
    static constexpr std::array<std::string_view, 12> k_letters = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                   "F#", "G",  "G#", "A",  "A#", "B"};
    std::int32_t index = -1;
    for (std::size_t i = 0; i < k_letters.size(); ++i) {
        if (equals_ignore_ascii_case(letters, k_letters[i])) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    }
    // A plain number such as "440" ends here, which lets frequency_text_to_hz go on to read it as
    // hertz.
    if (index < 0) return std::nullopt;
    const auto oct = parse_int(octave);
    if (!oct) return std::nullopt;
    // Saturate rather than overflow; absurd octaves then give a non-finite frequency.
    const std::int64_t note = index + 12 * (static_cast<std::int64_t>(*oct) + 1);
    // "A4" gives 9 + 12 * 5 = 69. The sum is 64 bits wide because twelve times a large octave
    // would overflow 32 before it could be tested.
    if (note > INT32_MAX || note < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(note);
}

std::optional<float> frequency_text_to_hz(std::string_view text) {
    text = trim(text);
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        const auto note = parse_note_name(text.substr(0, comma));
        std::string_view cents_text = text.substr(comma + 1);
        // Whatever follows a second comma is ignored.
        if (const std::size_t next = cents_text.find(','); next != std::string_view::npos) {
            cents_text = cents_text.substr(0, next);
        }
        // parse_int takes no blanks, so "+ 100" reads only because both characters go here; a
        // minus stays for parse_int.
        while (!cents_text.empty() && (cents_text.front() == ' ' || cents_text.front() == '+')) {
            cents_text.remove_prefix(1);
        }
        // Covers " cents", "cent" and "ct." alike; digits are not in the set, so the number
        // survives.
        cents_text = strip_trailing(cents_text, [](char c) {
            switch (c) {
                case ' ':
                case 'C':
                case 'c':
                case 'E':
                case 'e':
                case 'N':
                case 'n':
                case 'T':
                case 't':
                case 'S':
                case 's':
                case '.': return true;
                default: return false;
            }
        });
        const auto cents = parse_int(cents_text);
        if (!note || !cents) return std::nullopt;
        return finite_only(note_to_hz(*note, static_cast<float>(*cents)));
    }
    if (const auto note = parse_note_name(text)) return finite_only(note_to_hz(*note, 0.0f));
    const std::string_view number = strip_trailing(
        text, [](char c) { return is_blank(c) || c == 'h' || c == 'H' || c == 'k' || c == 'K' || c == 'z' || c == 'Z'; });
    auto hz = parse_float(number);
    if (!hz) return std::nullopt;
    // Tests the whole text because the unit is already gone from number: "1.5 kHz" parses as 1.5
    // and becomes 1500. The product can overflow, hence the finite check after it.
    if (text.size() >= 3 && equals_ignore_ascii_case(text.substr(text.size() - 3), "khz")) *hz *= 1000.0f;
    return finite_only(*hz);
}

}  // namespace karvel::params
