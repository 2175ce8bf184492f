#pragma once
// The voice manager's view of the shared parameter tree: the held-note mask of its note
// queue and the values a note start reads.
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/voice/voice_manager.h"

namespace tarnel::voice {

// "Portamento", both pitch envelopes (line 1's twice in line select 3) and the velocity group.
NoteStartSettings read_note_start_settings(const params::SynthParams& params);

// The link the voice manager's operations take; valid while `params` lives.
VoiceParamsLink voice_params_link(params::SynthParams& params);

}  // namespace tarnel::voice
