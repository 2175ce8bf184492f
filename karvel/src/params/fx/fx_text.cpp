/*
 * Converts effect parameter values to and from text. The two "Off" functions return closures that
 * capture their settings by value, so the results can outlive the call; the seconds and
 * milliseconds pair convert directly.
 */
#include "karvel/src/params/fx/fx_text.h"

#include <cmath>
#include <utility>

#include "karvel/src/params/model/text_format.h"

namespace karvel::params::fx {

FloatToText off_value_to_text(FloatToText hz_text, float threshold, float range_min) {
    return [hz_text = std::move(hz_text), threshold, range_min](float value) -> std::string {
        // The cut can sit at either end. With threshold and range_min both 20, a value of 20 is
        // off; with threshold 20000 and range_min 20, 20000 and above is off. NaN fails either
        // comparison.
        const bool off = threshold <= range_min ? value <= threshold : value >= threshold;
        return off ? std::string("Off") : hz_text(value);
    };
}

TextToFloat off_text_to_value(float threshold) {
    return [threshold](std::string_view text) -> std::optional<float> {
        const std::string_view t = trim(text);
        if (t.size() == 3 && equals_ignore_ascii_case(t, "off")) return threshold;
        return frequency_text_to_hz(t);
    };
}

std::string seconds_to_ms_text(float seconds) { return format_fixed(seconds * 1000.0f, 0); }

std::optional<float> ms_text_to_seconds(std::string_view text) {
    while (text.size() >= 2 && text.substr(text.size() - 2) == "ms") text.remove_suffix(2);
    const std::optional<float> ms = parse_float(trim(text));
    // A number that parses as infinite or NaN is refused like unparsable text.
    if (!ms || !std::isfinite(*ms)) return std::nullopt;
    return *ms / 1000.0f;
}

}  // namespace karvel::params::fx
