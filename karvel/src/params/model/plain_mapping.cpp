/*
 * Picks, once per mapping, the formula that turns normalized values into plain ones; stepped,
 * symmetric and reversed ranges stay with the parameter's own conversion.
 */
#include "karvel/src/params/model/plain_mapping.h"

namespace karvel::params {

PlainMapping::PlainMapping(const FloatParameter& param) : param_(&param) {
    const ValueRange& r = param.range();
    // The same operands as ValueRange::to_plain's, so the results round alike.
    lo_ = r.min();
    span_ = r.max() - r.min();
    if (param.step_size()) {
        curve_ = Curve::parameter;
    } else if (r.kind() == ValueRange::Kind::linear) {
        curve_ = Curve::linear;
    } else if (r.kind() == ValueRange::Kind::skewed) {
        exponent_ = 1.0f / r.factor();
        // The comparisons are exact: factor 0.5 gives exponent 2 and 0.25 gives 4, while 0.3 goes
        // through pow.
        curve_ = exponent_ == 2.0f ? Curve::square : exponent_ == 4.0f ? Curve::fourth : Curve::power;
    } else {
        curve_ = Curve::parameter;
    }
}

}  // namespace karvel::params
