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
    // Settings usually hold still for many samples: guard them only when they change.
    const DistortionSettings raw = distortion_settings(s);
    if (!(raw == raw_settings_) || !guarded_valid_) {
        raw_settings_ = raw;
        guarded_settings_ = guard_distortion_settings(raw);
        guarded_valid_ = true;
    }
    distortion_process_pair_guarded(channels_[0], channels_[1], in.left, in.right, guarded_settings_, sample_rate_);
    return in;
}

}  // namespace karvel::effects
