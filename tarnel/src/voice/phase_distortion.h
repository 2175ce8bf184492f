#pragma once
// The phase-distortion oscillator shape: a phase ramp bent by the waveform and read through a
// cosine. The editor's wave previews call the same function, so it is pure and always finite.
#include <cstdint>

namespace tarnel::voice {

inline constexpr std::uint8_t k_waveform_count = 8;

// One sample of waveform `wave` (0 Saw, 1 Square, 2 Pulse, 3 Double Sine, 4 Saw-Pulse,
// 5..7 Reso 1..3; any other value plays Saw) at `phase` (only its fractional part counts)
// with timbre `amount` (0 = plain cosine, 1 = full shape). Result in [-1, 1].
float phase_distortion_transfer(std::uint8_t wave, float phase, float amount);

}  // namespace tarnel::voice
