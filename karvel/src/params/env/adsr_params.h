#pragma once
// An ADSR modulation envelope's parameters: attack, decay, sustain, release.
#include <string>

#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::env {

struct AdsrParams {
    // Display names are `group` + " Attack" etc.; times in seconds, sustain 0..1.
    static AdsrParams make(const std::string& group, float attack, float decay, float sustain, float release);

    // Leaves "atk", "dec", "sus", "rel".
    ParamList list_params() const;

    FloatParameter attack;
    FloatParameter decay;
    FloatParameter sustain;
    FloatParameter release;
};

}  // namespace karvel::params::env
