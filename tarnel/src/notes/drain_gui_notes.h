#pragma once
// The editor's queued notes reach the voices at a block start. The audio thread only tries
// the queue's lock: when the editor holds it, the events wait for a later block.
#include "tarnel/src/notes/gui_note_queue.h"
#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::notes {

// One queued event: a note-off to note_off, anything else to note_on.
void play_gui_note(const GuiNoteEvent& event, voice::VoiceManager& voices, const voice::VoiceParamsLink& link);

// Plays every queued event, oldest first, after calling `before_first()` once when there is
// any. Returns false (nothing played) when the lock was taken.
template <typename F>
bool drain_gui_notes(GuiNoteQueue& queue, voice::VoiceManager& voices, const voice::VoiceParamsLink& link,
                     F&& before_first) {
    bool first = true;
    return queue.try_drain([&](const GuiNoteEvent& e) {
        if (first) before_first();
        first = false;
        play_gui_note(e, voices, link);
    });
}

inline bool drain_gui_notes(GuiNoteQueue& queue, voice::VoiceManager& voices, const voice::VoiceParamsLink& link) {
    return drain_gui_notes(queue, voices, link, [] {});
}

}  // namespace tarnel::notes
