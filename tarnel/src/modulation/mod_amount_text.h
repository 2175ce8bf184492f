#pragma once
// The text the editor shows for a route's amount: cents or semitones for Pitch (one octave per
// 1.0 amount, so 12 semitones), a signed two-decimal number for every other destination.
#include <string>

namespace tarnel::modulation {

// "+60 ct" below one semitone, "+6.0 st" from there; "+0.30" elsewhere. A value that rounds
// to zero shows a plus sign, never "-0".
std::string mod_amount_text(bool is_pitch, float amount);

}  // namespace tarnel::modulation
