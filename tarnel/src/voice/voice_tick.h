#pragma once
// One sample of one active voice: advances its six envelopes, computes both lines' pitch,
// timbre and level, runs the two oscillators and mixes them by the line mode.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "tarnel/src/voice/exp2_rounded.h"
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

// What the oscillators need of a voice for one sample, worked out from its envelopes, glide,
// the shared pitch values and its modulation sums (steps 1 to 13 of a tick).
struct VoiceFrame {
    float f1 = 0.0f;  // line frequencies, Hz
    float f2 = 0.0f;
    float d1 = 0.0f;  // timbre amounts 0..1
    float d2 = 0.0f;
    float a1 = 0.0f;  // amplitude envelope gains
    float a2 = 0.0f;
    float lv1 = 1.0f;  // line levels 0..2
    float lv2 = 1.0f;
    float gain = 0.0f;  // Amp factor times the velocity-curve gain

    // The parts of the frequencies that stay put while only the shared vibrato moves.
    float pitch_factor = 1.0f;  // 2^(Pitch sum)
    float detune_ratio = 1.0f;
    float pitch_ratio[2] = {1.0f, 1.0f};
    float own_vibrato_depth = 0.0f;  // semitones, while own_vibrato
    bool own_vibrato = false;        // the voice's Vibrato Depth sum is not 0

    // Velocity factors of the two lines' timbre and amplitude levels and pitch depth.
    float dcw_scale[2] = {1.0f, 1.0f};
    float dca_scale[2] = {1.0f, 1.0f};
    float pitch_depth[2] = {1.0f, 1.0f};

    // Still moving towards the note (portamento).
    bool gliding = false;
    // Every envelope runner at rest: with the same settings, sums and key, a further call would
    // leave them where they are.
    bool runners_resting = false;
};

// Steps 1 to 13 of a tick: advances the six envelopes and the glide and fills `frame`. False
// once the voice is released and both amplitude envelopes have finished (the frame is then
// left partly filled and no sample is produced). `settings_held` tells that the context, key
// and released flag are those of this voice's previous call (only the sums may differ): its
// runners on their way through a stage then repeat their steps (the same result).
bool voice_control(Voice& voice, const VoiceContext& context, const VoiceDestinationSums& sums, VoiceFrame& frame,
                   bool settings_held = false);

// Step 7 and the glide's part of step 9: one step of the glide towards the note and its
// frequency ratio (voice.glide_ratio). True while the glide has not reached the note. Inline:
// every gliding voice takes it every sample.
inline bool voice_glide(Voice& v, const VoiceContext& ctx) {
    const float n = static_cast<float>(v.note);
    if (ctx.portamento_on != 0) {
        const float step = 12.0f / ((ctx.portamento_time > 0.001f ? ctx.portamento_time : 0.001f) * ctx.sample_rate);
        const float gap = n - v.glide_pitch;
        if (!(std::fabs(gap) > step)) {  // also a NaN step or pitch: land on the note
            v.glide_pitch = n;
        } else if (gap > 0.0f) {
            v.glide_pitch += step;
        } else {
            v.glide_pitch -= step;
        }
    } else {
        v.glide_pitch = n;
    }
    // 9, the glide's part: its frequency ratio, worked out again when the glide moved.
    if (!(v.glide_pitch == v.glide_key)) {
        v.glide_ratio = exp2_rounded((v.glide_pitch - 69.0f) / 12.0f);
        v.glide_key = v.glide_pitch;
    }
    return !(v.glide_pitch == n);
}

// The envelopes' part of voice_control for a voice whose context, sums and key have not
// changed since `frame` was made and which is not gliding: the six runners advance and the
// pitch ratios, timbre amounts and amplitude gains follow their levels, exactly as
// voice_control would do it; the rest of the frame holds. The line frequencies f1 and f2 are
// left as they were (update_frame_pitch works them out). False once the note has ended.
bool voice_envelopes_step(Voice& voice, const VoiceContext& context, const VoiceDestinationSums& sums, VoiceFrame& frame);

// The six runners of a voice by slot: the bits of a runner mask.
namespace runner_slot {
inline constexpr std::uint32_t dco1 = 0;
inline constexpr std::uint32_t dco2 = 1;
inline constexpr std::uint32_t dcw1 = 2;
inline constexpr std::uint32_t dcw2 = 3;
inline constexpr std::uint32_t dca1 = 4;
inline constexpr std::uint32_t dca2 = 5;
inline constexpr std::uint32_t count = 6;
}  // namespace runner_slot

// voice_envelopes_step for a voice whose runners of `done` (bit s for slot s) have already
// taken this sample's step elsewhere (the same step cruise() takes): the others advance, and
// the pitch ratios, timbre amounts and amplitude gains are worked out from the levels.
bool voice_envelopes_finish(Voice& voice, const VoiceContext& context, const VoiceDestinationSums& sums, VoiceFrame& frame,
                            std::uint32_t done);

// The runners (bit s for slot s) that are moving but cannot cruise(): each of their samples
// takes a full advance (the first step of a stage, a fast release).
std::uint32_t runners_moving_without_cruise(const Voice& voice, const VoiceContext& context, const VoiceFrame& frame);

// The frame's line frequencies again from its pitch parts, the voice's glide and the context's
// vibrato, bend and octave: all a frame needs when only the shared vibrato moved.
void update_frame_pitch(const Voice& voice, const VoiceContext& context, VoiceFrame& frame);

// The voice's own vibrato factor (while frame.own_vibrato) at the context's vibrato value.
float own_vibrato_factor(const VoiceFrame& frame, const VoiceContext& context);

// Samples a noise sign holds: round(sample rate / 5512.5), at least 1.
std::uint32_t noise_hold_samples(float sample_rate);

// Steps 14 to 17: both oscillators, the line mix and the voice gain; advances the phases. The
// sample is always finite.
float voice_oscillate(Voice& voice, const VoiceContext& context, const VoiceFrame& frame);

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
