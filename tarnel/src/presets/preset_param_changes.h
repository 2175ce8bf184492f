#pragma once
// Loading a factory preset: the ordered list of parameter edits that recreates it. Besides
// the preset's own values it returns the modulation envelopes, LFOs, matrix and effects to
// their defaults (every effect off) and finally sets "Preset" itself. Portamento, bend range,
// velocity sensitivity and curve, and the effects' XY pads keep their values.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "karvel/src/params/matrix/mod_slot_params.h"
#include "karvel/src/params/param_edit.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/presets/preset.h"

namespace tarnel::presets {

inline constexpr std::size_t k_preset_edit_count = 278;

// The edits for preset min(index, count - 1). Reads ranges and defaults only, never live
// values: two calls give equal lists.
std::vector<karvel::params::ParamEdit> preset_param_changes(const params::SynthParams& params, std::size_t index);

// The gain a preset's gain_db asks for: 10^(dB / 20) in single precision; -100 dB and below
// (and NaN) give 0, which the gain parameter's range then limits to its floor.
float preset_gain_from_db(float gain_db);

// The 18 edits of one envelope: r0, l0, ... r7, l7 (rounded, limited by each parameter's range),
// then es and en (steps above 7 read as 7).
void push_envelope_changes(std::vector<karvel::params::ParamEdit>& out, const params::QvEnvelopeParams& group,
                           const QvEnvelope& envelope);

// 48 edits: src, dst and amt of slots 1..8 from the table, then via (none), flip and bypass
// (off) of slots 1..8.
std::vector<karvel::params::ParamEdit> preset_mod_slot_defaults(
    std::span<const karvel::params::matrix::ModSlotParams, karvel::params::matrix::k_mod_slot_count> slots,
    std::span<const karvel::params::matrix::ModSlotDefault, karvel::params::matrix::k_mod_slot_count> table);

// Whether any parameter differs from its edit: the edit's value is snapped to what the
// parameter can hold (to plain and back) and compared with the parameter's unmodulated
// normalized value; a difference above 1e-4 counts. False for an empty list.
bool params_differ_from_edits(std::span<const karvel::params::ParamEdit> edits);

}  // namespace tarnel::presets
