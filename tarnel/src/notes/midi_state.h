#pragma once
// The instrument's MIDI controller state and sustain pedal. Audio thread only.
#include <cstdint>

#include "tarnel/src/notes/note_action.h"

namespace tarnel::notes {

struct MidiState {
    NoteSet sustained;        // keys that went up while the pedal was down
    float bend = 0.0f;        // pitch bend -1..1, 0 = centre
    float mod_wheel = 0.0f;   // controller 1, 0..1
    float aftertouch = 0.0f;  // channel pressure, 0..1
    float breath = 0.0f;      // controller 2, 0..1
    float expression = 1.0f;  // controller 11, 0..1; scales the output
    bool pedal = false;       // sustain pedal (controller 64) down
    bool latch = false;       // flips at every press of the sustain pedal

    // Host reset: forgets the pedal, its latch and the sustained keys; controllers stay.
    void reset();

    // Key-up of notes lo..hi: held back while the pedal is down, else released.
    NoteAction release_range(std::uint8_t lo, std::uint8_t hi);
};

}  // namespace tarnel::notes
