/*
 * Hands one parameter group to the shared editor widget. Rates and levels are listed in the same
 * step order, so the entries at one position belong to one step.
 */
#include "tarnel/src/widgets/main_page/envelope_editor.h"

namespace tarnel::widgets::main_page {

wendral::widgets::QvEnvelopeEditor envelope_editor(const params::QvEnvelopeParams& group) {
    const auto& r = group.rates;
    const auto& l = group.levels;
    return wendral::widgets::QvEnvelopeEditor({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]},
                                              {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]}, group.sustain_step,
                                              group.end_step);
}

}  // namespace tarnel::widgets::main_page
