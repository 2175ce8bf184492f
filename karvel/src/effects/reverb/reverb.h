#pragma once
// The chain's name for the reverb unit.
#include "karvel/src/effects/reverb/reverb_effect.h"

namespace karvel::effects {

using Reverb = ReverbEffect;

}  // namespace karvel::effects
