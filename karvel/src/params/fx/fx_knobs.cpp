/*
 * Reads the effect description tables to build an effect's knob list, count its knobs and turn its
 * stored pad choices into two distinct knob indices.
 */
#include "karvel/src/params/fx/fx_knobs.h"

#include <algorithm>

namespace karvel::params::fx {
// The knobs point into p, so p must outlive the list.
std::vector<FxKnob> fx_knob_list(const FxParams& p, EffectKind kind) {
    std::vector<FxKnob> out;
    visit_fx_descriptions([&]<const auto & D>() {
        if (D.kind != kind) return;
        const auto& group = p.*D.group;
        out.resize(D.fields.size());
        // Fields come in record order but land at their panel position: the flanger's rate is
        // first yet fills slot 2.
        for (const auto& f : D.fields) out[f.knob] = {f.label, &(group.*f.param), f.mod_index};
    });
    return out;
}

std::size_t fx_knob_count(EffectKind kind) {
    std::size_t n = 0;
    visit_fx_descriptions([&]<const auto & D>() {
        if (D.kind == kind) n = D.fields.size();
    });
    return n;
}

std::pair<std::size_t, std::size_t> fx_pad_pair(const FxParams& params, EffectKind kind) {
    const std::size_t k = std::min(effects::index_of(kind), effects::k_effect_count - 1);
    const auto n = static_cast<std::int32_t>(fx_knob_count(static_cast<EffectKind>(k)));
    const FxPadParams& pad = params.pads[k];
    const std::int32_t x = std::clamp(pad.x.value(), 0, n - 1);
    std::int32_t y = std::clamp(pad.y.value(), 0, n - 1);
    // On a clash y takes the next knob, wrapping at the end: with n = 3, 1 gives 2 and 2 gives 0.
    if (x == y) y = x + 1 == n ? 0 : x + 1;
    return {static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
}

}  // namespace karvel::params::fx
