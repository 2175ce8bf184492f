/*
 * Builds the gain parameter in one chain; the default is converted here, so 0 dB is stored as 1.0,
 * while max_db reaches the range still in decibels.
 */
#include "tarnel/src/params/gain_param.h"

#include "karvel/src/params/model/gain.h"

namespace tarnel::params {

using namespace karvel::params;

FloatParameter gain_param(float default_db, float max_db) {
    return FloatParameter("Gain", db_to_gain(default_db), gain_value_range(max_db))
        .with_unit(" dB")
        .with_smoother(SmoothingKind::logarithmic(50.0f))
        .with_value_to_text(gain_db_text(2))
        .with_text_to_value(db_text_to_gain);
}

}  // namespace tarnel::params
