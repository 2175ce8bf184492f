/*
 * Shapes a note's velocity with a power curve, then blends the result with full gain by
 * sensitivity.
 */
#include "tarnel/src/modulation/velocity_curve.h"

#include <cmath>

#include "karvel/src/params/velocity/velocity_params.h"
#include "karvel/src/util/numeric.h"

namespace tarnel::modulation {

float velocity_curve(float velocity, float sensitivity, float curve) {
    const float v = karvel::num::clamp_ignore_nan(velocity, 0.0f, 1.0f);
    // With v 0.5, curve 1 gives exponent 2.83 and about 0.14; curve -1 gives 0.35 and about 0.78.
    return sensitivity * std::pow(v, std::exp2(1.5f * curve)) + (1.0f - sensitivity);
}

float velocity_curve(float velocity, const karvel::params::velocity::VelocityParams& group) {
    return velocity_curve(velocity, group.sensitivity.value(), group.curve.value());
}

}  // namespace tarnel::modulation
