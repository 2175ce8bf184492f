#pragma once
// The Distortion effect as the chain runs it: one DistortionChannel per side, both fed the
// same settings record. The effect mixes dry and wet itself, and its output lags the input
// by k_distortion_latency samples (dry path included), which the chain reports to the host.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/distortion/distortion_channel.h"
#include "karvel/src/effects/distortion/halfband.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

DistortionSettings distortion_settings(const FxSettings& s);

class Distortion {
public:
    static constexpr std::uint32_t k_latency = k_distortion_latency;

    void prepare(float sample_rate, std::size_t max_block);
    void reset() noexcept;
    StereoSample process(StereoSample in, const FxSettings& s) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    const DistortionChannel& channel(std::size_t i) const noexcept { return channels_[i]; }

private:
    std::array<DistortionChannel, 2> channels_{};
    float sample_rate_ = 48000.0f;
    // The last settings as received and as guarded.
    DistortionSettings raw_settings_{};
    DistortionSettings guarded_settings_{};
    bool guarded_valid_ = false;
};

}  // namespace karvel::effects
