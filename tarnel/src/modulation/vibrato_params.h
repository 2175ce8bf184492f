#pragma once
// Reads the vibrato parameters for one sample.
#include <cstdint>

#include "tarnel/src/modulation/vibrato.h"

namespace tarnel::params {
class SynthParams;
}

namespace tarnel::modulation {

struct VibratoFrame {
    VibratoSettings settings;
    std::uint8_t wave;    // 0..3
    float depth_setting;  // the rounded 0..99 depth setting, for voices whose depth is modulated
};

// [audio] Advances the smoothers of "Vibrato Rate", "Vibrato Depth" and "Vibrato Delay" by one
// sample; `rate_sum` is the previous sample's Vibrato Rate modulation sum.
VibratoFrame read_vibrato(const params::SynthParams& params, float rate_sum);

}  // namespace tarnel::modulation
