/*
 * Gathers both lines' parameters into the settings a voice uses, scaling key follow by 9 and
 * velocity amounts by 15. The plain settings are read first, then the DCW and DCA envelopes are
 * snapshotted. Those snapshots advance the envelope smoothers, so each full read counts as one
 * sample, whether it fills the caller's structs or returns a pair.
 */
#include "tarnel/src/voice/line_voice_settings.h"

#include "tarnel/src/params/synth_params.h"

namespace tarnel::voice {

namespace {

constexpr std::uint8_t k_line_select_doubled = 3;

// A stored wave index outside the eight waveforms plays Saw.
std::uint8_t wave_or_saw(std::int32_t index) { return index >= 0 && index < 8 ? static_cast<std::uint8_t>(index) : 0; }

void read_line(const params::LineParams& line, LineVoiceSettings& s) {
    read_line_plain_settings(line, s);
    snapshot_envelope(line.dcw_env, s.dcw_envelope);
    snapshot_envelope(line.dca_env, s.dca_envelope);
}

}  // namespace

// Leaves the envelopes in s untouched and advances no smoother.
void read_line_plain_settings(const params::LineParams& line, LineVoiceSettings& s) {
    s.dca_key_follow = static_cast<float>(line.dca_key_follow.value()) / 9.0f;
    s.dcw_key_follow = static_cast<float>(line.dcw_key_follow.value()) / 9.0f;
    s.amp_velocity_amount = static_cast<float>(line.vel_amp.value()) / 15.0f;
    s.timbre_velocity_amount = static_cast<float>(line.vel_wave.value()) / 15.0f;
    s.pitch_velocity_amount = static_cast<float>(line.vel_pitch.value()) / 15.0f;
    s.wave_a = wave_or_saw(line.wave.value());
    // With the second wave off, wave_b repeats the already checked wave_a, so wave_a has to be set
    // first.
    s.wave_b = line.wave_b_on.value() ? wave_or_saw(line.wave_b.value()) : s.wave_a;
}

LineVoiceSettingsPair line_voice_settings(const params::SynthParams& params, std::uint8_t line_select) {
    LineVoiceSettingsPair out;
    read_line_voice_settings(params, line_select, out.line1, out.line2);
    return out;
}

void read_line_voice_settings(const params::SynthParams& params, std::uint8_t line_select, LineVoiceSettings& line1,
                              LineVoiceSettings& line2) {
    read_line(params.line1, line1);
    read_line(params.line2, line2);
    if (line_select == k_line_select_doubled) line2 = line1;
}

}  // namespace tarnel::voice
