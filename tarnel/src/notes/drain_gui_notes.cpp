/*
 * Routes one editor event to the voices by its note-off flag, so a zero-velocity note-on still
 * reaches note_on.
 */
#include "tarnel/src/notes/drain_gui_notes.h"

namespace tarnel::notes {

void play_gui_note(const GuiNoteEvent& event, voice::VoiceManager& voices, const voice::VoiceParamsLink& link) {
    if (event.is_note_off()) {
        voices.note_off(event.note, link);
    } else {
        voices.note_on(event.velocity, event.note, link);
    }
}

}  // namespace tarnel::notes
