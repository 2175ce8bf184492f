#pragma once
// The recipes most effect parameters follow (range shape, smoothing, unit and texts).
#include <string>

#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/float_parameter.h"

namespace karvel::params::fx {

inline constexpr float k_fx_smoothing_ms = 20.0f;

// Skewed (factor 0.25) frequency, 20 ms, Hz/kHz text with 0 decimals, frequency parsing.
FloatParameter hz_param(std::string name, float default_value, float min, float max);

// hz_param whose text reads "Off" at the threshold and whose parse accepts "off".
FloatParameter cut_param(std::string name, float default_value, float min, float max, float threshold);

// Linear -18..18 dB, 20 ms, " dB", 2 decimals.
FloatParameter db_gain_param(std::string name, float default_value);

// Linear 0..1, 20 ms, 2 decimals.
FloatParameter level_param(std::string name, float default_value);

// Any other float: the given range, smoothing and unit, fixed-decimal text.
FloatParameter plain_float_param(std::string name, float default_value, ValueRange range, float smoothing_ms,
                                 std::string unit, int decimals);

BoolParameter bool_param(std::string name, bool default_value);

}  // namespace karvel::params::fx
