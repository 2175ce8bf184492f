/*
 * Converts decibels to gain and derives the skew that centres the range in decibels.
 */
#include "karvel/src/params/model/gain.h"

#include <cmath>

namespace karvel::params {

float db_to_gain(float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

ValueRange gain_value_range(float max_db) {
    const float g_min = k_gain_range_min;
    const float g_max = db_to_gain(max_db);
    const float g_mid = db_to_gain((max_db + k_gain_range_min_db) / 2.0f);
    // Solves p^factor = 0.5. For max_db 0 the midpoint is -30 dB, so p is about 0.0307 and factor
    // about 0.199.
    const float factor = std::log(0.5f) / std::log((g_mid - g_min) / (g_max - g_min));
    return ValueRange::skewed(g_min, g_max, factor);
}

}  // namespace karvel::params
