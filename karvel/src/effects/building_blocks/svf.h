#pragma once
// Topology-preserving (trapezoidal) state-variable filter, one channel. The prewarped gain is
// cached against the cutoff and sample rate it came from, so a steady setting costs no tangent.
#include <cstdint>
#include <limits>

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

    // Clears the integrators only; the cached coefficient stays valid.
    void reset_states() noexcept {
        s1 = 0.0f;
        s2 = 0.0f;
    }
};

}  // namespace karvel::effects
