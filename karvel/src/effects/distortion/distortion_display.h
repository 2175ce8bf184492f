#pragma once
// Pure helpers for the distortion panel's curves; safe on any thread.
#include <cstdint>

namespace karvel::effects {

// The static shaper curve (no oversampling, anti-aliasing or level matching), offset so
// that x = 0 gives 0.
float shaper_difference(std::uint8_t shape, float drive, float bias, float x);

// |tone stage| x |presence shelf| at f. Presence is used as given (no quantising, no bypass).
float dist_tone_magnitude(float tone, float presence_db, float freq_hz, float sample_rate);

}  // namespace karvel::effects
