#pragma once
// What the modulation views show of this instrument's matrix: its destinations' labels, its
// amount texts and how the engine moves a modulated effect parameter.
#include "wendral/src/modulation/mod_instrument.h"

namespace tarnel::widgets::editor {

const wendral::modulation::ModInstrument& mod_instrument();

}  // namespace tarnel::widgets::editor
