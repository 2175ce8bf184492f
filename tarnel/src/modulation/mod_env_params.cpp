/*
 * Steps four smoothers by one sample each and returns their values unclamped; the envelope code
 * limits the times and the sustain itself.
 */
#include "tarnel/src/modulation/mod_env_params.h"

#include "karvel/src/params/env/adsr_params.h"

namespace tarnel::modulation {

ModEnvSettings read_mod_env_params(const karvel::params::env::AdsrParams& group) {
    ModEnvSettings s;
    s.attack_s = group.attack.smoothed().next();
    s.decay_s = group.decay.smoothed().next();
    s.sustain = group.sustain.smoothed().next();
    s.release_s = group.release.smoothed().next();
    return s;
}

}  // namespace tarnel::modulation
