/*
 * Turns the 0..99 settings into physical units and steps the shared wave held in the caller's
 * phase and time.
 */
#include "tarnel/src/modulation/vibrato.h"

#include <cmath>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/modulation/vibrato_curves.h"

namespace tarnel::modulation {

VibratoSettings vibrato_settings(float rate_setting, float depth_setting, float delay_setting, float rate_sum,
                                 std::uint8_t wave) {
    VibratoSettings s;
    // Modulation is added in setting units before the curve: setting 40 with a sum of 0.5 reads
    // 89.5, and the clamp stops larger sums at 99.
    s.rate_hz = vibrato_rate_curve(karvel::num::clamp_ignore_nan(rate_setting + 99.0f * rate_sum, 0.0f, 99.0f));
    s.depth_semitones = vibrato_depth_curve(depth_setting);
    if (wave == vibrato_wave::square) s.depth_semitones *= k_vibrato_square_depth_scale;
    s.delay_s = vibrato_delay_curve(delay_setting);
    return s;
}

float vibrato_next(float& phase, float& time_s, float rate_hz, float delay_s, std::uint8_t wave, float sample_rate) {
    const float sr = vibrato_sample_rate(sample_rate);
    return vibrato_step(phase, time_s, rate_hz / sr, 1.0f / sr, delay_s, wave);
}

}  // namespace tarnel::modulation
