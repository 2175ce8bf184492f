/*
 * Builds the two velocity parameters with their ranges and two-decimal display text, and lists
 * them under short ids.
 */
#include "karvel/src/params/velocity/velocity_params.h"

namespace karvel::params::velocity {

// Aggregate initialisation follows declaration order, so sensitivity must stay ahead of curve
// here.
VelocityParams VelocityParams::make(float sensitivity) {
    return VelocityParams{
        FloatParameter("Vel Sens", sensitivity, ValueRange::linear(0.0f, 1.0f))
            .with_value_to_text(fixed_decimals_text(2))
            .with_smoother(SmoothingKind::linear(20.0f)),
        FloatParameter("Vel Curve", 0.0f, ValueRange::linear(-1.0f, 1.0f)).with_value_to_text(fixed_decimals_text(2)),
    };
}

ParamList VelocityParams::list_params() const {
    return ParamList{
        {"sens", sensitivity, ""},
        {"curve", curve, ""},
    };
}

}  // namespace karvel::params::velocity
