/*
 * Numbers the places modulation can be sent to and pairs each number with two strings in parallel
 * tables. A destination parameter holds the number as its index; the helpers at the end turn that
 * index into an enumerator and an enumerator into its display name. Both clamp first, so a bad
 * number picks the nearest end of the list.
 */
#pragma once
// The 33 modulation destination codes (0 = none) with the display names hosts show for the
// destination parameters and their stable saved-state ids. Codes 10..32 are the effect
// modulation targets, in the effects' modulation-index order plus 10.
#include <array>
#include <cstdint>
#include <string_view>

#include "karvel/src/params/model/enum_index.h"

namespace karvel::params::matrix {

// The effect entries from 10 on form one unbroken block, so subtracting 10 gives the modulation
// index: fx_delay_time is 23, hence index 13. An entry inserted before the block would shift them
// all and break that relation.
enum class ModDestination : std::uint8_t {
    none = 0,
    pitch = 1,
    amp = 2,
    line1_dcw = 3,
    line2_dcw = 4,
    line1_level = 5,
    line2_level = 6,
    detune = 7,
    vibrato_depth = 8,
    vibrato_rate = 9,
    fx_filter_cutoff = 10,
    fx_filter_resonance = 11,
    fx_filter_mix = 12,
    fx_dist_drive = 13,
    fx_dist_tone = 14,
    fx_dist_mix = 15,
    fx_chorus_rate = 16,
    fx_chorus_depth = 17,
    fx_chorus_mix = 18,
    fx_flanger_rate = 19,
    fx_flanger_depth = 20,
    fx_flanger_feedback = 21,
    fx_flanger_mix = 22,
    fx_delay_time = 23,
    fx_delay_feedback = 24,
    fx_delay_mix = 25,
    fx_reverb_size = 26,
    fx_reverb_damp = 27,
    fx_reverb_mix = 28,
    fx_eq_low_gain = 29,
    fx_eq_mid_freq = 30,
    fx_eq_mid_gain = 31,
    fx_eq_high_gain = 32,
};

// One more than the last enumerator. It sizes both tables and sets the clamping limit, so it has
// to grow together with the enumeration.
inline constexpr std::size_t k_mod_destination_count = 33;
// Typed text is matched against these strings exactly, so "Vibrato Depth" with a space does not
// select "VibratoDepth".
inline constexpr std::array<std::string_view, k_mod_destination_count> k_mod_destination_names = {
    "None",
    "Pitch",
    "Amp",
    "Line1Dcw",
    "Line2Dcw",
    "Line1Level",
    "Line2Level",
    "Detune",
    "VibratoDepth",
    "VibratoRate",
    "FxFilterCutoff",
    "FxFilterResonance",
    "FxFilterMix",
    "FxDistDrive",
    "FxDistTone",
    "FxDistMix",
    "FxChorusRate",
    "FxChorusDepth",
    "FxChorusMix",
    "FxFlangerRate",
    "FxFlangerDepth",
    "FxFlangerFeedback",
    "FxFlangerMix",
    "FxDelayTime",
    "FxDelayFeedback",
    "FxDelayMix",
    "FxReverbSize",
    "FxReverbDamp",
    "FxReverbMix",
    "FxEqLowGain",
    "FxEqMidFreq",
    "FxEqMidGain",
    "FxEqHighGain",
};
// Same order as the names. A saved id is looked up by its text, so changing one stops states that
// hold the old text from selecting that entry.
inline constexpr std::array<std::string_view, k_mod_destination_count> k_mod_destination_ids = {
    "none",
    "pitch",
    "amp",
    "l1_dcw",
    "l2_dcw",
    "l1_level",
    "l2_level",
    "detune",
    "vib_depth",
    "vib_rate",
    "fx_filter_cutoff",
    "fx_filter_resonance",
    "fx_filter_mix",
    "fx_dist_drive",
    "fx_dist_tone",
    "fx_dist_mix",
    "fx_chorus_rate",
    "fx_chorus_depth",
    "fx_chorus_mix",
    "fx_flanger_rate",
    "fx_flanger_depth",
    "fx_flanger_feedback",
    "fx_flanger_mix",
    "fx_delay_time",
    "fx_delay_feedback",
    "fx_delay_mix",
    "fx_reverb_size",
    "fx_reverb_damp",
    "fx_reverb_mix",
    "fx_eq_low_gain",
    "fx_eq_mid_freq",
    "fx_eq_mid_gain",
    "fx_eq_high_gain",
};

// First destination code of the effect targets; code - 10 is the effect modulation index.
inline constexpr std::uint8_t k_first_fx_destination = 10;

// An index of 40 gives fx_eq_high_gain and -1 gives none.
constexpr ModDestination mod_destination_from_index(std::int32_t index) {
    return enum_from_index<ModDestination, k_mod_destination_count>(index);
}
constexpr std::string_view mod_destination_name(ModDestination d) {
    return k_mod_destination_names[clamped_index<k_mod_destination_count>(static_cast<std::int64_t>(d))];
}

}  // namespace karvel::params::matrix
