#pragma once
// The Hall: an eight-line feedback delay network mixed by a Hadamard matrix. Each input side
// is diffused by four allpasses first; the line lengths are primes near the tunings and are
// slowly modulated (+-0.25 ms) so the tail does not ring at fixed modes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/reverb/quadrature_oscillator.h"
#include "karvel/src/effects/reverb/reverb_law.h"
#include "karvel/src/effects/reverb/reverb_line.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

// The smallest prime not below n (n < 2 gives 2).
std::uint64_t smallest_prime_at_least(std::uint64_t n);

struct HallReverb {
    std::array<DelayLine, 8> lines;
    std::array<ReverbAllpass, 8> allpasses;  // 0-3 diffuse the left input, 4-7 the right
    std::array<std::size_t, 8> line_lengths{};
    std::array<float, 8> lowpass{};
    std::array<LoopCoeffs, 8> coeffs{};
    std::array<QuadratureOscillator, 8> oscillators;
    float modulation_depth = 0.0f;  // samples
    float output_gain = 0.0f;

    explicit HallReverb(float sample_rate = 48000.0f) { prepare(sample_rate); }

    // Builds lines, diffusers and oscillators for the rate (allocates); coefficients return to 0.
    void prepare(float sample_rate);
    // Zeroes lines, allpasses and low-pass states; coefficients and oscillators stay.
    void reset() noexcept;
    void update_coeffs(double reverb_time, float damping, double sample_rate) noexcept;
    StereoSample process(float left_in, float right_in) noexcept;
    // n samples, each exactly as process would give it (the same float operations, the eight
    // lines side by side in lanes), in pieces in which every read of the lines and of the
    // diffusers reaches back before the piece.
    void process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                       std::size_t n) noexcept;

private:
    std::size_t piece_limit() const noexcept;
    void process_piece(const float* left_in, const float* right_in, float* left_out, float* right_out,
                       std::size_t n) noexcept;

    std::array<float, 8> read_base_{};  // line length - 1: the read position without modulation
    OctavePhasors octaves_;             // for the output gain at the prepared rate
    float shortest_base_ = 1.0f;        // the smallest read_base_
    std::size_t diffuser_most_ = 1;     // the longest piece the diffusers allow: their shortest delay
};

}  // namespace karvel::effects
