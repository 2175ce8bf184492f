#pragma once
// The Room: eight parallel damped feedback combs per side summed into four series allpasses,
// fed with the mono sum. Tunings are the classic ones at 44100 Hz, the right side 23 samples
// longer than the left for decorrelation.
#include <array>

#include "karvel/src/effects/reverb/reverb_law.h"
#include "karvel/src/effects/reverb/reverb_line.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

struct RoomComb {
    ReverbLine line;
    float lowpass = 0.0f;
};

struct RoomReverb {
    std::array<RoomComb, 8> left_combs;
    std::array<RoomComb, 8> right_combs;
    std::array<ReverbLine, 4> left_allpasses;
    std::array<ReverbLine, 4> right_allpasses;
    std::array<LoopCoeffs, 8> left_coeffs{};
    std::array<LoopCoeffs, 8> right_coeffs{};
    float output_gain = 0.0f;

    explicit RoomReverb(float sample_rate = 48000.0f) { prepare(sample_rate); }

    // Builds the rings for the rate (allocates); coefficients return to 0.
    void prepare(float sample_rate);
    // Zeroes every ring and low-pass state; coefficients stay.
    void reset() noexcept;
    void update_coeffs(double reverb_time, float damping, double sample_rate) noexcept;
    StereoSample process(float left_in, float right_in) noexcept;
};

}  // namespace karvel::effects
