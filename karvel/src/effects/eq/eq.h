#pragma once
// The EQ as the effects chain names it.
#include "karvel/src/effects/eq/eq_effect.h"

namespace karvel::effects {

using Eq = EqEffect;

}  // namespace karvel::effects
