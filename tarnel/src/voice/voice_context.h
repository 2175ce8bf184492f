#pragma once
// What every voice reads for one sample: both lines' settings and the sample's pitch,
// vibrato, detune, glide and line-mode values. The engine builds it once per sample.
#include <cstdint>

#include "tarnel/src/voice/line_voice_settings.h"

namespace tarnel::voice {

struct VoiceContext {
    LineVoiceSettings line1;
    LineVoiceSettings line2;
    float sample_rate = 44100.0f;
    float octave_factor = 1.0f;          // 2^"Octave"
    float detune_ratio = 1.0f;           // line 2's detune as a frequency ratio
    float detune_coarse_cents = 0.0f;    // 1200 * octaves + 100 * notes
    float detune_fine = 0.0f;            // "Detune Fine", 1/60-semitone units
    float vibrato_value = 0.0f;          // shared vibrato wave value
    float vibrato_depth_raw = 0.0f;      // smoothed "Vibrato Depth" 0..99
    float vibrato_factor = 1.0f;         // shared vibrato as a frequency ratio
    float bend_factor = 1.0f;            // pitch bend as a frequency ratio
    float portamento_time = 0.1f;        // seconds per octave
    float dc_coefficient = 0.99658644f;  // pole of the ring-mode DC blockers
    std::uint8_t line_select = 0;        // LineSelect 0..3
    std::uint8_t vibrato_wave = 0;       // VibratoWave 0..3
    std::uint8_t line_modulation = 0;    // LineModulation: 0 none, 1 ring, 2 noise
    std::uint8_t portamento_on = 0;
    bool operator==(const VoiceContext&) const = default;
};

}  // namespace tarnel::voice
