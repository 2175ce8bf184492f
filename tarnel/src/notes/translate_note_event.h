#pragma once
// Host note events into voice actions, keeping the controller values and the sustain pedal.
#include "tarnel/src/notes/midi_state.h"
#include "tarnel/src/notes/note_action.h"
#include "tarnel/src/notes/note_event.h"

namespace tarnel::notes {

// MIDI controller numbers the instrument reads.
inline constexpr std::uint8_t k_cc_mod_wheel = 1;
inline constexpr std::uint8_t k_cc_breath = 2;
inline constexpr std::uint8_t k_cc_expression = 11;
inline constexpr std::uint8_t k_cc_sustain = 64;
inline constexpr std::uint8_t k_cc_all_sound_off = 120;
inline constexpr std::uint8_t k_cc_all_notes_off = 123;

NoteAction translate_note_event(const NoteEvent& event, MidiState& midi);

}  // namespace tarnel::notes
