#pragma once
// The envelope editor on one of this instrument's 8-step envelope groups.
#include "tarnel/src/params/qv_envelope_params.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"

namespace tarnel::widgets::main_page {

// An editor of the group's rates, levels, sustain step and end step; the group must outlive it.
wendral::widgets::QvEnvelopeEditor envelope_editor(const params::QvEnvelopeParams& group);

}  // namespace tarnel::widgets::main_page
