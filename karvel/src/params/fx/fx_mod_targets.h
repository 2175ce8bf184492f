#pragma once
// The 23 effect parameters that modulation destinations 10..32 address: entry i serves
// destination 10 + i, and acts on the settings field of the same index.
#include <array>
#include <cstddef>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_params.h"

namespace karvel::params::fx {

inline constexpr std::size_t k_fx_mod_target_count = 23;
inline constexpr std::size_t k_fx_first_mod_destination = 10;

using FxModTargets = std::array<const FloatParameter*, k_fx_mod_target_count>;

// Filter Cutoff, Filter Resonance, Filter Mix, Dist Drive, Dist Tone, Dist Mix, Chorus Rate,
// Chorus Depth, Chorus Mix, Flanger Rate, Flanger Depth, Flanger Feedback, Flanger Mix,
// Delay Time, Delay Feedback, Delay Mix, Reverb Size, Reverb Damp, Reverb Mix, EQ Low Gain,
// EQ Mid Freq, EQ Mid Gain, EQ High Gain.
FxModTargets fx_mod_targets(const FxParams& params);

inline constexpr std::array<float effects::FxSettings::*, k_fx_mod_target_count> k_fx_mod_fields = {
    &effects::FxSettings::filter_cutoff, &effects::FxSettings::filter_res,    &effects::FxSettings::filter_mix,
    &effects::FxSettings::dist_drive,    &effects::FxSettings::dist_tone,     &effects::FxSettings::dist_mix,
    &effects::FxSettings::chorus_rate,   &effects::FxSettings::chorus_depth,  &effects::FxSettings::chorus_mix,
    &effects::FxSettings::flanger_rate,  &effects::FxSettings::flanger_depth, &effects::FxSettings::flanger_fb,
    &effects::FxSettings::flanger_mix,   &effects::FxSettings::delay_time,    &effects::FxSettings::delay_fb,
    &effects::FxSettings::delay_mix,     &effects::FxSettings::reverb_size,   &effects::FxSettings::reverb_damp,
    &effects::FxSettings::reverb_mix,    &effects::FxSettings::eq_lgain,      &effects::FxSettings::eq_mfreq,
    &effects::FxSettings::eq_mgain,      &effects::FxSettings::eq_hgain,
};

// Whether the chorus and flanger rates of a settings record are tempo-synced values rather
// than the Rate parameters' own (read where the record is taken).
struct FxSyncedRates {
    bool chorus = false;
    bool flanger = false;
};
FxSyncedRates fx_synced_rates(const FxParams& params);

// Modulation indices of the two rates.
inline constexpr std::size_t k_fx_mod_chorus_rate = 6;
inline constexpr std::size_t k_fx_mod_flanger_rate = 9;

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
