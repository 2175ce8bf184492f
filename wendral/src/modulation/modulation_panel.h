#pragma once
// The modulation page's body: the cards of the four editable sources (Env 1, Env 2, LFO 1,
// LFO 2) with their envelope and LFO panels, and under them the routing section: the slot
// counter and "+ Add", one route card per used slot (or a hint while none is), and the "Play"
// knobs. A route card shows one slot on one line: a stripe and tag that bypass it, pick lists
// for the source, destination and second source, the amount slider and text, the polarity
// button and the remove button. Everything publishes ModMsg.
#include <cstddef>
#include <span>

#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "karvel/src/params/model/int_parameter.h"
#include "karvel/src/params/velocity/velocity_params.h"
#include "wendral/src/modulation/mod_ui_state.h"

namespace wendral::modulation {

struct ModulationPanelInputs {
    const karvel::params::env::AdsrParams& env_1;
    const karvel::params::env::AdsrParams& env_2;
    const karvel::params::lfo::LfoParams& lfo_1;
    const karvel::params::lfo::LfoParams& lfo_2;
    ModSlots slots;
    const karvel::params::IntParameter& bend_range;
    const karvel::params::velocity::VelocityParams& velocity;
};

runtime::Element modulation_panel(const ModUiState& state, const ModulationPanelInputs& inputs);

// A column sized for `rows` cards holding the cards of the slots in `indices` (each 0..7; any
// other index is skipped), in the given order.
runtime::Element route_cards(std::size_t rows, const ModUiState& state, ModSlots slots,
                             std::span<const std::size_t> indices);

// "+" when the route swings one way, "±" when both (a bipolar source, or a flipped unipolar one).
const char* route_polarity_label(std::uint8_t source, bool flipped);

}  // namespace wendral::modulation
