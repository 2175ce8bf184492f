#pragma once
// Matrix destinations 10..32 acting on this sample's effect settings. The parameters keep
// their values; only the per-sample snapshot moves.
#include <array>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/model/plain_mapping.h"
#include "tarnel/src/modulation/mod_matrix.h"

namespace tarnel::engine {

// The plain value `current` of the effect parameter moved by a normalized `offset`: its range
// maps normalize(current) + offset, held to 0..1, back to a plain value (snapped to the
// parameter's step when it has one). Index i addresses destination 10 + i; past the table the
// value comes back unchanged. Also the modulation panel's preview.
float modulated_value(const karvel::params::fx::FxParams& params, std::size_t index, float current, float offset);
float modulated_value(const karvel::params::FloatParameter& param, float current, float offset);

// Every effect destination whose sum is not 0 (NaN counts as not 0), in ascending code order.
// A tempo-synced chorus or flanger rate is moved around the synced rate, not pulled into the
// Rate parameter's free range.
void apply_fx_modulation(karvel::effects::FxSettings& settings, const karvel::params::fx::FxModTargets& targets,
                         const modulation::ModSums& sums, karvel::params::fx::FxSyncedRates synced = {});

// The effect destinations the routes reach, as modulation indices (destination 10 + i) in
// ascending order: the only sums that can be other than 0. No target: no slot reaches an
// effect (the routes hold exactly the slots that contribute).
struct FxModulationPlan {
    std::array<std::uint8_t, karvel::params::fx::k_fx_mod_target_count> targets{};
    std::uint8_t count = 0;
    std::uint32_t fields = 0;  // bit i: index i is in targets
};
FxModulationPlan fx_modulation_plan(const modulation::ModRoutes& routes);

// The engine's per-sample effect modulation: apply_fx_modulation over the fields the routes
// reach alone, with the mapping constants and the normalized settings of the base record
// worked out ahead (when the routes change, when a new base record is taken, the first time
// a sum needs one), so that a sample costs a few operations per routed field. The skewed
// curves of exponent 2 and 4 multiply out (see PlainMapping); the rest gives
// apply_fx_modulation's result exactly.
class FxModulator {
public:
    FxModulator() = default;
    // The parameters must outlive the modulator.
    explicit FxModulator(const karvel::params::fx::FxParams& params);

    // The routes changed.
    void set_routes(const modulation::ModRoutes& routes);
    // A new base record was taken (its chorus and flanger rates synced as `synced` says).
    void set_base(karvel::params::fx::FxSyncedRates synced) {
        synced_fields_ = (synced.chorus ? 1u << karvel::params::fx::k_fx_mod_chorus_rate : 0u) |
                         (synced.flanger ? 1u << karvel::params::fx::k_fx_mod_flanger_rate : 0u);
        by_hand_ = ~0u;
    }

    // Some route reaches an effect.
    bool active() const { return plan_.count != 0; }
    // The fields write() sets (bit i for modulation index i).
    std::uint32_t fields() const { return plan_.fields; }

    // The routed fields of `out`: those of `base` (the record set_base announced) moved by
    // this sample's sums. Every other field of `out` is left as it is.
    void write(karvel::effects::FxSettings& out, const karvel::effects::FxSettings& base, const modulation::ModSums& sums);

private:
    // One routed field, with what its mapping needs at hand.
    struct Routed {
        float karvel::effects::FxSettings::*field = nullptr;
        karvel::params::PlainMapping mapping;
        std::uint8_t index = 0;  // modulation index (destination 10 + index)
    };
    // A field whose normalized setting is not worked out yet, or a synced rate.
    __attribute__((noinline)) float moved_by_hand(std::size_t index, float setting, float sum);

    karvel::params::fx::FxModTargets targets_{};
    std::array<karvel::params::PlainMapping, karvel::params::fx::k_fx_mod_target_count> mappings_{};
    FxModulationPlan plan_;
    std::array<Routed, karvel::params::fx::k_fx_mod_target_count> routed_{};  // plan_.count of them
    // The base record's normalized settings, each worked out the first time a sum needs it.
    std::array<float, karvel::params::fx::k_fx_mod_target_count> normalized_{};
    std::uint32_t synced_fields_ = 0;  // bit i: the base record's field i is a synced rate
    std::uint32_t by_hand_ = ~0u;      // bit i: normalized_[i] unknown, or field i synced
};

// The fields of `mask` (bit i for modulation index i) of `out` set to those of `base`.
void restore_fx_fields(karvel::effects::FxSettings& out, const karvel::effects::FxSettings& base, std::uint32_t mask);

}  // namespace tarnel::engine
