/*
 * Checks how one host event, together with the MidiState kept between events, becomes a list of
 * note items. translate_note_event updates the state and returns an action, and next() hands out
 * its items until the end code. Pedal, latch, sustained notes and controller values carry over
 * from one event to the next, so the order of the feeds within a test matters. Raw MIDI bytes are
 * covered too, as a second way to make the same events.
 */
#include "tarnel/src/notes/translate_note_event.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tarnel/src/notes/midi_bytes.h"

namespace tarnel::notes {
namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// Reads an action to its end by calling next(), then calls it once more to check that an ended
// action does not start again.
std::vector<NoteItem> drain(NoteAction action) {
    std::vector<NoteItem> items;
    for (NoteItem it = action.next(); it.code != NoteItemCode::end; it = action.next()) {
        items.push_back(it);
        // The longest list expected here is about 128 items, so passing 300 means the end code is
        // not coming; stopping keeps the test from hanging.
        if (items.size() > 300) break;
    }
    EXPECT_EQ(action.next().code, NoteItemCode::end);  // stays ended
    return items;
}

// Drains each action fully before the caller can send another event, so the state checked
// afterwards is the settled one.
std::vector<NoteItem> feed(MidiState& midi, const NoteEvent& e) { return drain(translate_note_event(e, midi)); }

// Keeps the order in which the items came out, which the lowest-first test relies on.
std::vector<int> notes_of(const std::vector<NoteItem>& items, NoteItemCode code) {
    std::vector<int> out;
    for (const auto& it : items)
        if (it.code == code) out.push_back(it.note);
    return out;
}

TEST(TranslateNoteEvent, NoteOnAndOff) {
    MidiState midi;
    auto on = feed(midi, NoteEvent::note_on(60, 0.8f));
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].code, NoteItemCode::note_on);
    EXPECT_EQ(on[0].note, 60);
    EXPECT_FLOAT_EQ(on[0].velocity, 0.8f);

    auto off = feed(midi, NoteEvent::note_off(60));
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].code, NoteItemCode::release);
    EXPECT_EQ(off[0].note, 60);
}

TEST(TranslateNoteEvent, VelocityEdges) {
    struct Case {
        float v;
        NoteItemCode code;
        float velocity;
    };
    const Case cases[] = {
        {0.0f, NoteItemCode::release, 0.0f},   {-0.5f, NoteItemCode::release, 0.0f},
        {k_nan, NoteItemCode::release, 0.0f},  {1.7f, NoteItemCode::note_on, 1.0f},  // above 1 is clamped
        {k_inf, NoteItemCode::note_on, 1.0f},                                        // infinite too
        {1e-6f, NoteItemCode::note_on, 1e-6f},
    };
    for (const auto& c : cases) {
        // A fresh state per case keeps the pedal up, so a release shows up as an item instead of
        // being sustained.
        MidiState midi;
        auto items = feed(midi, NoteEvent::note_on(64, c.v));
        ASSERT_EQ(items.size(), 1u) << c.v;
        EXPECT_EQ(items[0].code, c.code) << c.v;
        EXPECT_EQ(items[0].note, 64);
        // A release is judged by its code and note alone; the velocity in those rows is not
        // compared.
        if (c.code == NoteItemCode::note_on) {
            EXPECT_FLOAT_EQ(items[0].velocity, c.velocity);
        }
    }
}

TEST(TranslateNoteEvent, MissingNoteNumber) {
    MidiState midi;
    // A note-on needs a real key, so -1 and 128 produce nothing at all.
    EXPECT_TRUE(feed(midi, NoteEvent::note_on(-1, 0.5f)).empty());
    EXPECT_TRUE(feed(midi, NoteEvent::note_on(128, 0.5f)).empty());

    // For a note-off, -1 stands for every key: 128 releases from 0 to 127. Choke follows the same
    // rule below.
    auto off = feed(midi, NoteEvent::note_off(-1));
    ASSERT_EQ(off.size(), 128u);
    EXPECT_EQ(off.front().note, 0);
    EXPECT_EQ(off.back().note, 127);
    EXPECT_EQ(notes_of(off, NoteItemCode::release).size(), 128u);

    auto choke = feed(midi, NoteEvent::choke(-1));
    ASSERT_EQ(choke.size(), 128u);
    EXPECT_EQ(notes_of(choke, NoteItemCode::choke).size(), 128u);
    EXPECT_EQ(choke.back().note, 127);

    auto one = feed(midi, NoteEvent::choke(5));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].code, NoteItemCode::choke);
    EXPECT_EQ(one[0].note, 5);
}

TEST(TranslateNoteEvent, Controllers) {
    MidiState midi;
    struct Case {
        NoteEvent e;
        // A member pointer lets one loop check a different state field in each row.
        float MidiState::*field;
        float expected;
    };
    // The rows share one state and depend on their order: each NaN row expects the value left by
    // an earlier row. Bend maps 0..1 to -1..1 as 2 * v - 1, so 0.5 is the centre, and 3.0 is
    // clamped to 1.
    const Case cases[] = {
        {NoteEvent::pitch_bend(0.5f), &MidiState::bend, 0.0f},
        {NoteEvent::pitch_bend(1.0f), &MidiState::bend, 1.0f},
        {NoteEvent::pitch_bend(0.0f), &MidiState::bend, -1.0f},
        {NoteEvent::pitch_bend(3.0f), &MidiState::bend, 1.0f},
        {NoteEvent::pitch_bend(k_nan), &MidiState::bend, 1.0f},  // NaN keeps the last value
        {NoteEvent::channel_pressure(0.25f), &MidiState::aftertouch, 0.25f},
        {NoteEvent::channel_pressure(-2.0f), &MidiState::aftertouch, 0.0f},
        {NoteEvent::cc(1, 0.75f), &MidiState::mod_wheel, 0.75f},
        {NoteEvent::cc(1, 9.0f), &MidiState::mod_wheel, 1.0f},
        {NoteEvent::cc(2, 0.5f), &MidiState::breath, 0.5f},
        {NoteEvent::cc(11, 0.3f), &MidiState::expression, 0.3f},
        {NoteEvent::cc(11, k_nan), &MidiState::expression, 0.3f},
    };
    for (const auto& c : cases) {
        // Controllers change the state but give no note items.
        EXPECT_TRUE(feed(midi, c.e).empty());
        EXPECT_FLOAT_EQ(midi.*c.field, c.expected);
    }
    // Controller 74 has no effect on notes, and neither does an event left at its defaults.
    EXPECT_TRUE(feed(midi, NoteEvent::cc(74, 1.0f)).empty());
    NoteEvent other;
    EXPECT_TRUE(feed(midi, other).empty());
}

TEST(TranslateNoteEvent, RawMidiBendCentreIsSlightlyAboveZero) {
    MidiState midi;
    // The data bytes join as 0x40 * 128 + 0 = 8192. Over the 14-bit maximum, 8192 / 16383 is about
    // 0.50003, and doubling and subtracting 1 leaves about 0.000061.
    feed(midi, note_event_from_midi(0xE3, 0x00, 0x40));  // 8192
    EXPECT_NEAR(midi.bend, 0.000061f, 0.000002f);
    EXPECT_GT(midi.bend, 0.0f);
    // Note-on with velocity 0 arrives as a note-off.
    EXPECT_EQ(note_event_from_midi(0x90, 60, 0).kind, NoteEventKind::note_off);
    // The low four bits of the status byte are the channel, so 0x91 is a note-on just as 0x90 is.
    auto on = note_event_from_midi(0x91, 60, 127);
    EXPECT_EQ(on.kind, NoteEventKind::note_on);
    EXPECT_FLOAT_EQ(on.value, 1.0f);
    // 64 / 127 is about 0.504, just over the 0.5 at which the pedal counts as down, so MIDI value
    // 64 still presses it.
    EXPECT_FLOAT_EQ(note_event_from_midi(0xB0, 64, 64).value, 64.0f / 127.0f);
    EXPECT_EQ(note_event_from_midi(0xC0, 5, 0).kind, NoteEventKind::other);
}

TEST(SustainPedal, HoldsKeyUntilPedalUp) {
    MidiState midi;
    auto down = feed(midi, NoteEvent::cc(64, 1.0f));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].code, NoteItemCode::pedal_change);
    feed(midi, NoteEvent::note_on(60, 0.5f));
    // Under the pedal a note-off gives no item; the note is remembered in the sustained set
    // instead.
    EXPECT_TRUE(feed(midi, NoteEvent::note_off(60)).empty());
    EXPECT_TRUE(midi.sustained.contains(60));

    auto up = feed(midi, NoteEvent::cc(64, 0.0f));
    ASSERT_EQ(up.size(), 2u);
    // The pedal change comes ahead of the releases it causes.
    EXPECT_EQ(up[0].code, NoteItemCode::pedal_change);
    EXPECT_EQ(up[1].code, NoteItemCode::release);
    EXPECT_EQ(up[1].note, 60);
    EXPECT_TRUE(midi.sustained.empty());
    EXPECT_FALSE(midi.pedal);
}

TEST(SustainPedal, ReleasesLowestFirstAcrossBothWords) {
    MidiState midi;
    feed(midi, NoteEvent::cc(64, 1.0f));
    // A note-off is sustained even without an earlier note-on. The keys go in out of order and on
    // both sides of 64, so the sorted result below cannot come from the order of arrival.
    for (int n : {64, 60, 72, 3, 127}) feed(midi, NoteEvent::note_off(n));
    auto up = feed(midi, NoteEvent::cc(64, 0.0f));
    EXPECT_EQ(up.front().code, NoteItemCode::pedal_change);
    EXPECT_EQ(notes_of(up, NoteItemCode::release), (std::vector<int>{3, 60, 64, 72, 127}));
}

TEST(SustainPedal, RepeatedNoteOnLeavesTheSustainedSet) {
    MidiState midi;
    feed(midi, NoteEvent::cc(64, 1.0f));
    feed(midi, NoteEvent::note_on(60, 0.5f));
    feed(midi, NoteEvent::note_off(60));
    // Striking 60 again takes it out of the set. Otherwise the pedal going up would release a key
    // that is still down.
    feed(midi, NoteEvent::note_on(60, 0.5f));
    EXPECT_FALSE(midi.sustained.contains(60));
    auto up = feed(midi, NoteEvent::cc(64, 0.0f));
    EXPECT_TRUE(notes_of(up, NoteItemCode::release).empty());
    // With the pedal up, the real note-off finally releases it.
    EXPECT_EQ(notes_of(feed(midi, NoteEvent::note_off(60)), NoteItemCode::release), (std::vector<int>{60}));
}

TEST(SustainPedal, LatchFlipsOncePerPress) {
    MidiState midi;
    struct Step {
        float x;
        bool pedal;
        bool latch;
        size_t releases;
    };
    feed(midi, NoteEvent::cc(64, 1.0f));
    feed(midi, NoteEvent::cc(64, 0.0f));  // latch true after this press
    ASSERT_TRUE(midi.latch);
    feed(midi, NoteEvent::note_off(50));  // pedal up: plain release, nothing sustained
    // The latch flips when the pedal goes from up to down, not on every value. It starts true: 0.9
    // flips it to false, 0.8 is still down and changes nothing, 0.2 lifts the pedal without a
    // flip, and 0.7 flips it back to true.
    const Step steps[] = {
        {0.9f, true, false, 0},  {0.8f, true, false, 0}, {0.2f, false, false, 0},
        {0.7f, true, true, 0},   {0.5f, true, true, 0},  // 0.5 is down (MIDI 64)
        {0.49f, false, true, 0},
    };
    for (const auto& s : steps) {
        feed(midi, NoteEvent::cc(64, s.x));
        EXPECT_EQ(midi.pedal, s.pedal) << s.x;
        EXPECT_EQ(midi.latch, s.latch) << s.x;
    }
    feed(midi, NoteEvent::cc(64, k_nan));  // no position: ignored
    EXPECT_FALSE(midi.pedal);
}

TEST(SustainPedal, NoteOnVelocityZeroIsSustained) {
    MidiState midi;
    feed(midi, NoteEvent::cc(64, 1.0f));
    // Velocity 0 makes this a note-off, so the pedal holds it back like any other.
    EXPECT_TRUE(feed(midi, NoteEvent::note_on(61, 0.0f)).empty());
    EXPECT_TRUE(midi.sustained.contains(61));
}

TEST(SustainPedal, AllNotesOffReleasesEverythingAndKeepsPedal) {
    MidiState midi;
    feed(midi, NoteEvent::cc(64, 1.0f));
    feed(midi, NoteEvent::note_off(60));
    // Releasing all 128 notes also empties the sustained set, so a later pedal lift will not
    // release 60 a second time. The pedal stays down, which is why note 62 is sustained next.
    auto off = feed(midi, NoteEvent::cc(123, 0.0f));
    EXPECT_EQ(notes_of(off, NoteItemCode::release).size(), 128u);
    EXPECT_TRUE(midi.sustained.empty());
    EXPECT_TRUE(midi.pedal);
    EXPECT_TRUE(feed(midi, NoteEvent::note_off(62)).empty());  // sustained again
    EXPECT_TRUE(midi.sustained.contains(62));

    // Controller 120 gives chokes where 123 gave releases, but treats the set and the pedal the
    // same way.
    auto sound_off = feed(midi, NoteEvent::cc(120, 0.0f));
    EXPECT_EQ(notes_of(sound_off, NoteItemCode::choke).size(), 128u);
    EXPECT_TRUE(midi.sustained.empty());
    EXPECT_TRUE(midi.pedal);
}

TEST(SustainPedal, ChokeLeavesTheSustainedSet) {
    MidiState midi;
    feed(midi, NoteEvent::cc(64, 1.0f));
    feed(midi, NoteEvent::note_off(60));
    feed(midi, NoteEvent::note_off(61));
    // A choked note has already been cut, so it must leave the set or the pedal going up would
    // release it again. Its neighbour 61 stays.
    feed(midi, NoteEvent::choke(60));
    EXPECT_FALSE(midi.sustained.contains(60));
    EXPECT_TRUE(midi.sustained.contains(61));
}

TEST(MidiStateReset, ForgetsPedalKeepsControllers) {
    MidiState midi;
    feed(midi, NoteEvent::cc(1, 0.4f));
    feed(midi, NoteEvent::cc(11, 0.6f));
    feed(midi, NoteEvent::pitch_bend(0.75f));
    // This press turns on both the pedal and the latch, so the checks after the reset have
    // something to clear.
    feed(midi, NoteEvent::cc(64, 1.0f));
    feed(midi, NoteEvent::note_off(60));
    midi.reset();
    EXPECT_FALSE(midi.pedal);
    EXPECT_FALSE(midi.latch);
    EXPECT_TRUE(midi.sustained.empty());
    EXPECT_FLOAT_EQ(midi.mod_wheel, 0.4f);
    EXPECT_FLOAT_EQ(midi.expression, 0.6f);
    // The bend was sent as 0.75, which is stored as 2 * 0.75 - 1 = 0.5 and survives the reset.
    EXPECT_FLOAT_EQ(midi.bend, 0.5f);
}

TEST(MidiStateNew, Defaults) {
    MidiState midi;
    EXPECT_TRUE(midi.sustained.empty());
    EXPECT_EQ(midi.bend, 0.0f);
    // Expression starts fully open at 1, unlike the bend, which rests at 0.
    EXPECT_EQ(midi.expression, 1.0f);
    EXPECT_FALSE(midi.pedal);
    EXPECT_FALSE(midi.latch);
}

}  // namespace
}  // namespace tarnel::notes
