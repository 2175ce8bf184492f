#pragma once
// The Filter effect: one state-variable filter per channel in the chosen mode, blended with
// the dry signal by Filter Mix.
#include <cstddef>

#include "karvel/src/effects/building_blocks/svf.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class Filter {
public:
    void prepare(float sample_rate, std::size_t max_block);

    // Clears the integrators of both channels; their cached coefficients stay.
    void reset() noexcept;

    StereoSample process(StereoSample in, const FxSettings& s) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample, with both channels side by side.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    const Svf& channel(std::size_t i) const noexcept { return i == 0 ? left_ : right_; }

private:
    // Both channels' coefficients for these settings; returns the damping k.
    float prepare_channels(float cutoff_hz, float resonance) noexcept;
    void share_coefficients() noexcept;
    template <int mode>
    void run(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    Svf left_;
    Svf right_;
    float sample_rate_ = 44100.0f;
};

}  // namespace karvel::effects
