#include "tarnel/src/notes/drain_gui_notes.h"

namespace tarnel::notes {

bool drain_gui_notes(GuiNoteQueue& queue, voice::VoiceManager& voices, const voice::VoiceParamsLink& link) {
    return queue.try_drain([&](const GuiNoteEvent& e) {
        if (e.is_note_off()) {
            voices.note_off(e.note, link);
        } else {
            voices.note_on(e.velocity, e.note, link);
        }
    });
}

}  // namespace tarnel::notes
