/*
 * Sorts preset identifiers into instrument categories by exact name lookup. An identifier loses
 * its bank prefix and number, the remaining name is compared with a constant table, and a name not
 * found there becomes Fx. Lookup by preset index only adds fetching the identifier from the
 * factory bank. Display names sit in a separate array indexed by the enum value.
 */
#include "tarnel/src/presets/preset_category.h"

#include <array>
#include <utility>

#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::presets {

namespace {

// The order must follow the values of PresetCategory: Pluck is 4 and reads the fifth entry.
// Raising the count without adding a name still compiles and leaves the last name empty.
constexpr std::array<std::string_view, kPresetCategoryCount> kNames = {
    "Init", "Bass", "Lead", "Keys", "Pluck", "Bell", "Percussion", "Strings", "Brass", "Vocal", "Pad", "Drone", "FX",
};

using C = PresetCategory;
// Keys are compared byte for byte, so a renamed preset needs its entry changed too or it falls to
// Fx. The scan stops at the first match, so a second entry with the same key would have no effect.
constexpr std::pair<std::string_view, PresetCategory> kTable[] = {
    {"init", C::Init},
    {"elec_bass_1", C::Bass},
    {"elec_bass_2", C::Bass},
    {"slap_bass", C::Bass},
    {"metallic_bass", C::Bass},
    {"flute", C::Lead},
    {"whistle", C::Lead},
    {"blues_harmonica", C::Lead},
    {"shakuhachi", C::Lead},
    {"synth_reed", C::Lead},
    {"double_reed", C::Lead},
    {"meow_attack", C::Lead},
    {"slash_reed", C::Lead},
    {"jazz_organ_1", C::Keys},
    {"jazz_organ_2", C::Keys},
    {"pipe_organ_1", C::Keys},
    {"pipe_organ_2", C::Keys},
    {"accordion", C::Keys},
    {"piano_1", C::Keys},
    {"piano_2", C::Keys},
    {"piano_3", C::Keys},
    {"honky_tonk_piano", C::Keys},
    {"elec_piano", C::Keys},
    {"harpsichord_1", C::Keys},
    {"harpsichord_2", C::Keys},
    {"synth_clavi", C::Keys},
    {"metal_honky_tonk", C::Keys},
    {"double_attack", C::Keys},
    {"light_harp", C::Pluck},
    {"synth_harp", C::Pluck},
    {"koto", C::Pluck},
    {"shamisen", C::Pluck},
    {"qanun", C::Pluck},
    {"plunk_extend", C::Pluck},
    {"synth_sitar", C::Pluck},
    {"aco_guitar_1", C::Pluck},
    {"aco_guitar_2", C::Pluck},
    {"semiaco_guitar", C::Pluck},
    {"elec_guitar_1", C::Pluck},
    {"elec_guitar_2", C::Pluck},
    {"metallic_sound", C::Bell},
    {"pearl_drop", C::Bell},
    {"bells", C::Bell},
    {"carillon", C::Bell},
    {"synth_celesta", C::Bell},
    {"synth_vib_1", C::Bell},
    {"synth_vib_2", C::Bell},
    {"synth_vib_3", C::Bell},
    {"bell_lyra", C::Bell},
    {"xylophone", C::Bell},
    {"soft_xylophone", C::Bell},
    {"marimba", C::Bell},
    {"steel_drum", C::Bell},
    {"symphonic_ens_1", C::Strings},
    {"symphonic_ens_2", C::Strings},
    {"symphonic_ens_3", C::Strings},
    {"string_ens_1", C::Strings},
    {"string_ens_2", C::Strings},
    {"sweet_strings", C::Strings},
    {"violin", C::Strings},
    {"cello", C::Strings},
    {"brass_ens_1", C::Brass},
    {"brass_ens_2", C::Brass},
    {"brass_ens_3", C::Brass},
    {"funky_horn", C::Brass},
    {"slap_horn", C::Brass},
    {"trumpet", C::Brass},
    {"female_chorus", C::Vocal},
    {"male_chorus", C::Vocal},
    {"space_voice_1", C::Vocal},
    {"space_voice_2", C::Vocal},
    {"wah_voice", C::Vocal},
    {"synth_ens_1", C::Pad},
    {"synth_ens_2", C::Pad},
    {"southern_wing", C::Pad},
    {"magical_wind", C::Pad},
    {"light_attack", C::Pad},
    {"soft_attack", C::Pad},
    {"fantasy_1", C::Pad},
    {"fantasy_2", C::Pad},
    {"mars_sound", C::Drone},
    {"typhoon_sound", C::Drone},
    {"cavernous_sound", C::Drone},
};

constexpr std::string_view kBankPrefix = "qvbank_";
// 7 + 2 + 1 = 10, so "qvbank_07_koto" leaves "koto".
constexpr std::size_t kNamePartOffset = 10;  // prefix, two-digit number, underscore

}  // namespace

// The bound check turns a cast value such as 13 into an empty view instead of a read past the
// array.
std::string_view preset_category_name(PresetCategory c) {
    const auto i = static_cast<std::size_t>(c);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

// An id without the prefix is matched whole, which is how "init" finds its entry.
PresetCategory category_from_id(std::string_view id) {
    std::string_view name = id;
    if (id.substr(0, kBankPrefix.size()) == kBankPrefix) {
        // A prefixed id too short to hold the number cannot name a table entry.
        if (id.size() < kNamePartOffset) return PresetCategory::Fx;
        // substr throws when the offset lies beyond the end, which the size check above rules out;
        // at exactly 10 bytes the name is empty and matches no entry.
        name = id.substr(kNamePartOffset);
    }
    for (const auto& [entry, category] : kTable) {
        if (entry == name) return category;
    }
    return PresetCategory::Fx;
}

PresetCategory preset_category(std::size_t index) { return category_from_id(factory_bank().preset(index).id); }

}  // namespace tarnel::presets
