#pragma once
// What the effect panel shows of each effect: its knob list (also the XY pad's axis choices)
// and the pad's current pair of knobs.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/params/fx/fx_params.h"

namespace karvel::params::fx {

struct FxKnob {
    std::string_view label;
    const FloatParameter* parameter = nullptr;
    // Effect modulation index 0..22 (destination = index + 10), or k_no_fx_mod_index.
    std::uint8_t fx_mod_index = k_no_fx_mod_index;
};

std::vector<FxKnob> fx_knob_list(const FxParams& params, EffectKind kind);

// Number of knobs of a kind (the fields of its description): 3, 8, 8, 7, 5, 5, 10, 4.
std::size_t fx_knob_count(EffectKind kind);

// Indices (x, y) into the kind's knob list from its pad parameters: clamped into the list
// and always different.
std::pair<std::size_t, std::size_t> fx_pad_pair(const FxParams& params, EffectKind kind);

}  // namespace karvel::params::fx
