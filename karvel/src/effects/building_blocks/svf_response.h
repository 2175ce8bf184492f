#pragma once
// The state-variable filter's magnitude at a frequency, for the filter effect's display: the
// filter exactly as Svf::process runs it (cutoff limited to 20 .. 0.45 of the rate, NaN at
// 20; resonance limited to 0 .. 0.99, damping k = 2 (1 - res)). The trapezoidal filter is its
// analog prototype at the prewarped frequency R = tan(pi f / sr) / tan(pi fc / sr):
// low-pass 1 / D, high-pass R^2 / D, band-pass R / D, notch |1 - R^2| / D, with
// D = sqrt((1 - R^2)^2 + (k R)^2). Pure; safe on any thread.
#include <cstdint>

namespace karvel::effects {

float svf_magnitude(std::uint8_t mode, float cutoff_hz, float resonance, float freq_hz, float sample_rate);

}  // namespace karvel::effects
