#include "tarnel/src/modulation/vibrato.h"

#include <cmath>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/modulation/vibrato_curves.h"

namespace tarnel::modulation {

VibratoSettings vibrato_settings(float rate_setting, float depth_setting, float delay_setting, float rate_sum,
                                 std::uint8_t wave) {
    VibratoSettings s;
    s.rate_hz = vibrato_rate_curve(karvel::num::clamp_ignore_nan(rate_setting + 99.0f * rate_sum, 0.0f, 99.0f));
    s.depth_semitones = vibrato_depth_curve(depth_setting);
    if (wave == vibrato_wave::square) s.depth_semitones *= k_vibrato_square_depth_scale;
    s.delay_s = vibrato_delay_curve(delay_setting);
    return s;
}

float vibrato_next(float& phase, float& time_s, float rate_hz, float delay_s, std::uint8_t wave, float sample_rate) {
    const float sr = (sample_rate >= 1.0f && std::isfinite(sample_rate)) ? sample_rate : 1.0f;
    time_s += 1.0f / sr;
    if (time_s < delay_s) {
        phase = 0.0f;
        return 0.0f;
    }
    const float advanced = phase + rate_hz / sr;
    phase = advanced - std::floor(advanced);
    const float p = phase;
    switch (wave) {
        case vibrato_wave::saw_down: return 1.0f - 2.0f * p;
        case vibrato_wave::saw_up: return 2.0f * p - 1.0f;
        case vibrato_wave::square: return p < 0.5f ? 1.0f : 0.0f;
        default:
            if (p < 0.25f) return 4.0f * p;
            if (p < 0.75f) return 2.0f - 4.0f * p;
            return 4.0f * p - 4.0f;
    }
}

float vibrato_factor(float depth_semitones, float value) {
    const float semitones = depth_semitones * value;
    return semitones == 0.0f ? 1.0f : std::exp2(semitones / 12.0f);
}

}  // namespace tarnel::modulation
