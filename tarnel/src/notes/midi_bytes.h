#pragma once
// Raw MIDI 1.0 channel messages into note events, as both plug-in formats deliver them
// (CLAP MIDI events, VST3 legacy controller parameters). Channels are merged.
#include <cstdint>

#include "tarnel/src/notes/note_event.h"

namespace tarnel::notes {

// Status byte plus up to two data bytes. Note-on with velocity 0 becomes a note-off;
// controller and pressure values are divided by 127, the 14-bit bend by 16383 (so the MIDI
// centre 8192 reads slightly above 0.5). Everything else is kind `other`.
NoteEvent note_event_from_midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t sample_offset = 0);

}  // namespace tarnel::notes
