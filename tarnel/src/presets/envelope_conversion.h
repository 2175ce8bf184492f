#pragma once
// Conversion of a bank envelope from the raw 0..127 units of the bank text to the scale of
// the envelope parameters, per envelope kind.
#include <cstdint>

#include "tarnel/src/presets/preset.h"

namespace tarnel::presets {

enum class EnvelopeKind : std::uint8_t { Dco = 0, Dcw = 1, Dca = 2 };

// Parameter-scale value of one raw stage number (rounded half away from zero, saturated to
// 32 bits, NaN 0, then mapped by kind and role). Results are whole numbers: DCO rate 0..99
// and level 0..123, DCW 0..99, DCA rate 0..106 and level 0..99.
std::int32_t convert_stage_rate(EnvelopeKind kind, float raw);
std::int32_t convert_stage_level(EnvelopeKind kind, float raw);

// Converts the envelope's 8 stages in place; sustain and end steps are left as they are.
void convert_envelope_scale(QvEnvelope& env, EnvelopeKind kind);

// end_step := max(end_step, sustain_step), so the last step never comes before the sustain.
void repair_end_step(QvEnvelope& env);

}  // namespace tarnel::presets
