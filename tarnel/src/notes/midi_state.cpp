/*
 * Resolves key-ups against the pedal: while it is down, notes collect in `sustained` and the
 * returned action yields nothing.
 */
#include "tarnel/src/notes/midi_state.h"

namespace tarnel::notes {

void MidiState::reset() {
    sustained.clear();
    pedal = false;
    latch = false;
}

NoteAction MidiState::release_range(std::uint8_t lo, std::uint8_t hi) {
    if (pedal) {
        for (unsigned n = lo; n <= hi && n < 128; ++n) sustained.insert(static_cast<std::uint8_t>(n));
        return NoteAction::none();
    }
    return NoteAction::release_range(lo, hi);
}

}  // namespace tarnel::notes
