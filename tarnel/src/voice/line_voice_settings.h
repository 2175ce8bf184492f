#pragma once
// One line's settings for one sample, read from the parameter tree once per sample and shared
// by every voice.
#include <cstdint>

#include "tarnel/src/voice/envelope_snapshot.h"

namespace tarnel::params {
class SynthParams;
struct LineParams;
}  // namespace tarnel::params

namespace tarnel::voice {

struct LineVoiceSettings {
    float dca_key_follow = 0.0f;          // "DCA Key Follow" 0..9, / 9
    float dcw_key_follow = 0.0f;          // "DCW Key Follow" 0..9, / 9
    float amp_velocity_amount = 0.0f;     // "Vel Amp" 0..15, / 15
    float timbre_velocity_amount = 0.0f;  // "Vel Wave" 0..15, / 15
    float pitch_velocity_amount = 0.0f;   // "Vel Pitch" 0..15, / 15
    EnvelopeSnapshot dcw_envelope;
    EnvelopeSnapshot dca_envelope;
    std::uint8_t wave_a = 0;  // Waveform 0..7
    std::uint8_t wave_b = 0;  // the second wave while "Wave B On", else wave_a
    bool operator==(const LineVoiceSettings&) const = default;
};

struct LineVoiceSettingsPair {
    LineVoiceSettings line1;
    LineVoiceSettings line2;
};

// [audio] Both lines' settings for this sample. In line select 3 (doubled) line 2 is a copy of
// line 1. All four timbre and amplitude envelope groups are read on every call, so each of
// their smoothers advances exactly once per sample whatever the line select.
LineVoiceSettingsPair line_voice_settings(const params::SynthParams& params, std::uint8_t line_select);
// [audio] Everything but the two envelopes: waves, key follows and velocity amounts (plain
// values; no smoother moves).
void read_line_plain_settings(const params::LineParams& line, LineVoiceSettings& settings);
// [audio] The same, written in place (no copies of the envelopes on the per-sample path).
void read_line_voice_settings(const params::SynthParams& params, std::uint8_t line_select, LineVoiceSettings& line1,
                              LineVoiceSettings& line2);

}  // namespace tarnel::voice
