#pragma once
// A slow sine/cosine pair advanced by rotation instead of calling sin per sample. The pair is
// renormalised every 4096 steps so rounding never lets its amplitude drift.
#include <cmath>
#include <cstdint>

namespace karvel::effects {

struct QuadratureOscillator {
    float sine = 0.0f;
    float cosine = 1.0f;
    float step_sine = 0.0f;
    float step_cosine = 1.0f;
    std::uint32_t count = 0;

    // Starts at `start_angle` radians and turns by `frequency` Hz at `sample_rate`; the start
    // pair and the step are taken in single precision.
    void set(double start_angle, float frequency, float sample_rate) {
        sine = static_cast<float>(std::sin(start_angle));
        cosine = static_cast<float>(std::cos(start_angle));
        const float step = 2.0f * 3.14159265358979f * frequency / sample_rate;
        step_sine = std::sin(step);
        step_cosine = std::cos(step);
        count = 0;
    }

    // One step; afterwards `sine` and `cosine` hold the new pair.
    void advance() noexcept {
        const float s = sine * step_cosine + cosine * step_sine;
        const float c = cosine * step_cosine - sine * step_sine;
        sine = s;
        cosine = c;
        if (++count >= 4096) {
            count = 0;
            const float norm = std::sqrt(s * s + c * c);
            if (norm > 0.0f) {
                sine = s / norm;
                cosine = c / norm;
            }
        }
    }
};

}  // namespace karvel::effects
