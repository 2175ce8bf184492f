/*
 * Moves effect settings by the modulation matrix's sums. The free functions work from the
 * parameters on each call, while FxModulator spreads the same work over time: set_routes picks the
 * fields to visit, set_base marks the cached normalized settings as stale, and write then handles
 * one sample. A new base record therefore needs set_base before the next write, or the offsets
 * would be added to the old record's settings.
 */
#include "tarnel/src/engine/fx_modulation.h"

#include <bit>

#include "karvel/src/util/numeric.h"

namespace tarnel::engine {

namespace fx = karvel::params::fx;

float modulated_value(const karvel::params::FloatParameter& param, float current, float offset) {
    // The offset is added on the normalized scale: a setting at 0.9 with an offset of 0.3 gives
    // 1.2, which is held to 1.0, the top of the range.
    const float n = karvel::num::clamp_ignore_nan(param.to_normalized(current) + offset, 0.0f, 1.0f);
    return param.to_plain(n);
}

float modulated_value(const fx::FxParams& params, std::size_t index, float current, float offset) {
    if (index >= fx::k_fx_mod_target_count) return current;
    return modulated_value(*fx::fx_mod_targets(params)[index], current, offset);
}

void apply_fx_modulation(karvel::effects::FxSettings& settings, const fx::FxModTargets& targets,
                         const modulation::ModSums& sums, fx::FxSyncedRates synced) {
    for (std::size_t i = 0; i < fx::k_fx_mod_target_count; ++i) {
        const float sum = sums[fx::k_fx_first_mod_destination + i];
        // Skipping a zero sum leaves the field bit for bit as it was, with no rounding or step
        // snapping from a trip through the normalized scale.
        if (sum == 0.0f) continue;  // NaN is not 0 and goes on
        float& field = settings.*fx::k_fx_mod_fields[i];
        const bool synced_rate =
            (i == fx::k_fx_mod_chorus_rate && synced.chorus) || (i == fx::k_fx_mod_flanger_rate && synced.flanger);
        field = synced_rate ? fx::modulated_synced_rate(targets[i]->range(), field, sum)
                            : modulated_value(*targets[i], field, sum);
    }
}

FxModulationPlan fx_modulation_plan(const modulation::ModRoutes& routes) {
    std::uint32_t fields = 0;
    for (std::uint8_t i = 0; i < routes.count; ++i) {
        const std::uint8_t d = routes.routes[i].destination;
        if (d >= fx::k_fx_first_mod_destination && d < fx::k_fx_first_mod_destination + fx::k_fx_mod_target_count)
            fields |= 1u << (d - fx::k_fx_first_mod_destination);
    }
    FxModulationPlan plan;
    plan.fields = fields;
    // m &= m - 1 clears the lowest set bit: fields 0b10100 yields target 2, then 4.
    for (std::uint32_t m = fields; m != 0; m &= m - 1)
        plan.targets[plan.count++] = static_cast<std::uint8_t>(std::countr_zero(m));
    return plan;
}

FxModulator::FxModulator(const fx::FxParams& params) : targets_(fx::fx_mod_targets(params)) {
    for (std::size_t i = 0; i < fx::k_fx_mod_target_count; ++i) mappings_[i] = karvel::params::PlainMapping(*targets_[i]);
}

void FxModulator::set_routes(const modulation::ModRoutes& routes) {
    plan_ = fx_modulation_plan(routes);
    // Entries from plan_.count on may still hold earlier routes; write stops before them.
    for (std::uint8_t k = 0; k < plan_.count; ++k) {
        const std::size_t i = plan_.targets[k];
        routed_[k] = {fx::k_fx_mod_fields[i], mappings_[i], static_cast<std::uint8_t>(i)};
    }
}

void FxModulator::write(karvel::effects::FxSettings& out, const karvel::effects::FxSettings& base,
                        const modulation::ModSums& sums) {
    // Local copies: the stores into `out` could otherwise alias them for the compiler.
    const Routed* const end = routed_.data() + plan_.count;
    std::uint32_t by_hand = by_hand_;
    for (const Routed* r = routed_.data(); r != end; ++r) {
        const float setting = base.*r->field;
        const float sum = sums[fx::k_fx_first_mod_destination + r->index];
        float moved = setting;
        if (!(sum == 0.0f)) {  // NaN is not 0 and goes on
            if ((by_hand >> r->index) & 1u) {
                moved = moved_by_hand(r->index, setting, sum);
                by_hand = by_hand_;
            } else {
                // modulated_value from the normalized setting (the mapping clamps to 0..1).
                moved = r->mapping.to_plain(normalized_[r->index] + sum);
            }
        }
        // Stored even when the sum is zero, so a reused record loses the offset an earlier sample
        // left in this field.
        out.*r->field = moved;
    }
}

float FxModulator::moved_by_hand(std::size_t i, float setting, float sum) {
    // Returns with the by_hand_ bit still set, so a synced rate comes here for every nonzero sum.
    if ((synced_fields_ >> i) & 1u) return fx::modulated_synced_rate(targets_[i]->range(), setting, sum);
    normalized_[i] = targets_[i]->to_normalized(setting);
    // Later samples now take the short path in write, until set_base sets the bit again.
    by_hand_ &= ~(1u << i);
    return mappings_[i].to_plain(normalized_[i] + sum);
}

void restore_fx_fields(karvel::effects::FxSettings& out, const karvel::effects::FxSettings& base, std::uint32_t mask) {
    for (std::uint32_t m = mask; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        if (i < fx::k_fx_mod_target_count) out.*fx::k_fx_mod_fields[i] = base.*fx::k_fx_mod_fields[i];
    }
}

}  // namespace tarnel::engine
