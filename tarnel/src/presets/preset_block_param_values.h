#pragma once
// The effect part of a preset load: every effect value from a settings record, each effect's
// switch from its mix, then the default order, sync choices and reverb pre-delay.
#include <vector>

#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/param_edit.h"

namespace tarnel::presets {

// 78 edits: 58 values, 8 switches (Filter, Distortion, Chorus, Flanger, Delay, Reverb, EQ,
// Rotary; on when that effect's mix is above 0) and the 12 order defaults.
std::vector<karvel::params::ParamEdit> preset_block_param_values(const karvel::params::fx::FxParams& fx,
                                                                 const karvel::effects::FxSettings& values);

}  // namespace tarnel::presets
