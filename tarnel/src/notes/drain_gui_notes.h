#pragma once
// The editor's queued notes reach the voices at a block start. The audio thread only tries
// the queue's lock: when the editor holds it, the events wait for a later block.
#include "tarnel/src/notes/gui_note_queue.h"
#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::notes {

// Plays every queued event, oldest first: note-offs to note_off, the rest to note_on. Returns
// false (nothing played) when the lock was taken.
bool drain_gui_notes(GuiNoteQueue& queue, voice::VoiceManager& voices, const voice::VoiceParamsLink& link);

}  // namespace tarnel::notes
