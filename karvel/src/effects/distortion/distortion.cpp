#include "karvel/src/effects/distortion/distortion.h"

namespace karvel::effects {

DistortionSettings distortion_settings(const FxSettings& s) {
    return {s.dist_drive, s.dist_tone,  s.dist_mix,   s.dist_bias, s.dist_lcut,
            s.dist_pres,  s.dist_xover, s.dist_keep,  s.dist_shape};
}

void Distortion::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    reset();
}

void Distortion::reset() noexcept {
    for (DistortionChannel& ch : channels_) ch.reset();
}

StereoSample Distortion::process(StereoSample in, const FxSettings& s) noexcept {
    distortion_process_pair(channels_[0], channels_[1], in.left, in.right, distortion_settings(s),
                            sample_rate_);
    return in;
}

}  // namespace karvel::effects
