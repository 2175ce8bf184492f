/*
 * Gives the shared modulation views this instrument's label, amount text and modulated value
 * functions as one constant table of function pointers.
 */
#include "tarnel/src/widgets/editor/mod_views_instrument.h"

#include "karvel/src/params/matrix/mod_destination.h"
#include "tarnel/src/engine/fx_modulation.h"
#include "tarnel/src/modulation/mod_amount_text.h"
#include "tarnel/src/modulation/mod_labels.h"

namespace tarnel::widgets::editor {

namespace {

// The table passes destinations as plain bytes, so the cast to the matrix's enum is made here,
// without a range check.
std::string_view destination_label(std::uint8_t destination) {
    return modulation::mod_destination_label(static_cast<karvel::params::matrix::ModDestination>(destination));
}

float modulated_effect_value(const karvel::params::FloatParameter& param, float current, float offset) {
    return engine::modulated_value(param, current, offset);
}

constexpr wendral::modulation::ModInstrument k_mod_instrument{&destination_label, &modulation::mod_amount_text,
                                                              &modulated_effect_value};

}  // namespace

// The table has static storage, so the reference may be kept for the whole run.
const wendral::modulation::ModInstrument& mod_instrument() { return k_mod_instrument; }

}  // namespace tarnel::widgets::editor
