/*
 * Checks how the voice manager deals notes out to eight voices: which voice a new note takes, how
 * a taken or choked voice fades before it changes note or falls idle, and what a note captures as
 * it starts. The fixture owns the held-note mask and the settings, and the manager reaches them
 * through the link passed with each call. Fades move only when advance_voice_fades is called, once
 * per sample, so the tests step them by hand. They also write levels, stages and pitches straight
 * into the voices to set up a situation.
 */
#include "tarnel/src/voice/voice_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "tests/support/alloc_counter.h"
#include "tests/support/non_finite.h"

namespace tarnel::voice {
namespace {

using tarnel_test::k_nan;

struct Fixture {
    // One bit per note in two words of 64, which covers notes 0 to 127.
    std::atomic<std::uint64_t> held[2]{0, 0};
    NoteStartSettings settings{};
    VoiceManager vm;

    // Returns a copy of the settings as they are at the time of the call, so a test can edit them
    // between notes.
    static NoteStartSettings read(const void* self) { return static_cast<const Fixture*>(self)->settings; }
    // The link holds pointers into this fixture and is valid only as long as the fixture lives.
    VoiceParamsLink link() { return {held, &Fixture::read, this}; }

    // Note 72 is bit 8 of word 1: 72 >> 6 = 1 and 72 & 63 = 8. Only notes up to 127 may be asked
    // for, as a higher one would index past the array.
    bool held_bit(int note) const { return (held[note >> 6].load() >> (note & 63)) & 1u; }
    Voice& voice(std::size_t k) { return vm.voices()[k]; }
    // Fading and released voices count too, as long as they are active.
    int active_count() const {
        int n = 0;
        for (const Voice& v : vm.voices()) n += v.active ? 1 : 0;
        return n;
    }
    // Runs the fade step `calls` times; returns the call on which voice k stopped fading (0: never).
    int fade_until_playing(std::size_t k, float sr, int calls) {
        for (int i = 1; i <= calls; ++i) {
            vm.advance_voice_fades(sr, link());
            // Read after the step, so the result counts from 1. A voice that has faded out to idle
            // also ends in Playing, so callers look at `active` to tell it from one that took a
            // new note.
            if (voice(k).fade_state == FadeState::Playing) return i;
        }
        return 0;
    }
};

// --- stealing -------------------------------------------------------------------------------

struct StealVoice {
    // The values the choice depends on; a smaller age means an older note, and dca1 and dca2 are
    // the levels of the two amplitude runners.
    FadeState fade = FadeState::Playing;
    bool released = false;
    float dca1 = 50.0f;
    float dca2 = 0.0f;
    std::uint64_t age = 1;
};

struct StealCase {
    const char* name;
    std::array<StealVoice, 8> voices;
    std::size_t expected;
};

StealVoice held(std::uint64_t age) { return {FadeState::Playing, false, 50.0f, 0.0f, age}; }
StealVoice rel(std::uint64_t age, float l1, float l2 = 0.0f) { return {FadeState::Playing, true, l1, l2, age}; }
// Both levels are zero, so a fading voice would look like the quietest one if loudness were looked
// at before the fade state.
StealVoice fading(std::uint64_t age, bool released = false, FadeState f = FadeState::FadingToRetrigger) {
    return {f, released, 0.0f, 0.0f, age};
}

// The cases fix the order of the rules: voices that do not fade come first, then released ones,
// then the quieter, then the older, then the lower index.
TEST(ChooseVoiceToSteal, Rules) {
    // A voice counts as loud as its louder runner: 5 and 70 give 70, which loses to 60. With one
    // NaN the other runner counts, so NaN and 10 is quieter than 20. In the zero case voice 2 has
    // -0 and +0 and still ranks below the two +0 of voice 1, although it is newer. When all fade,
    // the released voice of age 2 goes before the held one of age 1.
    const StealCase cases[] = {
        {"all held: oldest", {held(5), held(3), held(8), held(1), held(9), held(7), held(4), held(6)}, 3},
        {"released before held, even if newer",
         {held(1), held(2), rel(10, 80), held(3), held(4), held(5), held(6), held(7)},
         2},
        {"among released the quieter",
         {held(1), rel(9, 60), rel(10, 20), rel(2, 40), held(3), held(4), held(5), held(6)},
         2},
        {"louder runner counts", {held(1), rel(9, 5, 70), rel(10, 60), held(2), held(3), held(4), held(5), held(6)}, 2},
        {"equal levels: older", {held(1), rel(9, 30), rel(4, 30), rel(6, 30), held(2), held(3), held(5), held(7)}, 2},
        {"NaN runner yields to the other",
         {held(1), rel(9, k_nan, 10), rel(4, 20), held(2), held(3), held(5), held(6), held(7)},
         1},
        {"both NaN ranks above every level",
         {held(1), rel(2, k_nan, k_nan), rel(9, 90), held(3), held(4), held(5), held(6), held(7)},
         2},
        {"-0 is below +0", {held(1), rel(2, 0.0f), rel(9, -0.0f), held(3), held(4), held(5), held(6), held(7)}, 2},
        {"not fading before fading",
         {fading(1, true), fading(2, true, FadeState::FadingOut), held(12), held(10), fading(3), fading(4), fading(5),
          fading(6)},
         3},
        {"all fading: released, then older",
         {fading(7), fading(3, true), fading(1), fading(2, true, FadeState::FadingOut), fading(4), fading(5), fading(6),
          fading(8)},
         3},
        {"full tie keeps the earlier index",
         {rel(3, 10), rel(3, 10), held(1), held(2), held(4), held(5), held(6), held(7)},
         0},
    };
    for (const auto& c : cases) {
        std::array<Voice, 8> voices;
        for (std::size_t i = 0; i < 8; ++i) {
            voices[i].active = true;
            voices[i].fade_state = c.voices[i].fade;
            voices[i].released = c.voices[i].released;
            voices[i].dca[0].level = c.voices[i].dca1;
            voices[i].dca[1].level = c.voices[i].dca2;
            voices[i].age = c.voices[i].age;
        }
        EXPECT_EQ(choose_voice_to_steal(voices.data(), 8), c.expected) << c.name;
    }
    std::array<Voice, 2> two;
    // An empty list gives 0 as well, the same index as a list of one, so the result alone does not
    // show whether there was a voice.
    EXPECT_EQ(choose_voice_to_steal(two.data(), 0), 0u);
    EXPECT_EQ(choose_voice_to_steal(two.data(), 1), 0u);
}

TEST(VoiceManager, NinthNoteStealsOldestAfterFade) {
    Fixture f;
    for (int i = 0; i < 8; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(60 + i), f.link());
    EXPECT_EQ(f.active_count(), 8);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(f.voice(k).note, 60 + k);

    // All voices are held, so the oldest, voice 0, is taken. The new note waits in the pending
    // fields, while its held bit is set at once, because the key is already down.
    f.vm.note_on(0.5f, 72, f.link());
    Voice& v0 = f.voice(0);
    EXPECT_EQ(v0.fade_state, FadeState::FadingToRetrigger);
    EXPECT_EQ(v0.note, 60);  // still sounds its old note while fading
    EXPECT_EQ(v0.pending_note, 72);
    EXPECT_TRUE(f.held_bit(72));

    // 3 ms at 44.1 kHz: the fade ends on the 133rd call, the new note starts in that call.
    EXPECT_EQ(f.fade_until_playing(0, 44100.0f, 200), 133);
    EXPECT_EQ(v0.note, 72);
    EXPECT_FLOAT_EQ(v0.velocity, 0.5f);
    EXPECT_EQ(v0.fade_gain, 1.0f);
    // Ages count the notes played, so the ninth note has age 9.
    EXPECT_EQ(v0.age, 9u);
}

TEST(VoiceManager, FadeLengthsAndSmoothstep) {
    struct Case {
        float sr;
        int calls;
    };
    // 3 ms are 132.3, 144 and 288 samples at these rates, and the voice ends on the first call
    // past that length: 133, 145 and 289.
    for (const Case c : {Case{44100.0f, 133}, Case{48000.0f, 145}, Case{96000.0f, 289}}) {
        Fixture f;
        f.vm.note_on(1.0f, 60, f.link());
        f.vm.choke_note(60, f.link());
        ASSERT_EQ(f.voice(0).fade_state, FadeState::FadingOut);
        float previous = 1.0f;
        int ended = 0;
        for (int i = 1; i <= 400 && !ended; ++i) {
            f.vm.advance_voice_fades(c.sr, f.link());
            if (!f.voice(0).active) {
                ended = i;
            } else {
                const float g = f.voice(0).fade_gain;
                // The gain has to fall on every call, without a flat step or a rise.
                EXPECT_LT(g, previous);
                const float cnt = f.voice(0).fade_countdown;
                // The countdown runs from 1 to 0, and the curve is flat at both ends: 1 gives 1,
                // 0.5 gives 0.5 and 0 gives 0.
                EXPECT_FLOAT_EQ(g, (3.0f - 2.0f * cnt) * cnt * cnt);
                previous = g;
            }
        }
        EXPECT_EQ(ended, c.calls) << c.sr;
        // The idle voice is left at full gain and in Playing, so nothing of the old fade reaches
        // the next note that uses it.
        EXPECT_EQ(f.voice(0).fade_gain, 1.0f);
        EXPECT_EQ(f.voice(0).fade_state, FadeState::Playing);
        EXPECT_FALSE(f.held_bit(60));
    }
}

TEST(VoiceManager, UnusableSampleRateEndsFadesAtOnce) {
    // A step worked out from such a rate could be zero, negative or NaN, and the countdown might
    // then never end and keep the voice from its new note. One call has to finish the fade
    // instead.
    for (float sr : {0.0f, -48000.0f, k_nan, std::numeric_limits<float>::infinity()}) {
        Fixture f;
        for (int i = 0; i < 9; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(40 + i), f.link());
        f.vm.advance_voice_fades(sr, f.link());
        EXPECT_EQ(f.voice(0).fade_state, FadeState::Playing) << sr;
        EXPECT_EQ(f.voice(0).note, 48) << sr;
    }
}

TEST(VoiceManager, TenthNoteTakesAnotherVoiceThenRetargetsWhenAllFade) {
    Fixture f;
    for (int i = 0; i < 8; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(60 + i), f.link());
    // Note 80 takes voice 0. That voice is now fading and ranks behind the others, so note 81
    // takes voice 1.
    f.vm.note_on(0.8f, 80, f.link());
    f.vm.note_on(0.8f, 81, f.link());
    EXPECT_EQ(f.voice(0).pending_note, 80);
    EXPECT_EQ(f.voice(1).pending_note, 81);
    for (int i = 0; i < 5; ++i) f.vm.advance_voice_fades(44100.0f, f.link());
    // Six more notes take voices 2 to 7, the ones not yet fading.
    for (int i = 82; i < 88; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(i), f.link());
    for (const Voice& v : f.vm.voices()) EXPECT_NE(v.fade_state, FadeState::Playing);
    // All fading: the oldest is re-targeted, its countdown carries on.
    const float countdown = f.voice(0).fade_countdown;
    f.vm.note_on(0.8f, 90, f.link());
    EXPECT_EQ(f.voice(0).pending_note, 90);
    // Starting the countdown afresh would make the gain of the old note jump back up in the middle
    // of its fade.
    EXPECT_EQ(f.voice(0).fade_countdown, countdown);
    EXPECT_TRUE(f.held_bit(80));  // the lost note keeps its bit until its key-off
    // No voice plays or awaits note 80 any more, yet its key-off must still clear the bit.
    f.vm.note_off(80, f.link());
    EXPECT_FALSE(f.held_bit(80));
}

TEST(VoiceManager, PendingNoteReleasedDuringFadeStartsReleased) {
    Fixture f;
    for (int i = 0; i < 8; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(60 + i), f.link());
    f.vm.note_on(0.8f, 72, f.link());
    f.vm.note_off(72, f.link());
    // The key-off is kept with the waiting note. Without it the note would start as held after its
    // key had gone up, and no further key-off would come to release it.
    EXPECT_TRUE(f.voice(0).pending_released);
    EXPECT_FALSE(f.voice(0).released);  // its own note 60 is still held
    f.fade_until_playing(0, 44100.0f, 200);
    EXPECT_EQ(f.voice(0).note, 72);
    EXPECT_TRUE(f.voice(0).released);
    EXPECT_FALSE(f.held_bit(72));
}

TEST(VoiceManager, ChokeOfPendingNoteLeavesVoiceIdle) {
    Fixture f;
    for (int i = 0; i < 8; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(60 + i), f.link());
    f.vm.note_on(0.8f, 72, f.link());
    for (int i = 0; i < 10; ++i) f.vm.advance_voice_fades(44100.0f, f.link());
    const float countdown = f.voice(0).fade_countdown;
    // The choke drops the waiting note but lets the old one finish its fade from where it is, now
    // towards idle.
    f.vm.choke_note(72, f.link());
    EXPECT_EQ(f.voice(0).fade_state, FadeState::FadingOut);
    EXPECT_EQ(f.voice(0).fade_countdown, countdown);
    // Ten of the 133 calls are already done, which leaves 123.
    EXPECT_EQ(f.fade_until_playing(0, 44100.0f, 200), 123);
    EXPECT_FALSE(f.voice(0).active);
    EXPECT_FALSE(f.held_bit(72));
}

TEST(VoiceManager, SilentReleasedVoiceIsStolenWithoutFade) {
    Fixture f;
    for (int i = 0; i < 8; ++i) f.vm.note_on(0.8f, static_cast<std::uint8_t>(60 + i), f.link());
    f.vm.note_off(63, f.link());
    // With both amplitude runners finished there is nothing left to hear. The voice still goes
    // through the fading state, but the first step already starts the new note.
    f.voice(3).dca[0].finished = 1;
    f.voice(3).dca[1].finished = 1;
    f.vm.note_on(0.8f, 70, f.link());
    EXPECT_EQ(f.voice(3).fade_state, FadeState::FadingToRetrigger);
    f.vm.advance_voice_fades(44100.0f, f.link());
    EXPECT_EQ(f.voice(3).note, 70);
    EXPECT_EQ(f.voice(3).fade_state, FadeState::Playing);
}

TEST(VoiceManager, SameNoteTwiceAndOneNoteOff) {
    Fixture f;
    f.vm.note_on(0.8f, 60, f.link());
    f.vm.note_on(0.8f, 60, f.link());
    // The second strike takes a voice of its own, while both share one bit in the mask; a single
    // key-off therefore releases both voices.
    EXPECT_EQ(f.active_count(), 2);
    EXPECT_TRUE(f.held_bit(60));
    f.vm.note_off(60, f.link());
    EXPECT_TRUE(f.voice(0).released);
    EXPECT_TRUE(f.voice(1).released);
    EXPECT_FALSE(f.held_bit(60));
}

TEST(VoiceManager, HeldNoteMaskSkipsHighNotesAndClearsOnReset) {
    Fixture f;
    f.vm.note_on(0.8f, 3, f.link());
    f.vm.note_on(0.8f, 127, f.link());
    // 200 >> 6 is 3, past the two words of the mask, so a bit for this note would be written
    // outside the array.
    f.vm.note_on(0.8f, 200, f.link());  // starts, but has no bit
    EXPECT_EQ(f.held[0].load(), std::uint64_t{1} << 3);
    EXPECT_EQ(f.held[1].load(), std::uint64_t{1} << 63);
    EXPECT_EQ(f.active_count(), 3);
    f.vm.reset_voices(f.link());
    EXPECT_EQ(f.held[0].load(), 0u);
    EXPECT_EQ(f.held[1].load(), 0u);
    EXPECT_EQ(f.active_count(), 0);
    EXPECT_EQ(f.vm.played, 0u);
    // The counter goes on through a reset. The notes' random values are made from it, so notes
    // after the reset do not repeat the earlier ones.
    EXPECT_EQ(f.vm.note_counter, 3u);
}

TEST(VoiceManager, BadVelocityIsClamped) {
    Fixture f;
    f.vm.note_on(std::numeric_limits<float>::infinity(), 60, f.link());
    // NaN needs care of its own, because every comparison with it is false and a plain clamp would
    // let it through.
    f.vm.note_on(k_nan, 61, f.link());
    f.vm.note_on(-3.0f, 62, f.link());
    EXPECT_EQ(f.voice(0).velocity, 1.0f);
    EXPECT_EQ(f.voice(1).velocity, 0.0f);
    EXPECT_EQ(f.voice(2).velocity, 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(f.voice(k).velocity_gain));
}

TEST(VoiceManager, GlideStart) {
    Fixture f;
    f.settings.portamento_on = true;
    f.vm.note_on(0.8f, 60, f.link());
    EXPECT_EQ(f.voice(0).glide_pitch, 60.0f);  // first note: no glide
    // The pitch now differs from the note, so the next check can tell a glide from the current
    // pitch, 61.5, from one that starts at note 60.
    f.voice(0).glide_pitch = 61.5f;            // as if it had been gliding
    f.vm.note_on(0.8f, 67, f.link());
    EXPECT_EQ(f.voice(1).glide_pitch, 61.5f);  // newest voice counts
    f.voice(1).glide_pitch = 64.0f;
    f.vm.note_on(0.8f, 70, f.link());
    EXPECT_EQ(f.voice(2).glide_pitch, 64.0f);
    // All voices gone: glide from the last note played.
    for (Voice& v : f.vm.voices()) v.active = false;
    // Voice 2 was left at pitch 64, but an idle voice does not count: the glide starts from 70,
    // the last note.
    f.vm.note_on(0.8f, 50, f.link());
    EXPECT_EQ(f.voice(0).glide_pitch, 70.0f);
    // After a reset the first note starts at its own pitch.
    f.vm.reset_voices(f.link());
    f.vm.note_on(0.8f, 40, f.link());
    EXPECT_EQ(f.voice(0).glide_pitch, 40.0f);
    // Portamento off: always the note.
    f.settings.portamento_on = false;
    f.vm.note_on(0.8f, 45, f.link());
    EXPECT_EQ(f.voice(1).glide_pitch, 45.0f);
}

TEST(VoiceManager, VibratoRestartsOnlyWithoutHeldKey) {
    Fixture f;
    f.vm.vibrato_phase = 0.4f;
    f.vm.vibrato_time = 2.0f;
    f.vm.note_on(0.8f, 60, f.link());
    EXPECT_EQ(f.vm.vibrato_phase, 0.0f);
    EXPECT_EQ(f.vm.vibrato_time, 0.0f);
    f.vm.vibrato_phase = 0.3f;
    f.vm.vibrato_time = 1.0f;
    // Key 60 is still down, so phase and time carry on and the vibrato does not jump in a legato
    // phrase.
    f.vm.note_on(0.8f, 62, f.link());  // legato over a held key
    EXPECT_EQ(f.vm.vibrato_phase, 0.3f);
    f.vm.note_off(60, f.link());
    f.vm.note_off(62, f.link());
    // What counts is whether a key is held, not whether a voice still sounds: both earlier voices
    // are active here, and the vibrato restarts all the same.
    f.vm.note_on(0.8f, 64, f.link());  // released voices still sound, no key held
    EXPECT_EQ(f.vm.vibrato_phase, 0.0f);
    EXPECT_EQ(f.vm.vibrato_time, 0.0f);
}

TEST(VoiceManager, StartCapturesPitchEnvelopesAndDrawsRandoms) {
    Fixture f;
    f.settings.dco_envelopes[0].stages[0] = {50.0f, 64.0f};
    f.settings.dco_envelopes[1].stages[0] = {20.0f, 100.0f};
    f.vm.note_on(0.8f, 60, f.link());
    // A reference, so the later checks see voice 0 as it is by then and not as it was at its
    // start.
    const Voice& v = f.voice(0);
    EXPECT_EQ(v.dco_envelope[0].stages[0].level, 64.0f);
    EXPECT_EQ(v.dco_envelope[1].stages[0].level, 100.0f);
    // Later edits reach the next note, not the sounding one, also through a fade step.
    f.settings.dco_envelopes[0].stages[0].level = 10.0f;
    f.vm.note_on(0.8f, 62, f.link());
    f.vm.advance_voice_fades(48000.0f, f.link());
    EXPECT_EQ(v.dco_envelope[0].stages[0].level, 64.0f);
    EXPECT_EQ(f.voice(1).dco_envelope[0].stages[0].level, 10.0f);
    // The random values of the first two notes: SplitMix64 of the note counter times
    // 0x94D049BB133111EB, top 24 bits, as 2u - 1 (computed apart from the code).
    EXPECT_EQ(v.random_value, 0x1.d8fea8p-2f);            // 0.46190894
    EXPECT_EQ(f.voice(1).random_value, -0x1.9a8f8cp-1f);  // -0.80187643
    // Sample-and-hold: each LFO's xorshift state advanced once from its seed.
    const VoiceSeeds seeds = voice_seeds(0);
    std::uint32_t x = seeds.lfo1;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(v.lfo1.random_state, x);
    // The state is read as a signed number and scaled by 2^-31 to the range -1 to 1; 0x40000000,
    // for example, would give 0.5.
    EXPECT_FLOAT_EQ(v.lfo1.held, static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-31f);
    // Velocity curve at sens 0.5, curve 0: 0.5 + 0.5 v.
    EXPECT_FLOAT_EQ(v.velocity_gain, 0.9f);
}

TEST(VoiceManager, EnvelopePositions) {
    Fixture f;
    std::array<EnvelopePosition, 6> out;
    f.vm.envelope_positions(out);
    for (const auto& p : out) {
        // With no voice to report the level is NaN, which cannot be mistaken for an envelope
        // resting at 0.
        EXPECT_TRUE(std::isnan(p.level));
        EXPECT_EQ(p.stage, 0.0f);
    }
    f.vm.note_on(0.8f, 60, f.link());
    f.vm.note_on(0.8f, 62, f.link());
    // The second note is the newest, so the positions come from voice 1 and not from voice 0.
    Voice& newest = f.voice(1);
    newest.dco[0].level = 123.0f;
    newest.dcw[0].level = 49.5f;
    newest.dca[1].level = 150.0f;
    newest.dca[1].stage = 3;
    f.vm.envelope_positions(out);
    // Levels are scaled by 99 and held at 1: 49.5 gives 0.5, while 123 and 150 lie above full
    // scale. Slot 1 is the first line's dcw and slot 5 the second line's dca.
    EXPECT_EQ(out[0].level, 1.0f);
    EXPECT_FLOAT_EQ(out[1].level, 0.5f);
    EXPECT_EQ(out[5].level, 1.0f);
    EXPECT_EQ(out[5].stage, 3.0f);
}

TEST(VoiceSeeds, MatchTheSeedTable) {
    const std::uint32_t table[8][3] = {
        {0x910A2DEC, 0x975835DE, 0x9E3779B9}, {0x1D0B14E4, 0x6E73E372, 0x3C6EF373}, {0x63033B0C, 0xBD64A5D9, 0xDAA66D2B},
        {0x63CBE1E4, 0x9E5651B0, 0x78DDE6E5}, {0xAEAF52FE, 0x088712BE, 0x1715609D}, {0x50F5647D, 0x943FF9FC, 0xB54CDA57},
        {0xC4CA37B7, 0x6AA9D614, 0x5384540F}, {0x875B9307, 0x5DE186DC, 0xF1BBCDC9},
    };
    // The manager's voices must have their seeds from construction on, before any note has
    // started.
    VoiceManager vm;
    for (std::uint32_t k = 0; k < 8; ++k) {
        const VoiceSeeds s = voice_seeds(k);
        EXPECT_EQ(s.lfo1, table[k][0]) << k;
        EXPECT_EQ(s.lfo2, table[k][1]) << k;
        EXPECT_EQ(s.noise, table[k][2]) << k;
        EXPECT_EQ(vm.voices()[k].noise_state, table[k][2]);
        EXPECT_EQ(vm.voices()[k].lfo1.random_state, table[k][0]);
    }
    // A voice made outside a manager has voice 0's first LFO seed but a noise seed of its own. Its
    // stored key is NaN, which compares equal to no key.
    const Voice t;
    EXPECT_EQ(t.lfo1.random_state, 0x910A2DECu);
    EXPECT_EQ(t.noise_state, 0xCAFEF00Du);
    EXPECT_TRUE(std::isnan(t.key_follow_keys[0]));
    EXPECT_EQ(t.fade_state, FadeState::Playing);
}

TEST(VoiceManager, NoAllocationOnTheAudioPath) {
    Fixture f;
    // Counting starts after the fixture is built, so only the calls below have to do without the
    // heap.
    tarnel_test::AllocationScope scope;
    // Twelve notes for eight voices, so both free voices and stealing are covered. The 300 steps
    // that follow are more than the 145 a fade takes at 48 kHz, so the four waiting notes start
    // within them.
    for (int i = 0; i < 12; ++i) f.vm.note_on(0.7f, static_cast<std::uint8_t>(50 + i), f.link());
    for (int i = 0; i < 300; ++i) f.vm.advance_voice_fades(48000.0f, f.link());
    // Notes 55 and 56 are still on voices 5 and 6, since the last four notes took voices 0 to 3,
    // so both calls find a sounding voice.
    f.vm.note_off(55, f.link());
    f.vm.choke_note(56, f.link());
    f.vm.reset_voices(f.link());
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace tarnel::voice
