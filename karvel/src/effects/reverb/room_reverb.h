#pragma once
// The Room: eight parallel damped feedback combs per side summed into four series allpasses,
// fed with the mono sum. Tunings are the classic ones at 44100 Hz, the right side 23 samples
// longer than the left for decorrelation.
//
// The 24 lines live in one buffer, each a ring of its delay + 4 samples. Once every ring has
// been written through since the last clear, the combs run four to a SIMD step; until then
// a read from before the clear gives 0, so a clear costs nothing however long the rings are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "karvel/src/effects/reverb/reverb_law.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

struct RoomReverb {
    static constexpr std::size_t k_combs = 8;      // per side
    static constexpr std::size_t k_allpasses = 4;  // per side
    // Line numbering: left combs 0..7, right combs 8..15, left allpasses 16..19, right
    // allpasses 20..23.
    static constexpr std::size_t k_lines = 2 * (k_combs + k_allpasses);

    std::vector<float> storage;
    alignas(16) std::array<std::uint32_t, k_lines> offset{};  // of each ring in storage
    alignas(16) std::array<std::uint32_t, k_lines> length{};  // ring length: delay + 4
    alignas(16) std::array<std::uint32_t, k_lines> delay{};   // loop length in samples
    alignas(16) std::array<std::uint32_t, k_lines> pos{};     // write position
    std::uint32_t longest = 0;                                // longest delay
    std::uint32_t shortest = 0;                               // shortest delay
    std::uint32_t written = 0;                                // writes since the last clear, up to longest

    alignas(16) std::array<float, 2 * k_combs> lowpass{};  // comb damping states, left then right
    std::array<LoopCoeffs, k_combs> left_coeffs{};
    std::array<LoopCoeffs, k_combs> right_coeffs{};
    // The same coefficients by lane, left combs then right: a, 1 - a, g, m, 1 - m.
    alignas(16) std::array<float, 2 * k_combs> lane_a{};
    alignas(16) std::array<float, 2 * k_combs> lane_one_minus_a{};
    alignas(16) std::array<float, 2 * k_combs> lane_g{};
    alignas(16) std::array<float, 2 * k_combs> lane_m{};
    alignas(16) std::array<float, 2 * k_combs> lane_one_minus_m{};
    float output_gain = 0.0f;
    OctavePhasors octaves;  // for the output gain at the prepared rate

    explicit RoomReverb(float sample_rate = 48000.0f) { prepare(sample_rate); }

    // Builds the rings for the rate (allocates); coefficients return to 0.
    void prepare(float sample_rate);
    // Zeroes every ring and low-pass state; coefficients stay.
    void reset() noexcept;
    void update_coeffs(double reverb_time, float damping, double sample_rate) noexcept;
    StereoSample process(float left_in, float right_in) noexcept;

    // Whether process_block may run: every ring has been written through since the last
    // clear. Until then process runs sample by sample.
    bool ready_for_blocks() const noexcept { return written >= longest; }
    // n samples (at most shortest, ready_for_blocks()), each exactly as process would give it:
    // within a block every read reaches back before the block.
    void process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                       std::size_t n) noexcept;

    std::uint32_t comb_delay(std::size_t side, std::size_t i) const noexcept { return delay[side * k_combs + i]; }
    std::uint32_t allpass_delay(std::size_t side, std::size_t i) const noexcept {
        return delay[2 * k_combs + side * k_allpasses + i];
    }
    std::uint32_t comb_ring_length(std::size_t side, std::size_t i) const noexcept { return length[side * k_combs + i]; }
};

}  // namespace karvel::effects
