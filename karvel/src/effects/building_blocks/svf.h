#pragma once
// Topology-preserving (trapezoidal) state-variable filter, one channel. The prewarped gain is
// cached against the cutoff and sample rate it came from, so a steady setting costs no tangent.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "karvel/src/util/numeric.h"

namespace karvel::effects {

enum class SvfMode : std::uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };

struct Svf {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
    float cached_sample_rate = std::numeric_limits<float>::quiet_NaN();
    float g = 0.0f;
    std::uint8_t mode = 0;  // SvfMode index; anything above 3 acts as low-pass

    // Derived from g and the damping k; recomputed only when either changes.
    float cached_k = std::numeric_limits<float>::quiet_NaN();
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    // One sample. The cutoff is limited to [20, 0.45 * rate] (NaN filters at 20 Hz), the
    // resonance to [0, 0.99] (damping k = 2 * (1 - res)). Non-finite states left by the
    // previous sample restart at 0 first.
    float process(float x, float cutoff_hz, float resonance, float sample_rate) noexcept;

    // One sample with the coefficients of the last prepare and its damping k: what process
    // does after preparing.
    float step(float x, float k) noexcept;

    // The coefficients process uses for these settings (g, a1, a2, a3, cached); returns the
    // damping k. For callers that run the filter arithmetic themselves.
    float prepare(float cutoff_hz, float resonance, float sample_rate) noexcept;
    // The same with the prewarped gain from prewarp_tan instead of the library's tangent: for
    // a cutoff that may move every sample. A filter keeps to one of the two.
    float prepare_modulated(float cutoff_hz, float resonance, float sample_rate) noexcept {
        return prepare_with<true>(cutoff_hz, resonance, sample_rate);
    }

    // Clears the integrators only; the cached coefficient stays valid.
    void reset_states() noexcept {
        s1 = 0.0f;
        s2 = 0.0f;
    }

private:
    template <bool modulated>
    float prepare_with(float cutoff_hz, float resonance, float sample_rate) noexcept;
};

// tan x for 0 <= x <= 0.45 pi, the prewarp of a cutoff up to 0.45 of the rate, within 2e-7
// of the exact tangent relative to it: an odd polynomial on [0, pi/4], and above that the
// reciprocal of the tangent of pi/2 - x (pi/2 split in two, so the difference is exact).
inline float prewarp_tan(float x) noexcept {
    const bool past_quarter = x > 0.785398163f;
    const float z = past_quarter ? (1.5703125f - x) + 4.83826794897e-4f : x;
    const float zz = z * z;
    float p = 9.38540185543e-3f;
    p = p * zz + 3.11992232697e-3f;
    p = p * zz + 2.44301354525e-2f;
    p = p * zz + 5.34112807005e-2f;
    p = p * zz + 1.33387994085e-1f;
    p = p * zz + 3.33331568548e-1f;
    const float t = p * zz * z + z;
    return past_quarter ? 1.0f / t : t;
}

template <bool modulated>
inline float Svf::prepare_with(float cutoff_hz, float resonance, float sample_rate) noexcept {
    const float sr = num::max_ignore_nan(sample_rate, 1.0f);
    const float fc = num::clamp_ignore_nan(cutoff_hz, 20.0f, 0.45f * sr);
    // Compared as "not equal" so the NaN caches of a fresh filter always miss.
    const float r = num::clamp_ignore_nan(resonance, 0.0f, 0.99f);
    const float k = 2.0f * (1.0f - r);
    if (!(fc == cached_cutoff) || !(sr == cached_sample_rate)) {
        cached_cutoff = fc;
        cached_sample_rate = sr;
        const float x = std::numbers::pi_v<float> * fc / sr;
        g = modulated ? prewarp_tan(x) : std::tan(x);
        cached_k = std::numeric_limits<float>::quiet_NaN();
    }
    if (!(k == cached_k)) {
        cached_k = k;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    return k;
}

}  // namespace karvel::effects
