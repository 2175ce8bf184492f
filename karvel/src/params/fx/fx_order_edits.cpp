/*
 * Builds lists of parameter edits for the effect order and its related defaults. Each edit pairs a
 * parameter with a normalized value, and nothing is applied here: the caller gets the list and the
 * parameters stay as they are.
 */
#include "karvel/src/params/fx/fx_order_edits.h"

namespace karvel::params::fx {
namespace {

ParamEdit sync_default(const EnumParameter& sync) {
    const std::int32_t d = sync.default_value();
    return {sync, sync.to_normalized(d >= 1 && d <= 12 ? d : 0)};
}

}  // namespace

std::vector<ParamEdit> fx_order_updates(const FxParams& params, std::span<const EffectKind> order) {
    std::vector<ParamEdit> edits;
    edits.reserve(effects::k_effect_count);
    for (std::size_t i = 0; i < effects::k_effect_count; ++i) {
        const IntParameter& slot = params.slots[i].kind;
        // The + 1 keeps 0 free for an unused slot: an order holding only the effect of index 2
        // gives 3, then seven zeros that clear the remaining slots.
        const std::int32_t value = i < order.size() ? static_cast<std::int32_t>(effects::index_of(order[i])) + 1 : 0;
        edits.push_back({slot, slot.to_normalized(value)});
    }
    return edits;
}

std::vector<ParamEdit> fx_order_defaults(const FxParams& params) {
    std::vector<ParamEdit> edits;
    // The 4 covers three Sync edits and the reverb pre-delay.
    edits.reserve(effects::k_effect_count + 4);
    for (const FxSlotParams& slot : params.slots) edits.push_back({slot.kind, slot.kind.default_normalized()});
    edits.push_back(sync_default(params.chorus.sync));
    edits.push_back(sync_default(params.flanger.sync));
    edits.push_back(sync_default(params.delay.sync));
    edits.push_back({params.reverb.pre, params.reverb.pre.default_normalized()});
    return edits;
}

ParamEdit float_param_update(const FloatParameter& param, float value) { return {param, param.to_normalized(value)}; }

}  // namespace karvel::params::fx
