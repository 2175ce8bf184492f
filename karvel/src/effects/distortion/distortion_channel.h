#pragma once
// One channel of the distortion: low cut, Linkwitz-Riley crossover (a share of the low band
// bypasses the shaper), 2x polyphase oversampling around an anti-aliased (first-order ADAA)
// shaper, tone, presence shelf, DC blocker and an automatic level matcher. The dry path and
// the bypassed low band are delayed by the oversampling filters' 31 samples so all align.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "karvel/src/effects/eq/eq_band.h"

namespace karvel::effects {

enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };

// The distortion's settings for one sample, copied from the settings snapshot.
struct DistortionSettings {
    float drive = 1.0f;        // 1..20
    float tone = 0.5f;         // 0..1
    float mix = 0.0f;          // 0..1
    float bias = 0.0f;         // -1..1
    float low_cut = 20.0f;     // Hz
    float presence = 0.0f;     // dB
    float crossover = 150.0f;  // Hz
    float keep = 0.0f;         // 0..1
    std::uint8_t shape = 0;    // DistShape; above 2 acts as Fold

    friend constexpr bool operator==(const DistortionSettings&, const DistortionSettings&) = default;
};

inline constexpr float k_dist_drive_min = 1.0f;
inline constexpr float k_dist_drive_max = 20.0f;

// A second-order Butterworth section in state-variable form (k = sqrt 2) with its own cache;
// the low cut and both crossover filters are one each.
struct ButterworthSvf {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
    float cached_sample_rate = std::numeric_limits<float>::quiet_NaN();
    float g = 0.0f;
    // Derived from g, cached with it.
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
};

struct DistortionChannel {
    // Every ring holds k_ring samples, each stored twice (at i and i + k_ring), so the window
    // of a block's newest samples and the k_distortion_latency before them is contiguous.
    static constexpr int k_ring = 128;
    // Longest piece processed in one pass; its window fits the ring.
    static constexpr int k_max_run = 64;

    // Written at `index` for every sample: the shaper input u (read by the upsampler, by the
    // centre tap as phase B and, 31 samples late, as the level reference), the low band and
    // the dry (all-pass) signal, and the shaped phases A and B read by the decimator.
    std::array<float, 2 * k_ring> u_ring{};
    std::array<float, 2 * k_ring> low_ring{};
    std::array<float, 2 * k_ring> dry_ring{};
    std::array<float, 2 * k_ring> down_ring_a{};
    std::array<float, 2 * k_ring> down_ring_b{};
    std::uint32_t index = 0;  // ring position of the next sample
    float presence_cached_db = std::numeric_limits<float>::quiet_NaN();
    float presence_cached_rate = 0.0f;
    float dc_x1 = 0.0f;
    float dc_y1 = 0.0f;
    ButterworthSvf xover_a;
    ButterworthSvf xover_b;
    float adaa_memory = 0.0f;       // previous pre-shaper value of the current shape
    float adaa_memory_prev = 0.0f;  // the same for the shape being faded out
    // Soft antiderivative at the memory, when known (NaN: not known); saves one log1p/exp.
    float adaa_memory_f = std::numeric_limits<float>::quiet_NaN();
    float adaa_memory_prev_f = std::numeric_limits<float>::quiet_NaN();
    // Bias offset of the current shape, cached against (shape, bias).
    float offset_bias = std::numeric_limits<float>::quiet_NaN();
    std::uint8_t offset_shape = 0;
    float offset_value = 0.0f;
    float shape_fade = 1.0f;  // 1: no fade running
    float tone_lp = 0.0f;
    float pb0 = 0.0f, pb1 = 0.0f, pb2 = 0.0f, pa1 = 0.0f, pa2 = 0.0f;  // presence shelf
    float pz1 = 0.0f, pz2 = 0.0f;
    float slow_in = 0.0f, slow_wet = 0.0f, fast_in = 0.0f, fast_wet = 0.0f;
    float log_gain = 0.0f;
    float cached_rate = 0.0f;
    float r1000 = 0.0f, c50 = 0.0f, c5 = 0.0f, c2 = 0.0f, c1 = 0.0f, step10 = 0.0f, r10 = 0.0f;
    ButterworthSvf low_cut;
    std::uint8_t shape = 0;
    std::uint8_t prev_shape = 0;
    bool first_sample = true;

    // Back to the initial state (all rings and filters silent, caches invalid).
    void reset() { *this = DistortionChannel{}; }
};

// One output sample of one channel; applies the distortion's own Mix.
float distortion_process(DistortionChannel& ch, float x, const DistortionSettings& s, float sample_rate);

// The settings with every guard of distortion_process applied (non-finite values replaced,
// ranges clamped, presence quantised to 0.05 dB). Guarding twice changes nothing.
DistortionSettings guard_distortion_settings(const DistortionSettings& s);

// distortion_process for settings already guarded.
float distortion_process_guarded(DistortionChannel& ch, float x, const DistortionSettings& guarded, float sample_rate);

// n samples of a left and a right channel with the same settings, already guarded
// (guard_distortion_settings), in place; each channel's output equals distortion_process
// sample by sample.
void distortion_process_pair(DistortionChannel& left, DistortionChannel& right, float* xl, float* xr, std::size_t n,
                             const DistortionSettings& guarded, float sample_rate);

// The anti-aliased shaper value for the step from the previous pre-shaper value x0 to x1.
float adaa_shaper(std::uint8_t shape, float x1, float x0);

// design_band in double precision, each coefficient rounded to 32 bits.
struct BiquadCoeffsF {
    float b0, b1, b2, a1, a2;
};
BiquadCoeffsF biquad_from_band(const EqBand& band, float sample_rate);

}  // namespace karvel::effects
