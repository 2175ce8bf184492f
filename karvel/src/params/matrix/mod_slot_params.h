#pragma once
// One modulation-matrix slot's parameters: source, destination, amount, via source, flip and
// bypass. What a slot does is the modulation code's business.
#include <array>
#include <cstdint>

#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"
#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/param_list.h"

namespace karvel::params::matrix {

inline constexpr std::size_t k_mod_slot_count = 8;

struct ModSlotDefault {
    ModSource source;
    ModDestination destination;
    float amount;
};

// Slot 1 routes the mod wheel to vibrato depth; the rest start empty.
inline constexpr std::array<ModSlotDefault, k_mod_slot_count> k_mod_slot_defaults = {{
    {ModSource::mod_wheel, ModDestination::vibrato_depth, 0.3f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
    {ModSource::env1, ModDestination::none, 0.0f},
}};

struct ModSlotParams {
    // Display names "Mod " + number + " Src" etc.; number counts from 1.
    static ModSlotParams make(int number, const ModSlotDefault& defaults);

    // Leaves "src", "dst", "amt", "via", "flip", "byp".
    ParamList list_params() const;

    ModSource source_value() const { return mod_source_from_index(source.value()); }
    ModDestination destination_value() const { return mod_destination_from_index(destination.value()); }

    EnumParameter source;
    EnumParameter destination;
    FloatParameter amount;  // -1..1
    EnumParameter via;      // 0 none, i >= 1 source i - 1
    BoolParameter flip;
    BoolParameter bypass;
};

}  // namespace karvel::params::matrix
