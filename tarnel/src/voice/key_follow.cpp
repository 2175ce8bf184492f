/*
 * Reads two ten-entry tables at a key follow of 0..1 and combines the result with the note number,
 * giving a time multiplier for DCA and a level multiplier for DCW. Both multipliers are 1 at note
 * 36 and below.
 */
#include "tarnel/src/voice/key_follow.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace tarnel::voice {

namespace {

using karvel::num::clamp_ignore_nan;

constexpr float k_dca_exponent[10] = {0.0f, 0.026f, 0.09f, 0.145f, 0.246f, 0.285f, 0.41f, 0.483f, 0.56f, 0.639f};
constexpr float k_dcw_reduction[10] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.21f, 0.46f, 0.72f, 0.78f, 1.0f};

float table_lookup(const float (&table)[10], float key_follow) {
    float pos = clamp_ignore_nan(key_follow, 0.0f, 1.0f) * 9.0f;
    // setting / 9 * 9 can land a hair off the whole setting; a whole setting reads its entry.
    const float whole = std::round(pos);
    if (std::fabs(pos - whole) < 1e-4f) pos = whole;
    const int i = karvel::num::saturating_cast<int>(pos);  // 0..9
    // The last entry has no neighbour above it to interpolate towards.
    if (i >= 9) return table[9];
    const float t = pos - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

}  // namespace

float dca_key_follow_exponent(float key_follow) { return table_lookup(k_dca_exponent, key_follow); }
float dcw_key_follow_reduction(float key_follow) { return table_lookup(k_dcw_reduction, key_follow); }

float dca_rate_multiplier(float key_follow, std::uint8_t note) {
    const float octaves = clamp_ignore_nan((static_cast<float>(note) - 36.0f) / 12.0f, 0.0f, 5.0f);
    // Key follow 1 at note 60 is two octaves: 2^(-0.639 * 2), about 0.41. Notes from 96 up share
    // the five-octave limit.
    return std::exp2(-dca_key_follow_exponent(key_follow) * octaves);
}

float dcw_level_multiplier(float key_follow, std::uint8_t note) {
    // Note 66 gives 0.5^0.6, about 0.66, so a reduction of 0.46 leaves a multiplier near 0.70.
    const float p = std::pow(clamp_ignore_nan((static_cast<float>(note) - 36.0f) / 60.0f, 0.0f, 1.0f), 0.6f);
    return clamp_ignore_nan(1.0f - dcw_key_follow_reduction(key_follow) * p, 0.0f, 1.0f);
}

}  // namespace tarnel::voice
