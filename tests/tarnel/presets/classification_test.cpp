// Categories from identifiers and character tags from converted envelopes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tarnel/src/presets/character_tags.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_category.h"

namespace tarnel::presets {
namespace {

TEST(PresetCategory, FromIdentifier) {
    // In a prefixed id the name starts after ten characters: seven of prefix, two for the number
    // and an underscore, so "qvbank_37_koto" is looked up as "koto". Case matters, as "init" and
    // "Init" show, and a name that isn't recognised falls back to Fx.
    const std::vector<std::pair<std::string, PresetCategory>> cases = {
        {"init", PresetCategory::Init},
        {"qvbank_37_koto", PresetCategory::Pluck},
        {"qvbank_12_southern_wing", PresetCategory::Pad},
        {"qvbank_99_sweep", PresetCategory::Fx},
        {"piano_1", PresetCategory::Keys},
        {"qvbank_ab_flute", PresetCategory::Lead},  // the number is not examined
        {"qvbank_50_Piano_1", PresetCategory::Fx},
        {"qvbank_80_synth_drums_1", PresetCategory::Fx},
        {"qvbank_00_brass_ens_1", PresetCategory::Brass},
        {"qvbank_11_mars_sound", PresetCategory::Drone},
        {"Init", PresetCategory::Fx},
        {"", PresetCategory::Fx},
        // A prefixed id too short to carry a name part is FX, never a stop.
        {"qvbank_", PresetCategory::Fx},
        {"qvbank_1", PresetCategory::Fx},
        {"qvbank_12", PresetCategory::Fx},
        {"qvbank_12_", PresetCategory::Fx},
        {"qvbank_12_\xC3\xA9", PresetCategory::Fx},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(category_from_id(id), expected) << id;
}

TEST(PresetCategory, Names) {
    EXPECT_EQ(preset_category_name(PresetCategory::Init), "Init");
    EXPECT_EQ(preset_category_name(PresetCategory::Percussion), "Percussion");
    EXPECT_EQ(preset_category_name(PresetCategory::Fx), "FX");
    // 255 is no enumerator; the lookup has to answer with an empty name.
    EXPECT_EQ(preset_category_name(static_cast<PresetCategory>(255)), "");
}

// The totals documented for the factory bank (Init 1, Bass 4, Lead 8, Keys 15, Pluck 12, Bell 13,
// Percussion 0, Strings 8, Brass 6, Vocal 5, Pad 8, Drone 3, FX 18), and the FX presets are
// exactly the bank's effect, drum and percussion sounds, listed here by name.
TEST(PresetCategory, ShippedBankCounts) {
    // The braces zero the counters. Each preset then counts at its category's enumerator value, so
    // the expected list below depends on the enumerator order; its numbers add up to the 101
    // presets.
    std::array<int, kPresetCategoryCount> counts{};
    for (std::size_t i = 0; i < factory_preset_count(); ++i) ++counts[static_cast<std::size_t>(preset_category(i))];
    const std::array<int, kPresetCategoryCount> expected = {1, 4, 8, 15, 12, 13, 0, 8, 6, 5, 8, 3, 18};
    EXPECT_EQ(counts, expected);
    const std::set<std::string> fx_names = {
        "feedback",  "synth_drums_1", "synth_drums_2", "synth_drums_3",   "synth_clapper", "tambourine",
        "cowbell",   "conga",         "tabla",         "afro_percussion", "motorcycle",    "jet_roar",
        "explosion", "scratch_sound", "computer_game", "laser_gun",       "miracle",       "sweep"};
    std::set<std::string> fx_seen;
    for (std::size_t i = 0; i < factory_preset_count(); ++i) {
        const std::string& id = factory_bank().presets[i].id;
        // Cuts the prefix so that "qvbank_99_sweep" becomes "sweep", while "init" passes whole.
        // The size check leaves an id with nothing after its prefix uncut.
        const std::string name = id.rfind("qvbank_", 0) == 0 && id.size() > 10 ? id.substr(10) : id;
        // Compares both ways: a listed sound outside Fx fails, and so does an unlisted sound
        // inside it.
        EXPECT_EQ(preset_category(i) == PresetCategory::Fx, fx_names.count(name) == 1) << id;
        if (preset_category(i) == PresetCategory::Fx) fx_seen.insert(name);
    }
    // Catches a listed name that no preset carries, which the loop can't notice.
    EXPECT_EQ(fx_seen, fx_names);
    EXPECT_EQ(preset_category(0), PresetCategory::Init);
    EXPECT_EQ(preset_category(1000), PresetCategory::Fx);  // the last preset, "Sweep"
}

// Converted "init"-like values: line 1 alone, DCW 99, 40, 40 up to sustain 2, DCA 70 at 2.
PresetValues init_like() {
    PresetValues v;
    LineValues line;
    line.dcw_env.stages = {{{95, 99}, {65, 40}, {10, 40}, {70, 0}, {50, 0}, {50, 0}, {50, 0}, {50, 0}}};
    line.dcw_env.sustain_step = 2;
    line.dcw_env.end_step = 3;
    line.dca_env.stages = {{{95, 99}, {70, 70}, {10, 70}, {70, 0}, {50, 0}, {50, 0}, {50, 0}, {50, 0}}};
    line.dca_env.sustain_step = 2;
    line.dca_env.end_step = 3;
    v.line1 = line;
    v.line2 = line;
    return v;
}

// The DCW envelopes keep their peak of 99, which would normally rule out Dark. When silent values
// are tagged Dark, the tag therefore comes from the missing DCA level.
PresetValues silent() {
    PresetValues v = init_like();
    for (LineValues* l : {&v.line1, &v.line2}) {
        for (QvStage& s : l->dca_env.stages) s.level = 0;
    }
    return v;
}

TEST(CharacterTags, Thresholds) {
    struct Case {
        const char* what;
        PresetValues values;
        CharacterTags expected;
    };
    std::vector<Case> cases;
    cases.push_back({"init", init_like(), kTagSustained});
    cases.push_back({"silent", silent(), kTagDark | kTagShort});
    {
        // Evolving starts at vibrato depth 15 and is set even when no line sounds.
        PresetValues v = silent();
        v.vibrato_depth = 15;
        cases.push_back({"silent, vibrato 15", v, kTagDark | kTagShort | kTagEvolving});
        v.vibrato_depth = 14;
        cases.push_back({"silent, vibrato 14", v, kTagDark | kTagShort});
    }
    auto with = [](auto edit) {
        PresetValues v = init_like();
        edit(v.line1);
        return v;
    };
    // Bright reads the DCW level at the sustain step: 70 sets it, 69 doesn't. The 99 at step 0
    // doesn't count, since the unedited values aren't bright.
    cases.push_back({"bright 70", with([](LineValues& l) { l.dcw_env.stages[2].level = 70; }), kTagBright | kTagSustained});
    cases.push_back({"bright 69", with([](LineValues& l) { l.dcw_env.stages[2].level = 69; }), kTagSustained});
    // Dark reads the highest DCW level from step 0 through the sustain step. With step 0 at 40 the
    // three levels are 40, 40, 40 and the tag is set; raising step 0 to 41 clears it.
    cases.push_back({"dark 40", with([](LineValues& l) { l.dcw_env.stages[0].level = 40; }), kTagDark | kTagSustained});
    cases.push_back({"dark 41", with([](LineValues& l) { l.dcw_env.stages[0].level = 41; }), kTagSustained});
    cases.push_back({"dark ignores steps after sustain", with([](LineValues& l) {
                         l.dcw_env.stages[0].level = 40;
                         l.dcw_env.stages[3].level = 99;
                     }),
                     kTagDark | kTagSustained});
    // Short and Sustained both read the DCA level at the sustain step: up to 5 is Short, from 60
    // on is Sustained, and the levels between give neither.
    cases.push_back({"short 5", with([](LineValues& l) { l.dca_env.stages[2].level = 5; }), kTagShort});
    cases.push_back({"short 6", with([](LineValues& l) { l.dca_env.stages[2].level = 6; }), 0});
    cases.push_back({"sustained 60", with([](LineValues& l) { l.dca_env.stages[2].level = 60; }), kTagSustained});
    cases.push_back({"sustained 59", with([](LineValues& l) { l.dca_env.stages[2].level = 59; }), 0});
    cases.push_back(
        {"slow first step", with([](LineValues& l) { l.dca_env.stages[0].rate = 40; }), kTagSustained | kTagEvolving});
    // A NaN level in the first step must not count as a slow step, and Sustained survives because
    // step 2 still holds 70.
    cases.push_back({"NaN first step", with([](LineValues& l) { l.dca_env.stages[0].level = NAN; }), kTagSustained});
    // Step 7 is the last stage, so an unclamped 200 would read outside the array. Its DCA level of
    // 5 gives Short. Dark stays off because the DCW peak search still meets the 99 at step 0.
    cases.push_back({"sustain step above 7 reads step 7", with([](LineValues& l) {
                         l.dca_env.sustain_step = 200;
                         l.dcw_env.sustain_step = 9;
                         l.dca_env.stages[7].level = 5;
                     }),
                     kTagShort});
    {
        PresetValues v = init_like();
        v.line_select = LineSelect::line1_line1;
        v.line2 = silent().line2;
        // A silent line with a DCW sustain level of 99 shows which lines are read. Doubled mode
        // ignores it, and played alone it isn't Bright despite the 99.
        v.line2.dcw_env.stages[2].level = 99;
        cases.push_back({"doubled mode classifies line 1 only", v, kTagSustained});
        v.line_select = LineSelect::line2;
        cases.push_back({"line 2 alone, silent", v, kTagDark | kTagShort});
        v.line_select = LineSelect::line1_line2;
        cases.push_back({"layered drops the silent line", v, kTagSustained});
    }
    {
        PresetValues v = init_like();
        v.line_select = LineSelect::line1_line2;
        v.line2.dcw_env.stages[2].level = 80;
        v.line2.dca_env.stages[2].level = 3;
        cases.push_back({"some line bright, not every line short", v, kTagBright | kTagSustained});
    }
    for (const Case& c : cases) EXPECT_EQ(character_tags_of(c.values), c.expected) << c.what;
}

TEST(CharacterTags, NamesAndUnion) {
    EXPECT_TRUE(character_tag_names(0).empty());
    // 0x18 sets bits 3 and 4; names are listed from the lowest bit up.
    EXPECT_EQ(character_tag_names(0x18), (std::vector<std::string_view>{"Sustained", "Evolving"}));
    // Bits that have no name add nothing to the list.
    EXPECT_EQ(character_tag_names(0xFFFF),
              (std::vector<std::string_view>{"Bright", "Dark", "Short", "Sustained", "Evolving", "Wide", "Inharmonic"}));
    EXPECT_EQ(tag_union({}), 0);
}

TEST(CharacterTags, ShippedBank) {
    EXPECT_EQ(preset_character_tags(0), kTagSustained);
    std::vector<std::size_t> all(factory_preset_count());
    std::iota(all.begin(), all.end(), std::size_t{0});
    // Wide and Inharmonic are absent from the union, so no factory preset carries them.
    EXPECT_EQ(tag_union(all), kTagBright | kTagDark | kTagShort | kTagSustained | kTagEvolving);
    // An index past the end reads the last preset.
    EXPECT_EQ(preset_character_tags(1000), preset_character_tags(100));
    for (std::size_t i : all) {
        const CharacterTags t = preset_character_tags(i);
        EXPECT_FALSE((t & kTagBright) && (t & kTagDark)) << i;
        EXPECT_FALSE((t & kTagShort) && (t & kTagSustained)) << i;
    }
}

}  // namespace
}  // namespace tarnel::presets
