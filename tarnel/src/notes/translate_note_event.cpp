/*
 * Turns one host event into at most one voice action and updates the shared MidiState on the way.
 * Modulation, breath, expression, aftertouch and bend just store a value and return none, while
 * notes, chokes and the pedal return an action. The sustained set links the calls: a pedal lift
 * hands its notes over for release, and a note-on or choke takes its key out first. Events must
 * therefore come in playing order with the same MidiState.
 */
#include "tarnel/src/notes/translate_note_event.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace tarnel::notes {

namespace {

using karvel::num::clamp_ignore_nan;

// A controller value that is not a number carries no position: the old value stays.
void set_unit(float& field, float x) {
    if (!std::isnan(x)) field = clamp_ignore_nan(x, 0.0f, 1.0f);
}

// Works on pedal edges, with 0.5 counted as down. The latch flips on the way down alone, so the
// values 0.2, 0.6, 0.9 toggle it once.
NoteAction sustain_pedal(MidiState& midi, float x) {
    const bool down = x >= 0.5f;
    if (!midi.pedal) {
        if (down) {
            midi.latch = !midi.latch;
            midi.pedal = true;
        }
        return NoteAction::pedal_change();
    }
    if (down) return NoteAction::pedal_change();
    midi.pedal = false;
    // Copied before the clear, because the returned action still has to carry these notes.
    const NoteSet held = midi.sustained;
    midi.sustained.clear();
    return NoteAction::release_sustained(held);
}

NoteAction controller(MidiState& midi, std::uint8_t cc, float x) {
    switch (cc) {
        case k_cc_mod_wheel: set_unit(midi.mod_wheel, x); break;
        case k_cc_breath: set_unit(midi.breath, x); break;
        case k_cc_expression: set_unit(midi.expression, x); break;
        case k_cc_sustain:
            // NaN fails the test against 0.5, so it would pass for a pedal lift and release the
            // sustained notes.
            if (std::isnan(x)) break;
            return sustain_pedal(midi, x);
        case k_cc_all_sound_off: midi.sustained.clear(); return NoteAction::choke_range(0, 127);
        case k_cc_all_notes_off:
            // Releases everything at once, pedal or not; the pedal itself stays down.
            midi.sustained.clear();
            return NoteAction::release_range(0, 127);
        default: break;
    }
    return NoteAction::none();
}

}  // namespace

NoteAction translate_note_event(const NoteEvent& event, MidiState& midi) {
    switch (event.kind) {
        case NoteEventKind::note_on: {
            if (!event.has_note()) return NoteAction::none();
            const std::uint8_t n = event.note();
            const float v = event.value;
            // Zero, negative or NaN velocity is a key-up.
            if (!(v > 0.0f)) return midi.release_range(n, n);
            // A key struck again is held by the finger, so the next pedal lift must not release
            // it.
            midi.sustained.erase(n);
            // Hosts may send velocities above 1 or infinite; the voices expect 0..1.
            return NoteAction::note_on(n, std::fmin(v, 1.0f));
        }
        case NoteEventKind::note_off:
            if (!event.has_note()) return midi.release_range(0, 127);
            return midi.release_range(event.note(), event.note());
        case NoteEventKind::choke:
            if (!event.has_note()) {
                midi.sustained.clear();
                return NoteAction::choke_range(0, 127);
            }
            midi.sustained.erase(event.note());
            return NoteAction::choke_range(event.note(), event.note());
        case NoteEventKind::channel_pressure: set_unit(midi.aftertouch, event.value); return NoteAction::none();
        case NoteEventKind::pitch_bend:
            if (!std::isnan(event.value)) {
                // Maps 0..1 onto -1..1 with the centre at 0.5: an input of 0.75 gives a bend of
                // 0.5.
                midi.bend = clamp_ignore_nan(2.0f * event.value - 1.0f, -1.0f, 1.0f);
            }
            return NoteAction::none();
        case NoteEventKind::midi_cc: return controller(midi, event.controller, event.value);
        case NoteEventKind::other: break;
    }
    return NoteAction::none();
}

}  // namespace tarnel::notes
