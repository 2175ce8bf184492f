#pragma once
// Chorus: both inputs written into two short rings and read by one to four voices, each with
// its own LFO phase (sine, triangle or a morph between), moved further by two slow random
// drift generators, panned by the spread law and shaped by a one-pole tone filter. A change
// of voice count cross-fades over 10 ms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/chorus/chorus_voices.h"
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class ChorusEffect {
public:
    // Sizes the rings for the rate (45 ms plus the interpolator's taps); the only allocation.
    void prepare(float sample_rate, std::size_t max_block);
    void reset() noexcept;
    StereoSample process(StereoSample in, const FxSettings& s) noexcept;
    // n samples in place; settings[i * stride] is the record of sample i. The same as process
    // sample by sample; while one record holds for the piece and neither the voice count nor
    // the shape is changing, what the record gives is worked out once.
    void process_block(float* left, float* right, std::size_t n, const FxSettings* settings, std::size_t stride) noexcept;

    std::uint8_t voice_count() const noexcept { return current_count_; }
    float voice_fade() const noexcept { return xfade_; }
    float shape_value() const noexcept { return shape_; }
    bool tone_active() const noexcept { return tone_active_; }

private:
    struct Drift {
        std::uint32_t state;
        float target = 0.0f;
        float stage1 = 0.0f;
        float stage2 = 0.0f;
        std::uint32_t counter = 0;
    };
    struct VoiceContext {
        float centre;                                // D, samples
        float offset[2];                             // drift of the left and right ring, samples
        float depth;                                 // effective depth, samples
        std::array<float, k_chorus_max_voices> lfo;  // each voice's LFO value
    };

    static constexpr std::uint32_t k_seed1 = 0x9E3779B9u;
    static constexpr std::uint32_t k_seed2 = 0x85EBCA6Bu;

    // The tone low-pass, one step on both channels.
    StereoSample tone(StereoSample wet) noexcept;
    StereoSample voices(std::uint8_t count, const ChorusVoiceGains& gains, const VoiceContext& ctx) const noexcept;
    void voice_lfos(VoiceContext& ctx, int count, float p0, float phase_step) noexcept;
    // voice_lfos of `samples` (1..4) consecutive samples at phases p0[k]: lane k of lfo[v] is
    // voice v at sample k, bit for bit.
    void chunk_lfos(lanes::F4* lfo, int count, const float* p0, int samples, float phase_step) noexcept;
    float advance_drift(Drift& d) noexcept;
    // Neither a voice count change nor a shape change is under way for this record.
    bool settled_for(const FxSettings& s) const noexcept;
    // n samples with record s once the voices have settled (settled_for(s)): what the record
    // gives is worked out once, then four samples to a step.
    void process_settled(float* left, float* right, std::size_t n, const FxSettings& s) noexcept;

    DelayLine left_ring_;
    DelayLine right_ring_;
    double lfo_phase_ = 0.0;
    float tone_l_ = 0.0f;
    float tone_r_ = 0.0f;
    float tone_cached_hz_ = 20000.0f;
    float tone_cached_rate_ = 0.0f;
    Drift drift1_{k_seed1};
    Drift drift2_{k_seed2};
    ChorusVoiceGains gains_{};
    std::uint8_t gain_cached_count_ = 0;
    float gain_cached_spread_ = -1.0f;
    float tone_coeff_ = 1.0f;
    std::uint32_t hold_length_ = 1;
    float drift_coeff_ = 0.0f;
    float xfade_ = 1.0f;
    float shape_ = 0.0f;
    float input_ramp_ = 0.0f;
    // sin and cos of the voice spacing, kept while the spacing holds still.
    float spacing_cached_ = std::numeric_limits<float>::quiet_NaN();
    float spacing_sin_ = 0.0f;
    float spacing_cos_ = 1.0f;
    float step10_ = 0.0f;
    float step20_ = 0.0f;
    bool tone_active_ = false;
    std::uint8_t current_count_ = 0;
    std::uint8_t previous_count_ = 0;
    float sample_rate_ = 48000.0f;
};

}  // namespace karvel::effects
