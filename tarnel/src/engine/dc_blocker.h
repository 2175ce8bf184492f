#pragma once
// The output DC blocker: a one-pole high-pass at 24 Hz on each channel of the voice mix.
#include <cmath>

namespace tarnel::engine {

// Pole of the blocker: exp(-2 pi 24 / rate).
inline float dc_blocker_coefficient(float sample_rate) { return std::exp(-150.79645f / sample_rate); }

struct DcBlockerChannel {
    float x_prev = 0.0f;
    float y_prev = 0.0f;

    // The mix is scaled by 1 / (2 sqrt 2) on the way in. A state gone non-finite starts over.
    float process(float mix, float coefficient) {
        if (!std::isfinite(x_prev) || !std::isfinite(y_prev)) {
            x_prev = 0.0f;
            y_prev = 0.0f;
        }
        const float x = 0.35355338f * mix;
        const float y = x - x_prev + coefficient * y_prev;
        x_prev = x;
        y_prev = y;
        return y;
    }

    void reset() { *this = DcBlockerChannel{}; }
};

}  // namespace tarnel::engine
