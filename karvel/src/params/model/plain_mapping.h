#pragma once
// A float parameter's normalized -> plain mapping with its constants worked out once, for code
// that maps on every sample (the matrix moving effect settings).
//
// The skewed ranges whose exponent is 2 or 4 (the frequency curves, Dist Drive, Delay Time)
// multiply instead of calling powf: the products are the exact powers rounded once, while
// powf is only faithfully rounded, so a result may differ from FloatParameter::to_plain's by
// a float step or two (about 2e-7 of the value). Every other range maps exactly as
// FloatParameter::to_plain does.
#include <cmath>
#include <cstdint>

#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {

class PlainMapping {
public:
    // Linear 0..1.
    PlainMapping() = default;
    // The parameter must outlive the mapping (ranges it cannot take apart are handed to it).
    explicit PlainMapping(const FloatParameter& param);

    // n is clamped to 0..1 first (NaN counts as 0).
    float to_plain(float normalized) const {
        const float n = num::clamp_ignore_nan(normalized, 0.0f, 1.0f);
        if (curve_ == Curve::fourth) {
            const double d = n;
            const double square = d * d;  // exact: 48 significant bits
            return lo_ + static_cast<float>(square * square) * span_;
        }
        if (curve_ == Curve::square) return lo_ + n * n * span_;
        if (curve_ == Curve::linear) return lo_ + n * span_;
        if (curve_ == Curve::power) return lo_ + std::pow(n, exponent_) * span_;
        return param_->to_plain(n);  // Curve::parameter
    }

private:
    enum class Curve : std::uint8_t { linear, square, fourth, power, parameter };

    Curve curve_ = Curve::linear;
    float lo_ = 0.0f;
    float span_ = 1.0f;
    float exponent_ = 1.0f;
    const FloatParameter* param_ = nullptr;
};

}  // namespace karvel::params
