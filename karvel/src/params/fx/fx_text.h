#pragma once
// Text functions particular to the effect parameters.
#include <optional>
#include <string>
#include <string_view>

#include "karvel/src/params/model/text_functions.h"

namespace karvel::params::fx {

// Cut parameters: "Off" at the threshold (at or below it when the threshold is the range's
// minimum, at or above it otherwise), the frequency text everywhere else (NaN included).
FloatToText off_value_to_text(FloatToText hz_text, float threshold, float range_min);

// "off" in any ASCII case (after trimming) gives the threshold; anything else is a frequency.
TextToFloat off_text_to_value(float threshold);

// Seconds shown as whole milliseconds: 0.012 gives "12".
std::string seconds_to_ms_text(float seconds);

// Milliseconds typed ("12", "12 ms", "12ms") to seconds; trailing "ms" is case-sensitive.
std::optional<float> ms_text_to_seconds(std::string_view text);

}  // namespace karvel::params::fx
