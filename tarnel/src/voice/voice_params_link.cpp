#include "tarnel/src/voice/voice_params_link.h"

namespace tarnel::voice {

namespace {

constexpr std::int32_t k_line_select_doubled = 3;

NoteStartSettings read_settings(const void* source) {
    return read_note_start_settings(*static_cast<const params::SynthParams*>(source));
}

}  // namespace

EnvelopeSnapshot capture_pitch_envelope(const params::QvEnvelopeParams& group) {
    EnvelopeSnapshot e;
    for (std::size_t i = 0; i < k_envelope_stage_count; ++i) {
        e.stages[i].rate = static_cast<float>(group.rates[i].value());
        e.stages[i].level = static_cast<float>(group.levels[i].value());
    }
    const EnvelopeSteps steps = envelope_steps(group.sustain_step.value(), group.end_step.value());
    e.sustain_step = steps.sustain_step;
    e.end_step = steps.end_step;
    return e;
}

NoteStartSettings read_note_start_settings(const params::SynthParams& params) {
    NoteStartSettings s;
    s.portamento_on = params.porta_on.value();
    s.dco_envelopes[0] = capture_pitch_envelope(params.line1.dco_env);
    s.dco_envelopes[1] = params.line_sel.value() == k_line_select_doubled ? s.dco_envelopes[0]
                                                                           : capture_pitch_envelope(params.line2.dco_env);
    s.velocity_sensitivity = params.velocity.sensitivity.value();
    s.velocity_curve = params.velocity.curve.value();
    return s;
}

VoiceParamsLink voice_params_link(params::SynthParams& params) {
    return {params.note_queue ? params.note_queue->held_words() : nullptr, &read_settings, &params};
}

}  // namespace tarnel::voice
