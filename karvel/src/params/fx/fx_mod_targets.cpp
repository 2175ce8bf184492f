#include "karvel/src/params/fx/fx_mod_targets.h"

namespace karvel::params::fx {

FxModTargets fx_mod_targets(const FxParams& p) {
    return {&p.filter.cutoff, &p.filter.res,    &p.filter.mix,    &p.distortion.drive, &p.distortion.tone,
            &p.distortion.mix, &p.chorus.rate,  &p.chorus.depth,  &p.chorus.mix,       &p.flanger.rate,
            &p.flanger.depth, &p.flanger.fb,    &p.flanger.mix,   &p.delay.time,       &p.delay.fb,
            &p.delay.mix,     &p.reverb.size,   &p.reverb.damp,   &p.reverb.mix,       &p.eq.lgain,
            &p.eq.mfreq,      &p.eq.mgain,      &p.eq.hgain};
}

}  // namespace karvel::params::fx
