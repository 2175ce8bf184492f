/*
 * Connects the voice manager to the parameter tree through a plain function pointer and an untyped
 * source, so settings are fetched afresh at each note start.
 */
#include "tarnel/src/voice/voice_params_link.h"

#include "tarnel/src/voice/envelope_snapshot.h"

namespace tarnel::voice {

namespace {

constexpr std::int32_t k_line_select_doubled = 3;

NoteStartSettings read_settings(const void* source) {
    // The cast relies on voice_params_link pairing this function with a SynthParams pointer.
    return read_note_start_settings(*static_cast<const params::SynthParams*>(source));
}

}  // namespace

NoteStartSettings read_note_start_settings(const params::SynthParams& params) {
    NoteStartSettings s;
    s.portamento_on = params.porta_on.value();
    s.dco_envelopes[0] = capture_envelope(params.line1.dco_env);
    s.dco_envelopes[1] =
        params.line_sel.value() == k_line_select_doubled ? s.dco_envelopes[0] : capture_envelope(params.line2.dco_env);
    s.velocity_sensitivity = params.velocity.sensitivity.value();
    s.velocity_curve = params.velocity.curve.value();
    return s;
}

VoiceParamsLink voice_params_link(params::SynthParams& params) {
    // Without a note queue the mask is null, which the held-note functions ignore.
    return {params.note_queue ? params.note_queue->held_words() : nullptr, &read_settings, &params};
}

}  // namespace tarnel::voice
