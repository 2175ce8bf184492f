#pragma once
// Magnitude responses of the small filters, for the editor's effect displays. Pure functions,
// safe on any thread; the displays call them at 48000 Hz.
#include "karvel/src/effects/building_blocks/one_pole.h"

namespace karvel::effects {

// |H_hcut * (1 - H_lcut)| of the delay loop filter, H_a = a / (1 - (1 - a) e^-jw), H_0 = 0.
float one_pole_response(OnePoleCutCoeffs coeffs, float freq_hz, float sample_rate);

// Magnitude of one one-pole low-pass at cutoff fc (the chorus tone).
float one_pole_magnitude(float cutoff_hz, float freq_hz, float sample_rate);

// Second-order Butterworth high-pass magnitude of the distortion low cut (cutoff floor 20 Hz).
float low_cut_magnitude(float cutoff_hz, float freq_hz, float sample_rate);

struct CrossoverPowers {
    float low = 0.0f;
    float high = 0.0f;
};

// Powers (not magnitudes) of the distortion crossover's two bands; they sum to 1.
CrossoverPowers crossover_split_response(float crossover_hz, float freq_hz, float sample_rate);

}  // namespace karvel::effects
