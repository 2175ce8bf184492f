#pragma once
// Matrix destinations 10..32 acting on this sample's effect settings. The parameters keep
// their values; only the per-sample snapshot moves.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tarnel/src/modulation/mod_matrix.h"

namespace tarnel::engine {

// The plain value `current` of the effect parameter moved by a normalized `offset`: its range
// maps normalize(current) + offset, held to 0..1, back to a plain value (snapped to the
// parameter's step when it has one). Index i addresses destination 10 + i; past the table the
// value comes back unchanged. Also the modulation panel's preview.
float modulated_value(const karvel::params::fx::FxParams& params, std::size_t index, float current, float offset);
float modulated_value(const karvel::params::FloatParameter& param, float current, float offset);

// Whether any slot of this sample reaches an effect: not bypassed, a destination of 10 or
// more and a finite non-zero amount (the routes hold exactly the slots that contribute).
bool routes_reach_effects(const modulation::ModRoutes& routes);

// Every effect destination whose sum is not 0 (NaN counts as not 0), in ascending code order.
// A tempo-synced chorus or flanger rate is moved around the synced rate, not pulled into the
// Rate parameter's free range.
void apply_fx_modulation(karvel::effects::FxSettings& settings, const karvel::params::fx::FxModTargets& targets,
                         const modulation::ModSums& sums, karvel::params::fx::FxSyncedRates synced = {});

// The normalized values of the effect destinations' settings in one record, each worked out the
// first time a sum needs it: while the record holds, the modulation only maps back.
struct FxModulationBases {
    std::array<float, karvel::params::fx::k_fx_mod_target_count> normalized{};
    std::uint32_t known = 0;  // bit i: normalized[i] is that of the record's setting

    void forget() { known = 0; }
};

// apply_fx_modulation for a record that holds the settings `bases` were made from (the same
// result).
void apply_fx_modulation(karvel::effects::FxSettings& settings, const karvel::params::fx::FxModTargets& targets,
                         const modulation::ModSums& sums, karvel::params::fx::FxSyncedRates synced,
                         FxModulationBases& bases);

}  // namespace tarnel::engine
