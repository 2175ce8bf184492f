#pragma once
// Decibel and linear gain, and the skewed gain range whose normalized midpoint falls on the
// decibel midpoint between -60 dB and the maximum.
#include "karvel/src/params/model/value_range.h"

namespace karvel::params {

inline constexpr float k_gain_range_min = 0.001f;  // -60 dB
inline constexpr float k_gain_range_min_db = -60.0f;

// 10^(dB / 20) for dB > -100, else 0.
float db_to_gain(float db);

// Skewed range 0.001 .. 10^(max_db / 20) with normalized 0.5 at the decibel midpoint.
ValueRange gain_value_range(float max_db);

}  // namespace karvel::params
