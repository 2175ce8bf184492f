#pragma once
// One entry of a parameter edit list: the parameter and the normalized value to set. Presets
// and panels build these lists; the editor applies them one gesture per entry, in order.
#include "karvel/src/params/model/param_ref.h"

namespace karvel::params {

struct ParamEdit {
    ParamRef param;
    float normalized = 0.0f;
};

}  // namespace karvel::params
