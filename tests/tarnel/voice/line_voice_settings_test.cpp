/*
 * Turns parameter values into voice settings by two routes and checks what arrives.
 * line_voice_settings reads both lines and moves the smoothers on by one step per call, so calling
 * it changes the parameter tree. The tests for it therefore run activate first, and a ramp is
 * started only after that. read_note_start_settings supplies the pitch envelopes and portamento
 * switch for a starting note, and the last test follows the same values through the link into a
 * VoiceManager.
 */
#include "tarnel/src/voice/line_voice_settings.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/voice/voice_params_link.h"

namespace tarnel::voice {
namespace {

// As at activation: every smoother starts at its parameter's value.
void activate(params::SynthParams& p) {
    for (const auto& entry : p.list_params()) entry.param.smoother_reset();
}

TEST(LineVoiceSettings, Defaults) {
    params::SynthParams p;
    activate(p);
    const auto s = line_voice_settings(p, 0);
    EXPECT_EQ(s.line1.wave_a, 0);
    EXPECT_EQ(s.line1.wave_b, 0);
    EXPECT_EQ(s.line2.wave_a, 1);
    EXPECT_EQ(s.line2.wave_b, 1);  // Wave B off: wave A twice
    EXPECT_EQ(s.line1.dca_envelope.stages[1].level, 70.0f);
    EXPECT_EQ(s.line1.dcw_envelope.stages[1].level, 40.0f);
    EXPECT_EQ(s.line1.dca_envelope.sustain_step, 2);
    EXPECT_EQ(s.line1.dca_envelope.end_step, 3);
    EXPECT_EQ(s.line1.amp_velocity_amount, 0.0f);
}

TEST(LineVoiceSettings, ValuesAreScaled) {
    params::SynthParams p;
    p.line1.wave_b_on.set_plain(true);
    p.line1.wave_b.set_plain(6);
    p.line1.dca_key_follow.set_plain(9);
    p.line1.dcw_key_follow.set_plain(3);
    p.line1.vel_amp.set_plain(15);
    p.line1.vel_wave.set_plain(5);
    p.line1.vel_pitch.set_plain(3);
    // Comes after the edits so that smoothed values start at the new settings instead of ramping
    // towards them.
    activate(p);
    const auto s = line_voice_settings(p, 2);
    EXPECT_EQ(s.line1.wave_a, 0);
    EXPECT_EQ(s.line1.wave_b, 6);
    EXPECT_FLOAT_EQ(s.line1.dca_key_follow, 1.0f);
    // Key follow is divided by 9 and the velocity amounts by 15, so 3 gives 1/3 here but 0.2 as
    // the pitch velocity amount below.
    EXPECT_FLOAT_EQ(s.line1.dcw_key_follow, 3.0f / 9.0f);
    EXPECT_FLOAT_EQ(s.line1.amp_velocity_amount, 1.0f);
    EXPECT_FLOAT_EQ(s.line1.timbre_velocity_amount, 5.0f / 15.0f);
    EXPECT_FLOAT_EQ(s.line1.pitch_velocity_amount, 0.2f);
    EXPECT_EQ(s.line2.wave_a, 1);
}

TEST(LineVoiceSettings, DoubledCopiesLineOneButStepsEverySmoother) {
    params::SynthParams p;
    p.line1.wave.set_plain(4);
    activate(p);
    p.line2.dcw_env.levels[0].set_plain(10);
    p.line2.dcw_env.levels[0].smoothed().set_target(48000.0f, 10);
    const std::int32_t before = p.line2.dcw_env.levels[0].smoothed().steps_left();
    // Two calls follow, each taking one step; a shorter ramp could run out and hide a missed step.
    ASSERT_GT(before, 3);
    const auto s = line_voice_settings(p, 3);
    EXPECT_EQ(s.line2.wave_a, 4);
    EXPECT_EQ(s.line2.dcw_envelope.stages[0].level, s.line1.dcw_envelope.stages[0].level);
    line_voice_settings(p, 3);
    EXPECT_EQ(p.line2.dcw_env.levels[0].smoothed().steps_left(), before - 2);
}

TEST(NoteStartSettings, ReadFromTheTree) {
    params::SynthParams p;
    p.line1.dco_env.levels[0].set_plain(64);
    p.line2.dco_env.levels[0].set_plain(100);
    p.line1.dco_env.sustain_step.set_plain(5);
    p.line1.dco_env.end_step.set_plain(2);  // never below the sustain step
    p.porta_on.set_plain(true);
    auto s = read_note_start_settings(p);
    EXPECT_TRUE(s.portamento_on);
    EXPECT_EQ(s.dco_envelopes[0].stages[0].level, 64.0f);
    EXPECT_EQ(s.dco_envelopes[1].stages[0].level, 100.0f);
    EXPECT_EQ(s.dco_envelopes[0].sustain_step, 5);
    // The end step of 2 is raised to the sustain step, 5.
    EXPECT_EQ(s.dco_envelopes[0].end_step, 5);
    EXPECT_FLOAT_EQ(s.velocity_sensitivity, 0.5f);
    p.line_sel.set_plain(3);
    s = read_note_start_settings(p);
    EXPECT_EQ(s.dco_envelopes[1].stages[0].level, 64.0f);  // doubled: line 1's pitch envelope

    // Through the link, a started note lights its key in the shared mask.
    VoiceManager vm;
    vm.note_on(0.7f, 61, voice_params_link(p));
    EXPECT_TRUE(p.note_queue->unpack_held_notes()[61]);
    EXPECT_EQ(vm.voices()[0].dco_envelope[1].stages[0].level, 64.0f);
}

}  // namespace
}  // namespace tarnel::voice
