/*
 * Turns a name, a default and a few numbers into finished parameters, so controls of one sort
 * behave alike across the effects. The frequency recipes also install a parser for typed text,
 * while the others set only how a value is shown.
 */
#include "karvel/src/params/fx/fx_recipes.h"

#include <utility>

#include "karvel/src/params/fx/fx_text.h"

namespace karvel::params::fx {

// The 0.25 skew raises the normalized position to the fourth power: for 20 to 20000 Hz the
// midpoint is 20 + 19980 × 0.0625, about 1269 Hz.
FloatParameter hz_param(std::string name, float default_value, float min, float max) {
    return FloatParameter(std::move(name), default_value, ValueRange::skewed(min, max, 0.25f))
        .with_smoother(SmoothingKind::linear(k_fx_smoothing_ms))
        .with_value_to_text(hz_khz_text(0))
        .with_text_to_value(frequency_text_to_hz);
}

// Repeats hz_param's range shape and smoothing instead of calling it, so a change to either
// belongs in both.
FloatParameter cut_param(std::string name, float default_value, float min, float max, float threshold) {
    return FloatParameter(std::move(name), default_value, ValueRange::skewed(min, max, 0.25f))
        .with_smoother(SmoothingKind::linear(k_fx_smoothing_ms))
        .with_value_to_text(off_value_to_text(hz_khz_text(0), threshold, min))
        .with_text_to_value(off_text_to_value(threshold));
}

FloatParameter db_gain_param(std::string name, float default_value) {
    return FloatParameter(std::move(name), default_value, ValueRange::linear(-18.0f, 18.0f))
        .with_smoother(SmoothingKind::linear(k_fx_smoothing_ms))
        .with_unit(" dB")
        .with_value_to_text(fixed_decimals_text(2));
}

FloatParameter level_param(std::string name, float default_value) {
    return FloatParameter(std::move(name), default_value, ValueRange::linear(0.0f, 1.0f))
        .with_smoother(SmoothingKind::linear(k_fx_smoothing_ms))
        .with_value_to_text(fixed_decimals_text(2));
}

FloatParameter plain_float_param(std::string name, float default_value, ValueRange range, float smoothing_ms,
                                 std::string unit, int decimals) {
    FloatParameter p(std::move(name), default_value, std::move(range));
    // A time of 0 leaves the parameter without a configured smoother, as Delay Time needs.
    if (smoothing_ms > 0.0f) p.set_smoother(SmoothingKind::linear(smoothing_ms));
    p.set_unit(std::move(unit));
    p.set_value_to_text(fixed_decimals_text(decimals));
    return p;
}

BoolParameter bool_param(std::string name, bool default_value) { return BoolParameter(std::move(name), default_value); }

}  // namespace karvel::params::fx
