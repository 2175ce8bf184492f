#pragma once
// The matrix's source values for one voice, or for the pass that runs when no voice is active.
#include <cstdint>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/modulation/mod_matrix.h"

namespace tarnel::modulation {

// The shared controller sources, current for this sample.
struct ModControllers {
    float mod_wheel = 0.0f;    // 0..1
    float pitch_bend = 0.0f;   // -1..1
    float aftertouch = 0.0f;   // 0..1
    float breath = 0.0f;       // 0..1
    float pedal = 0.0f;        // smoothed 0..1
    float pedal_latch = 0.0f;  // smoothed 0..1
};

// One voice's own sources after they have advanced this sample.
struct VoiceModSources {
    float env1 = 0.0f;      // 0..1
    float env2 = 0.0f;      // 0..1
    float lfo1 = 0.0f;      // -1..1, after the fade-in
    float lfo2 = 0.0f;      // -1..1
    float velocity = 0.0f;  // 0..1, not curved
    std::uint8_t note = 60;
    float random = 0.0f;  // [-1, 1), drawn at note start
};

// -1 at note 0, 0 at middle C (60), 1 from note 120 up.
inline float key_track_value(std::uint8_t note) {
    return karvel::num::clamp_ignore_nan((static_cast<float>(note) - 60.0f) / 60.0f, -1.0f, 1.0f);
}

inline ModSourceValues voiceless_mod_source_values(const ModControllers& c) {
    ModSourceValues v{};  // envelopes, LFOs, velocity, key track and random are 0
    v[mod_source::mod_wheel] = c.mod_wheel;
    v[mod_source::pitch_bend] = c.pitch_bend;
    v[mod_source::aftertouch] = c.aftertouch;
    v[mod_source::breath] = c.breath;
    v[mod_source::pedal] = c.pedal;
    v[mod_source::pedal_latch] = c.pedal_latch;
    return v;
}

inline ModSourceValues voice_mod_source_values(const VoiceModSources& s, const ModControllers& c) {
    ModSourceValues v = voiceless_mod_source_values(c);
    v[mod_source::env1] = s.env1;
    v[mod_source::env2] = s.env2;
    v[mod_source::lfo1] = s.lfo1;
    v[mod_source::lfo2] = s.lfo2;
    v[mod_source::velocity] = s.velocity;
    v[mod_source::key_track] = key_track_value(s.note);
    v[mod_source::random] = s.random;
    return v;
}

}  // namespace tarnel::modulation
