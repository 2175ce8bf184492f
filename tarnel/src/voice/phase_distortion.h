#pragma once
// The phase-distortion oscillator shape: a phase ramp bent by the waveform and read through a
// cosine. The editor's wave previews call the same function, so it is pure and always finite.
#include <cmath>
#include <cstdint>

#include "tarnel/src/voice/poly_math.h"

namespace tarnel::voice {

inline constexpr std::uint8_t k_waveform_count = 8;

// One sample of waveform `wave` (0 Saw, 1 Square, 2 Pulse, 3 Double Sine, 4 Saw-Pulse,
// 5..7 Reso 1..3; any other value plays Saw) at `phase` (only its fractional part counts)
// with timbre `amount` (0 = plain cosine, 1 = full shape). Result in [-1, 1]. Inline: each
// voice calls it twice per sample.
inline float phase_distortion_transfer(std::uint8_t wave, float phase, float amount);

namespace phase_distortion_detail {

inline constexpr float k_two_pi = 6.2831855f;

// NaN lands on `lo`; plain compares so the editor previews and voices stay cheap.
inline float clamp_ignore_nan(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }
// Single-precision 0.009999990463: the Saw-Pulse overshoot scale, just below 0.01.
inline constexpr float k_saw_pulse_overshoot = 0.00999999f;

// Bent phase of the cosine waves 0..4; `a` in [0, 1), `d` in [0, 1], `e` = 0.5 - 0.49 d.
inline float bent_phase(std::uint8_t wave, float a, float d, float e) {
    switch (wave) {
        case 1:  // Square
            if (a < e) return 0.5f * a / e;
            if (a < 0.5f) return 0.5f;
            if (a < e + 0.5f) return 0.5f + (a - 0.5f) * 0.5f / e;
            return 1.0f;
        case 2: {  // Pulse
            const float c = a - 0.5f;
            if (c < -e) return 0.0f;
            if (c < e) return 0.5f + c / (2.0f * e);
            return 1.0f;
        }
        case 3:  // Double Sine
            if (a < e) return a / e;
            return (a - e) / (1.0f - e);
        case 4: {  // Saw-Pulse
            if (a < 0.5f) return a;
            const float k = 1.0f - 0.49f * d;
            const float b = 1.0f + k_saw_pulse_overshoot * d * (1.0f - d);
            if (a < k) return 0.5f + (b - 0.5f) * (a - 0.5f) / (k - 0.5f);
            // k <= 0.51 < 1, so 1 - k never reaches 0; at amount 1 b is 1 and this is flat.
            return b + (1.0f - b) * (a - k) / (1.0f - k);
        }
        default:  // Saw
            if (a < e) return 0.5f * a / e;
            return 0.5f + 0.5f * (a - e) / (1.0f - e);
    }
}

}  // namespace phase_distortion_detail

inline float phase_distortion_transfer(std::uint8_t wave, float phase, float amount) {
    namespace pd = phase_distortion_detail;
    // The voices keep their phases in [0, 1); only other callers pay for the floor.
    float a = phase;
    if (!(a >= 0.0f && a < 1.0f)) {
        a = phase - std::floor(phase);
        // A tiny negative phase rounds up to exactly 1; a non-finite one has no position at all.
        if (!(a >= 0.0f && a < 1.0f)) a = 0.0f;
    }

    if (wave >= 5 && wave <= 7) {
        // The resonance clamp applies to the raw amount; NaN lands on the lower bound.
        const float q = pd::clamp_ignore_nan(amount, 0.058f, 0.98f) * 16.0f;
        float window;
        if (wave == 5) {
            window = 1.0f - a;
        } else if (wave == 6) {
            window = 1.0f - std::fabs(2.0f * a - 1.0f);
        } else {
            window = a > 0.5f ? 2.0f - 2.0f * a : 1.0f;
        }
        return (1.0f - cos_poly(pd::k_two_pi * q * a)) * window - 1.0f;
    }

    const float d = pd::clamp_ignore_nan(amount, 0.0f, 1.0f);
    const float e = 0.5f - 0.49f * d;
    const float x = pd::bent_phase(wave < 5 ? wave : 0, a, d, e);
    return -cos_poly(pd::k_two_pi * x);
}

}  // namespace tarnel::voice
