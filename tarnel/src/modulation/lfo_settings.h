#pragma once
// Reads an LFO's settings for one sample: its phase increment (free or tempo-synced rate), its
// shape and its fade-in delay, shared by every voice.
#include <cstdint>

namespace karvel::params::lfo {
class LfoParams;
}

namespace tarnel::modulation {

struct LfoSettings {
    std::uint64_t increment;
    std::uint8_t shape;
    float delay_s;  // 0 for none
};

// [audio] Advances the rate's smoother by one sample: call once per sample per LFO. The rate is
// the synced rate when the sync choice is 1..12 (the tempo as the host gives it, 120 BPM when
// it gives none), else the "Rate" parameter.
LfoSettings read_lfo_settings(const karvel::params::lfo::LfoParams& group, float tempo_bpm, float sample_rate);

}  // namespace tarnel::modulation
