/*
 * Cuts a stereo block into runs of samples with equal settings, guards those settings once per
 * run, and hands each run to both channels to process in place.
 */
#include "karvel/src/effects/distortion/distortion.h"

namespace karvel::effects {

DistortionSettings distortion_settings(const FxSettings& s) {
    return {s.dist_drive, s.dist_tone,  s.dist_mix,  s.dist_bias, s.dist_lcut,
            s.dist_pres,  s.dist_xover, s.dist_keep, s.dist_shape};
}

void Distortion::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    reset();
}

// Keeps the cached guarded settings, which depend on the settings alone and not on channel state.
void Distortion::reset() noexcept {
    for (DistortionChannel& ch : channels_) ch.reset();
}

StereoSample Distortion::process(StereoSample in, const FxSettings& s) noexcept {
    process_block(&in.left, &in.right, 1, &s, 0);
    return in;
}

void Distortion::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                               std::size_t stride) noexcept {
    std::size_t i = 0;
    while (i < n) {
        // Settings usually hold still for many samples: guard them only when they change, and
        // run the samples that share them in one go.
        const DistortionSettings raw = distortion_settings(settings[i * stride]);
        // The flag forces the first guard, since raw may equal the default record before anything
        // was guarded.
        if (!(raw == raw_settings_) || !guarded_valid_) {
            raw_settings_ = raw;
            guarded_settings_ = guard_distortion_settings(raw);
            guarded_valid_ = true;
        }
        std::size_t run = 1;
        // Stride 0 means one record for the whole block, so no scan; otherwise records A, A, B
        // give runs of 2 and 1.
        if (stride == 0) {
            run = n - i;
        } else {
            while (i + run < n && distortion_settings(settings[(i + run) * stride]) == raw) ++run;
        }
        distortion_process_pair(channels_[0], channels_[1], left + i, right + i, run, guarded_settings_, sample_rate_);
        i += run;
    }
}

}  // namespace karvel::effects
