// The preset browser over the factory bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "karvel/src/preset_browser/preset_browser_state.h"
#include "tarnel/src/presets/character_tags.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/factory_preset_catalog.h"
#include "tarnel/src/presets/preset_category.h"

namespace tarnel::presets {
namespace {

using karvel::preset_browser::PresetBrowserState;

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(FactoryCatalog, BrowserListIsGroupedByCategory) {
    const FactoryPresetCatalog cat;
    const auto s = PresetBrowserState::initial(cat);
    ASSERT_EQ(s.all_presets.size(), 101u);
    EXPECT_EQ(s.all_presets[0], 0u);
    // The list holds bank indices sorted into category groups: "init" at position 0, the four Bass
    // presets at 1 to 4, and the 18 Fx presets at positions 83 to 100.
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(preset_category(s.all_presets[k]), PresetCategory::Bass);
    for (std::size_t k = 101 - 18; k < 101; ++k) EXPECT_EQ(preset_category(s.all_presets[k]), PresetCategory::Fx);
    EXPECT_EQ(s.all_presets.back(), 100u);
}

TEST(FactoryCatalog, SearchWordsCategoryAndTags) {
    const FactoryPresetCatalog cat;
    auto s = PresetBrowserState::initial(cat);

    // Case is ignored and the double space adds no empty word. Every word must match, in any place
    // in the name.
    s.search = "BRASS  ens";
    for (std::size_t i : filter_presets(s, cat)) {
        const std::string name = lower_ascii(std::string(preset_name(i)));
        EXPECT_TRUE(name.find("brass") != std::string::npos && name.find("ens") != std::string::npos) << name;
    }
    // The loop above would also pass on an empty result; the exact list rules that out.
    EXPECT_EQ(filter_presets(s, cat), (std::vector<std::size_t>{1, 2, 3}));

    s.search = "bright";
    const auto bright = filter_presets(s, cat);
    EXPECT_FALSE(bright.empty());
    std::size_t tagged = 0;
    for (std::size_t i = 0; i < factory_preset_count(); ++i) tagged += (preset_character_tags(i) & kTagBright) ? 1 : 0;
    // Equal size, together with the tag on each result, shows that the word finds the tagged
    // presets and no others.
    EXPECT_EQ(bright.size(), tagged);
    for (std::size_t i : bright) EXPECT_TRUE(preset_character_tags(i) & kTagBright);

    // A category name works as a search word too; 15 is the full Keys total.
    s.search = "keys";
    const auto keys = filter_presets(s, cat);
    EXPECT_EQ(keys.size(), 15u);
    for (std::size_t i : keys) EXPECT_EQ(preset_category(i), PresetCategory::Keys);

    // Words may match different properties of one preset: "sustained" isn't in the name "[00]
    // Init" but comes from its tags.
    s.search = "init sustained";
    EXPECT_EQ(filter_presets(s, cat), (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace tarnel::presets
