/*
 * Builds the order in two passes, first the usable slot values, then the kinds they left out.
 */
#include "karvel/src/effects/chain/fx_order.h"

namespace karvel::effects {

FxOrder fx_order_from_slots(std::span<const std::int32_t> slot_values) {
    FxOrder order{};
    std::array<bool, k_effect_count> taken{};
    std::size_t count = 0;
    for (const std::int32_t v : slot_values) {
        if (count == k_effect_count) break;
        if (v < 1 || v > static_cast<std::int32_t>(k_effect_count)) continue;
        const auto k = static_cast<std::size_t>(v - 1);
        if (taken[k]) continue;
        taken[k] = true;
        order[count++] = static_cast<EffectKind>(k);
    }
    // count equals the number of taken kinds, so this fills order exactly: slots 3, 3, 0, 1 give
    // kinds 2, 0, then 1, 3, 4, 5, 6, 7.
    for (std::size_t k = 0; k < k_effect_count; ++k) {
        if (!taken[k]) order[count++] = static_cast<EffectKind>(k);
    }
    return order;
}

}  // namespace karvel::effects
