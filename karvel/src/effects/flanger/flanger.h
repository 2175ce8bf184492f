#pragma once
// Flanger: one short modulated delay per channel, the right LFO offset by the phase setting,
// with the delayed signal fed back into the ring through an optional damping low-pass.
#include <cstddef>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class FlangerEffect {
public:
    // Sizes the rings for 30 ms plus the interpolator's taps; the only allocation.
    void prepare(float sample_rate, std::size_t max_block);
    void reset() noexcept;
    StereoSample process(StereoSample in, const FxSettings& s) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample; one record for the piece is read once.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    // Largest magnitude the ring input may take: feedback can never run away.
    static constexpr float k_ring_limit = 32.0f;

private:
    DelayLine left_ring_;
    DelayLine right_ring_;
    double lfo_phase_ = 0.0;
    float damp_l_ = 0.0f;
    float damp_r_ = 0.0f;
    float damp_cached_hz_ = 20000.0f;
    float damp_cached_rate_ = 0.0f;
    float damp_coeff_ = 1.0f;
    float sample_rate_ = 48000.0f;
};

}  // namespace karvel::effects
