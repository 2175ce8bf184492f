#pragma once
// The chain's name for the rotary speaker unit.
#include "karvel/src/effects/rotary/rotary_effect.h"

namespace karvel::effects {

using Rotary = RotaryEffect;

}  // namespace karvel::effects
