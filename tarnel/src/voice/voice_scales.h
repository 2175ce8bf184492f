#pragma once
// The numbers the voices' sound is built on, shared by the one-voice path and the lanes so the
// two cannot drift apart.

namespace tarnel::voice {

// Envelope levels, rates and the 0..99 settings (vibrato depth and rate) run on this scale.
inline constexpr float k_stage_full_scale = 99.0f;

// A level's amplitude gain is 10^((level - full scale) / 40), taken as 2^ of the level below full
// scale times log2(10) / 40, less the gain of level 0 (10^(-99 / 40)) and scaled back to 1 at
// full scale.
inline constexpr float k_dca_octaves_per_level = 0.08304820f;
inline constexpr float k_dca_gain_floor = 0.003349655f;
inline constexpr float k_dca_gain_span = 0.99665034f;

// The pitch a voice's frequency is a ratio of (A4).
inline constexpr float k_reference_pitch_hz = 440.0f;

// In noise mode line 2's frequency becomes f * 5.4 + 250 Hz: the noise's band sits above the note.
inline constexpr float k_noise_pitch_scale = 5.4f;
inline constexpr float k_noise_pitch_offset_hz = 250.0f;

// One step of the fine detune (0..60 steps span 100 cents).
inline constexpr float k_fine_detune_cents_per_step = 1.6666666f;

}  // namespace tarnel::voice
