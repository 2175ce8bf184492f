#include "tarnel/src/engine/fx_modulation.h"

#include "karvel/src/util/numeric.h"

namespace tarnel::engine {

namespace fx = karvel::params::fx;

float modulated_value(const karvel::params::FloatParameter& param, float current, float offset) {
    const float n = karvel::num::clamp_ignore_nan(param.to_normalized(current) + offset, 0.0f, 1.0f);
    return param.to_plain(n);
}

float modulated_value(const fx::FxParams& params, std::size_t index, float current, float offset) {
    if (index >= fx::k_fx_mod_target_count) return current;
    return modulated_value(*fx::fx_mod_targets(params)[index], current, offset);
}

bool routes_reach_effects(const modulation::ModRoutes& routes) {
    for (std::uint8_t i = 0; i < routes.count; ++i) {
        if (routes.routes[i].destination >= modulation::mod_dest::first_fx) return true;
    }
    return false;
}

void apply_fx_modulation(karvel::effects::FxSettings& settings, const fx::FxModTargets& targets,
                         const modulation::ModSums& sums, fx::FxSyncedRates synced) {
    for (std::size_t i = 0; i < fx::k_fx_mod_target_count; ++i) {
        const float sum = sums[fx::k_fx_first_mod_destination + i];
        if (sum == 0.0f) continue;  // NaN is not 0 and goes on
        float& field = settings.*fx::k_fx_mod_fields[i];
        const bool synced_rate =
            (i == fx::k_fx_mod_chorus_rate && synced.chorus) || (i == fx::k_fx_mod_flanger_rate && synced.flanger);
        field = synced_rate ? fx::modulated_synced_rate(targets[i]->range(), field, sum)
                            : modulated_value(*targets[i], field, sum);
    }
}

void apply_fx_modulation(karvel::effects::FxSettings& settings, const fx::FxModTargets& targets,
                         const modulation::ModSums& sums, fx::FxSyncedRates synced, FxModulationBases& bases) {
    for (std::size_t i = 0; i < fx::k_fx_mod_target_count; ++i) {
        const float sum = sums[fx::k_fx_first_mod_destination + i];
        if (sum == 0.0f) continue;  // NaN is not 0 and goes on
        float& field = settings.*fx::k_fx_mod_fields[i];
        if ((i == fx::k_fx_mod_chorus_rate && synced.chorus) || (i == fx::k_fx_mod_flanger_rate && synced.flanger)) {
            field = fx::modulated_synced_rate(targets[i]->range(), field, sum);
            continue;
        }
        const std::uint32_t bit = 1u << i;
        if (!(bases.known & bit)) {
            bases.normalized[i] = targets[i]->to_normalized(field);
            bases.known |= bit;
        }
        // modulated_value from the normalized setting.
        field = targets[i]->to_plain(karvel::num::clamp_ignore_nan(bases.normalized[i] + sum, 0.0f, 1.0f));
    }
}

}  // namespace tarnel::engine
