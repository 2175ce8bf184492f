/*
 * Takes one sample's vibrato parameters and converts them to settings, with the wave read first
 * because the depth scaling depends on it.
 */
#include "tarnel/src/modulation/vibrato_params.h"

#include "tarnel/src/params/synth_params.h"

namespace tarnel::modulation {

VibratoFrame read_vibrato(const params::SynthParams& params, float rate_sum) {
    VibratoFrame f;
    f.wave = static_cast<std::uint8_t>(params.vibrato_wave_value());
    // Each next() moves its smoother, so a second call would skip a sample.
    const auto rate = static_cast<float>(params.vib_rate.smoothed().next());
    f.depth_setting = static_cast<float>(params.vib_depth.smoothed().next());
    const auto delay = static_cast<float>(params.vib_delay.smoothed().next());
    f.settings = vibrato_settings(rate, f.depth_setting, delay, rate_sum, f.wave);
    return f;
}

}  // namespace tarnel::modulation
