/*
 * Builds the six parameters of a modulation slot from its number and defaults, and lists them
 * under short keys. Only source, destination and amount take a default from the caller; via, flip
 * and bypass start at none and off.
 */
#include "karvel/src/params/matrix/mod_slot_params.h"

#include <string>

namespace karvel::params::matrix {

ModSlotParams ModSlotParams::make(int number, const ModSlotDefault& defaults) {
    const std::string g = "Mod " + std::to_string(number);
    // Aggregate initialization fills the members in declaration order, so these entries must
    // follow the header. Slot 1's defaults give "Mod 1 Src" at index 6 and "Mod 1 Amt" at 0.3.
    return ModSlotParams{
        EnumParameter(g + " Src", static_cast<std::int32_t>(defaults.source), k_mod_source_names, k_mod_source_ids),
        EnumParameter(g + " Dst", static_cast<std::int32_t>(defaults.destination), k_mod_destination_names,
                      k_mod_destination_ids),
        FloatParameter(g + " Amt", defaults.amount, ValueRange::linear(-1.0f, 1.0f))
            .with_value_to_text(fixed_decimals_text(2))
            .with_smoother(SmoothingKind::linear(20.0f)),
        EnumParameter(g + " Via", 0, k_mod_via_names, k_mod_via_ids),
        BoolParameter(g + " Flip", false),
        BoolParameter(g + " Bypass", false),
    };
}

ParamList ModSlotParams::list_params() const {
    return ParamList{
        {"src", source, ""}, {"dst", destination, ""}, {"amt", amount, ""},
        {"via", via, ""},    {"flip", flip, ""},       {"byp", bypass, ""},
    };
}

}  // namespace karvel::params::matrix
