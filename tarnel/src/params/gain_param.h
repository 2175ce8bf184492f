#pragma once
// The output gain parameter: a linear gain on the decibel-centred gain range.
#include "karvel/src/params/model/float_parameter.h"

namespace tarnel::params {

// "Gain": default and maximum in dB, unit " dB", logarithmic 50 ms smoothing, decibel text
// with 2 decimals and typed text read as decibels.
karvel::params::FloatParameter gain_param(float default_db, float max_db);

}  // namespace tarnel::params
