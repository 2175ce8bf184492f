// Host notes through the translator into the voice manager: what the held-note mask shows.
#include <gtest/gtest.h>

#include <atomic>

#include "tarnel/src/notes/dispatch_note_action.h"
#include "tarnel/src/notes/translate_note_event.h"

namespace tarnel::notes {
namespace {

// Joins the translator and the voice manager as one chain. Each event first updates midi, then its
// action is dispatched into voices, which maintain the held words handed over by link(). bit()
// therefore shows the result of the whole path.
struct Instrument {
    std::atomic<std::uint64_t> held[2]{0, 0};
    MidiState midi;
    voice::VoiceManager voices;

    voice::VoiceParamsLink link() { return {held, nullptr, nullptr}; }
    void send(const NoteEvent& e) {
        NoteAction action = translate_note_event(e, midi);
        dispatch_note_action(action, voices, link());
    }
    // Note 100 is in word 100 >> 6 = 1, at bit 100 & 63 = 36.
    bool bit(int note) const { return (held[note >> 6].load() >> (note & 63)) & 1u; }
    // Counts voices that are not yet released, so 0 does not mean silence: a release tail is still
    // active. One note can count twice when it was struck again.
    int sounding(int note) const {
        int n = 0;
        for (const auto& v : voices.voices()) n += (v.active && !v.released && v.note == note) ? 1 : 0;
        return n;
    }
};

TEST(HeldNotes, PressAndRelease) {
    Instrument in;
    in.send(NoteEvent::note_on(60, 0.7f));
    in.send(NoteEvent::note_on(100, 0.7f));
    EXPECT_TRUE(in.bit(60));
    EXPECT_TRUE(in.bit(100));
    in.send(NoteEvent::note_off(60));
    EXPECT_FALSE(in.bit(60));
    EXPECT_TRUE(in.bit(100));
    EXPECT_EQ(in.sounding(60), 0);
}

TEST(HeldNotes, PedalKeepsTheBitUntilItGoesUp) {
    Instrument in;
    in.send(NoteEvent::cc(64, 1.0f));
    in.send(NoteEvent::note_on(60, 0.7f));
    // With the pedal down the translator keeps this release back, so neither the voice nor the bit
    // changes until the pedal goes up.
    in.send(NoteEvent::note_off(60));
    EXPECT_TRUE(in.bit(60));
    EXPECT_EQ(in.sounding(60), 1);
    in.send(NoteEvent::cc(64, 0.0f));
    EXPECT_FALSE(in.bit(60));
    EXPECT_EQ(in.sounding(60), 0);
}

TEST(HeldNotes, RepeatedNoteUnderPedal) {
    Instrument in;
    in.send(NoteEvent::cc(64, 1.0f));
    in.send(NoteEvent::note_on(60, 0.7f));
    in.send(NoteEvent::note_off(60));
    // The second press takes 60 out of the sustained set but leaves the first voice playing. The
    // key is now really down, so the pedal going up must not release it.
    in.send(NoteEvent::note_on(60, 0.7f));
    EXPECT_EQ(in.sounding(60), 2);
    in.send(NoteEvent::cc(64, 0.0f));  // nothing sustained any more
    EXPECT_EQ(in.sounding(60), 2);
    EXPECT_TRUE(in.bit(60));
    in.send(NoteEvent::note_off(60));  // releases both voices
    EXPECT_EQ(in.sounding(60), 0);
    EXPECT_FALSE(in.bit(60));
}

TEST(HeldNotes, LatchDoesNotHoldNotes) {
    Instrument in;
    in.send(NoteEvent::cc(64, 0.9f));
    // Going down and up once flips the latch on while leaving the pedal up. The note-off below
    // must then act at once, since the pedal holds notes and the latch does not.
    in.send(NoteEvent::cc(64, 0.2f));
    ASSERT_TRUE(in.midi.latch);
    in.send(NoteEvent::note_on(48, 0.7f));
    in.send(NoteEvent::note_off(48));
    EXPECT_FALSE(in.bit(48));
}

TEST(HeldNotes, AllNotesOffWithPedalDownAndAllSoundOff) {
    Instrument in;
    in.send(NoteEvent::cc(64, 1.0f));
    for (int n : {40, 52, 64}) in.send(NoteEvent::note_on(n, 0.7f));
    in.send(NoteEvent::note_off(40));
    // Controller 123 releases every note, including 40, which was held by the pedal alone. The
    // pedal itself stays down.
    in.send(NoteEvent::cc(123, 0.0f));
    for (int n : {40, 52, 64}) {
        EXPECT_FALSE(in.bit(n));
        EXPECT_EQ(in.sounding(n), 0);
    }
    EXPECT_TRUE(in.midi.pedal);

    // All sound off: the four voices still sounding (three release tails and note 70) fade
    // out rather than stop at once, and are idle once the fade is over.
    in.send(NoteEvent::note_on(70, 0.7f));
    // Controller 120 also has to reach voices that are already released, or their tails would ring
    // on.
    in.send(NoteEvent::cc(120, 0.0f));
    EXPECT_FALSE(in.bit(70));
    int fading = 0;
    bool note_70_fading = false;
    for (const auto& v : in.voices.voices()) {
        if (!v.active) continue;
        EXPECT_EQ(v.fade_state, voice::FadeState::FadingOut) << int(v.note);
        ++fading;
        note_70_fading = note_70_fading || v.note == 70;
    }
    EXPECT_EQ(fading, 4);
    EXPECT_TRUE(note_70_fading);
    // 100 samples at 48 kHz are about 2.1 ms, so the fade must still be under way. Slot 3 is note
    // 70, started after the three earlier voices.
    for (int i = 0; i < 100; ++i) in.voices.advance_voice_fades(48000.0f, in.link());  // 2 ms
    EXPECT_TRUE(in.voices.voices()[3].active);
    EXPECT_GT(in.voices.voices()[3].fade_gain, 0.0f);
    // The total is now 150 samples, about 3.1 ms, by which time each voice must be idle.
    for (int i = 0; i < 50; ++i) in.voices.advance_voice_fades(48000.0f, in.link());  // 3 ms and more
    for (const auto& v : in.voices.voices()) EXPECT_FALSE(v.active) << int(v.note);
}

TEST(HeldNotes, ResetClearsEverything) {
    Instrument in;
    // The notes are 3, 19, 35 and so on up to 115, four in each word, so both words have bits for
    // the reset to clear.
    for (int n = 0; n < 8; ++n) in.send(NoteEvent::note_on(n * 16 + 3, 0.7f));
    in.voices.reset_voices(in.link());
    EXPECT_EQ(in.held[0].load(), 0u);
    EXPECT_EQ(in.held[1].load(), 0u);
}

}  // namespace
}  // namespace tarnel::notes
