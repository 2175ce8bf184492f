#pragma once
// Key follow of the 8-step envelopes: higher notes shorten the amplitude envelope's stages
// and reduce the timbre envelope's depth, by a 0..9 setting read through fixed tables.
#include <cstdint>

namespace tarnel::voice {

// Exponent per octave above note 36 by which the DCA rate multiplier falls, at key follow
// `key_follow` (setting / 9, clamped to 0..1, read between the table's entries).
float dca_key_follow_exponent(float key_follow);
// Timbre reduction at full key range for a DCW key follow (setting / 9); settings 1..4 give 0.
float dcw_key_follow_reduction(float key_follow);

// DCA rate multiplier 2^(-exponent * octaves above note 36, 0..5).
float dca_rate_multiplier(float key_follow, std::uint8_t note);
// DCW level multiplier 1 - reduction * ((note - 36) / 60, clamped to 0..1)^0.6, within 0..1.
float dcw_level_multiplier(float key_follow, std::uint8_t note);

}  // namespace tarnel::voice
