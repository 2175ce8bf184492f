#pragma once
// One sample of one active voice: advances its six envelopes, computes both lines' pitch,
// timbre and level, runs the two oscillators and mixes them by the line mode.
#include <array>
#include <optional>

#include "tarnel/src/voice/voice.h"
#include "tarnel/src/voice/voice_context.h"

namespace tarnel::voice {

// The voice's matrix sums for the destinations 1..8 in that order: Pitch (octaves), Amp,
// Line 1 Timbre, Line 2 Timbre, Line 1 Level, Line 2 Level, Detune, Vibrato Depth.
using VoiceDestinationSums = std::array<float, 8>;

struct StereoSample {
    float left;
    float right;
};

// Empty once the voice is released and both amplitude envelopes have finished. The sample is
// always finite: a voice whose arithmetic went non-finite plays silence for that sample
// instead of poisoning the whole mix.
std::optional<StereoSample> voice_tick(Voice& voice, const VoiceContext& context, const VoiceDestinationSums& sums);

// Velocity scaling factors of the DCW, DCA and DCO depth: 0 up to their velocity
// thresholds, 1 at full velocity (127 v above 102, 105 and 91).
struct VelocityScales {
    float timbre;
    float amplitude;
    float pitch;
};
VelocityScales velocity_scales(float velocity);

// Level 0..99 of an amplitude envelope as a linear gain: 0.5 dB per step, offset so that 0
// is silence and 99 is 1.
float dca_level_gain(float level);

}  // namespace tarnel::voice
