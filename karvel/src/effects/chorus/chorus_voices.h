#pragma once
// The chorus's voice layout: the constant-power pan law across the voices and the display
// position of each voice. Pure functions.
#include <array>
#include <cstdint>

namespace karvel::effects {

inline constexpr int k_chorus_max_voices = 4;

struct VoiceGain {
    float left = 0.0f;
    float right = 0.0f;
};

using ChorusVoiceGains = std::array<VoiceGain, k_chorus_max_voices>;

// Gains of voices 0..n-1 (n above 4 counts as 4): voice 0 at the left, voice n-1 at the
// right at spread 1, all at the centre at spread 0, constant total power throughout.
ChorusVoiceGains chorus_voice_spread(std::uint8_t voice_count, float spread);

// The display position of voice i across [-x, x]; 0 for fewer than two voices.
float chorus_voice_offset(std::uint8_t voice_count, std::uint8_t voice_index, float x);

}  // namespace karvel::effects
