#pragma once
// Velocity response parameters: sensitivity and curve.
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::velocity {

struct VelocityParams {
    static VelocityParams make(float sensitivity);

    // Leaves "sens", "curve".
    ParamList list_params() const;

    FloatParameter sensitivity;  // "Vel Sens", 0..1
    FloatParameter curve;        // "Vel Curve", -1..1
};

}  // namespace karvel::params::velocity
