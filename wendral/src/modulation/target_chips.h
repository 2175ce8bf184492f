#pragma once
// Target chips: small badges for the destinations that have no knob of their own (the voice's
// pitch and amplitude, each line's timbre and level). A chip shows the destination's short
// name and a bar in the source's colour for every route into it; it lights like a modulated
// knob, takes a dropped source, adds or removes the armed source's route when clicked, and
// lists its routes while the pointer rests on it. Publishes ModMsg.
#include <cstdint>
#include <span>
#include <string_view>

#include "editor_runtime/src/core/widget.h"
#include "wendral/src/modulation/mod_ui_state.h"

namespace wendral::modulation {

// "Pitch", "Amp", "Timbre" (3, 4), "Level" (5, 6); empty for any other code.
std::string_view target_short_name(std::uint8_t destination);

// A row of chips, one per destination in the given order (the main page passes 1, 2; line 1's
// panel 3, 5; line 2's panel 4, 6).
runtime::Element mod_target_chips(const ModUiState& state, std::span<const std::uint8_t> destinations, ModSlots slots);

}  // namespace wendral::modulation
