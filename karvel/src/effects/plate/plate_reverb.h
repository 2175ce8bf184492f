#pragma once
// The plate reverberator: four input diffusers feeding a figure-of-eight tank of two halves
// (modulated allpass, delay, damping, allpass, delay), each half's end feeding the other's
// start, the stereo output a signed sum of seven taps per side inside the tank. Lengths and
// taps are tuned at 29761 Hz and scaled to the running rate.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/reverb/quadrature_oscillator.h"
#include "karvel/src/effects/reverb/reverb_line.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

inline constexpr double k_plate_reference_rate = 29761.0;

// A reference length or tap position at the running rate (at least 2).
inline std::size_t plate_scaled_length(double length, double sample_rate) {
    return scaled_reverb_length(length, sample_rate, k_plate_reference_rate);
}

// Loop gains shared by both halves; all 0 until the first coefficient update.
struct PlateTankParams {
    float decay = 0.0f;
    float raw_share = 0.0f;  // share of the undamped signal in the loop
    float damping = 0.0f;    // one-pole coefficient of the damping low-pass
    float cross_decay = 0.0f;
};

struct PlateTankHalf {
    ReverbLine modulated;  // ring enlarged to cover the excursion
    ReverbLine delay_a;
    ReverbAllpass allpass2;
    ReverbLine delay_b;
    float damping_state = 0.0f;
    float output = 0.0f;  // the last value read from delay B

    static constexpr float k_modulated_coefficient = -0.7f;

    void clear() noexcept;
};

// One sample of one half: input u, modulation in samples.
float plate_tank_half(PlateTankHalf& half, float input, float modulation, const PlateTankParams& p) noexcept;

// One output tap: which tank line (0 left delay A, 1 left allpass 2, 2 left delay B, 3 right
// delay A, 4 right allpass 2, 5 and above right delay B), how far back, and its sign.
struct PlateTap {
    std::uint64_t line = 0;
    std::uint64_t position = 0;
    float sign = 1.0f;
};

using PlateTapTable = std::array<PlateTap, 7>;

// Scales the positions of a reference tap table, keeping lines and signs.
PlateTapTable plate_line_lengths(const PlateTapTable& reference, double sample_rate);

struct PlateReverb {
    std::array<ReverbAllpass, 4> input_allpasses;
    PlateTankHalf left;
    PlateTankHalf right;
    PlateTapTable left_taps{};
    PlateTapTable right_taps{};
    PlateTankParams tank;
    QuadratureOscillator oscillator;
    float excursion = 0.0f;    // peak modulation in samples
    float output_gain = 0.0f;  // 0 until the first coefficient update

    explicit PlateReverb(float sample_rate = 48000.0f) { prepare(sample_rate); }

    // Builds every ring for the rate (allocates); coefficients return to 0.
    void prepare(float sample_rate);
    // Zeroes the rings, damping states and stored outputs; oscillator, taps and
    // coefficients stay.
    void reset() noexcept;
    // Coefficients from the reverberation time in seconds and the damping coefficient.
    void update_coeffs(double reverb_time, float damping) noexcept;
    // One sample of type input (already scaled by the type gain).
    StereoSample process(float left_in, float right_in) noexcept;
    // n samples, each exactly as process would give it, in pieces in which every read of the
    // tank and the diffusers reaches back before the piece.
    void process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                       std::size_t n) noexcept;

private:
    float tap_sum(const PlateTapTable& taps) const noexcept;
    std::size_t piece_limit() const noexcept;
    void process_piece(const float* left_in, const float* right_in, float* left_out, float* right_out,
                       std::size_t n) noexcept;

    std::size_t fixed_most_ = 1;          // the longest piece the unmodulated reads allow
    std::size_t shortest_modulated_ = 2;  // the shorter modulated allpass delay
};

}  // namespace karvel::effects
