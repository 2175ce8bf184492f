#pragma once
// The 23 effect parameters that modulation destinations 10..32 address: entry i serves
// destination 10 + i, and acts on the settings field of the same index. The effect
// descriptions say which field serves which index.
#include <array>
#include <cstddef>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/matrix/mod_destination.h"

namespace karvel::params::fx {

inline constexpr std::size_t k_fx_first_mod_destination = 10;

namespace fx_mod_table {
consteval std::size_t destination_count() {
    std::size_t n = 0;
    visit_fx_descriptions([&]<const auto & D>() {
        for (const auto& f : D.fields) n += f.mod_index != k_no_fx_mod_index ? 1 : 0;
    });
    return n;
}
}  // namespace fx_mod_table

// The effect destinations the descriptions name; the modulation keeps one bit per index.
inline constexpr std::size_t k_fx_mod_target_count = fx_mod_table::destination_count();
static_assert(k_fx_mod_target_count <= 32);
static_assert(k_fx_first_mod_destination + k_fx_mod_target_count == matrix::k_mod_destination_count);

using FxModTargets = std::array<const FloatParameter*, k_fx_mod_target_count>;

// Filter Cutoff, Filter Resonance, Filter Mix, Dist Drive, Dist Tone, Dist Mix, Chorus Rate,
// Chorus Depth, Chorus Mix, Flanger Rate, Flanger Depth, Flanger Feedback, Flanger Mix,
// Delay Time, Delay Feedback, Delay Mix, Reverb Size, Reverb Damp, Reverb Mix, EQ Low Gain,
// EQ Mid Freq, EQ Mid Gain, EQ High Gain.
FxModTargets fx_mod_targets(const FxParams& params);

namespace fx_mod_table {
consteval std::array<float effects::FxSettings::*, k_fx_mod_target_count> mod_fields() {
    std::array<float effects::FxSettings::*, k_fx_mod_target_count> out{};
    std::size_t count = 0;
    visit_fx_descriptions([&]<const auto & D>() {
        for (const auto& f : D.fields) {
            if (f.mod_index == k_no_fx_mod_index) continue;
            if (f.mod_index >= k_fx_mod_target_count || out[f.mod_index] != nullptr || !f.in_record()) throw "bad index";
            out[f.mod_index] = f.setting;
            ++count;
        }
    });
    if (count != k_fx_mod_target_count) throw "an index without a field";
    return out;
}
}  // namespace fx_mod_table

inline constexpr std::array<float effects::FxSettings::*, k_fx_mod_target_count> k_fx_mod_fields =
    fx_mod_table::mod_fields();

// Whether the chorus and flanger rates of a settings record are tempo-synced values rather
// than the Rate parameters' own (read where the record is taken).
struct FxSyncedRates {
    bool chorus = false;
    bool flanger = false;
};
FxSyncedRates fx_synced_rates(const FxParams& params);

// Modulation indices of the two rates.
inline constexpr std::size_t k_fx_mod_chorus_rate = fx_field_of<fx_field_tables::k_chorus>(&ChorusParams::rate).mod_index;
inline constexpr std::size_t k_fx_mod_flanger_rate = fx_field_of<fx_field_tables::k_flanger>(&FlangerParams::rate).mod_index;

// A tempo-synced rate moved by a normalized offset around the synced rate: the rate
// parameter's normalized scale continued past its ends (a synced rate may lie outside the
// free range), the offset added there, and the result held only to the rates the modulation
// LFOs can run (0 up to the fastest synced rate). A NaN offset leaves the rate unchanged.
float modulated_synced_rate(const ValueRange& range, float synced_hz, float offset);

// The settings field that effect modulation index i (destination 10 + i) moves; none for an
// index past the table.
inline float* fx_mod_field(effects::FxSettings& s, std::size_t index) {
    return index < k_fx_mod_target_count ? &(s.*k_fx_mod_fields[index]) : nullptr;
}

}  // namespace karvel::params::fx
