/*
 * Walks a note action to its end item and forwards each voice item to the matching voice call.
 */
#include "tarnel/src/notes/dispatch_note_action.h"

namespace tarnel::notes {

void dispatch_note_action(NoteAction action, voice::VoiceManager& voices, const voice::VoiceParamsLink& link) {
    // The action is a by-value copy, so walking it here leaves the caller's copy unconsumed.
    for (NoteItem item = action.next(); item.code != NoteItemCode::end; item = action.next()) {
        switch (item.code) {
            case NoteItemCode::note_on: voices.note_on(item.velocity, item.note, link); break;
            case NoteItemCode::release: voices.note_off(item.note, link); break;
            case NoteItemCode::choke: voices.choke_note(item.note, link); break;
            default: break;
        }
    }
}

}  // namespace tarnel::notes
