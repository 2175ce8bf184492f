#pragma once
// Hands every item of a note action to the voice manager: note-ons start or steal voices,
// releases go to note_off, chokes to choke_note; pedal changes carry no voice work.
#include "tarnel/src/notes/note_action.h"
#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::notes {

void dispatch_note_action(NoteAction action, voice::VoiceManager& voices, const voice::VoiceParamsLink& link);

}  // namespace tarnel::notes
