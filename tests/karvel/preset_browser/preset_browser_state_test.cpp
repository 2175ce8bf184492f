// Browser filters, search and messages over a small catalog.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "karvel/src/preset_browser/preset_browser_state.h"
#include "karvel/src/preset_browser/unicode_text.h"

namespace karvel::preset_browser {
namespace {

// Each mask is 1 shifted by the bit number that tag_name takes: kSustained is 1 << 3, and bit 3 is
// named "Sustained".
constexpr std::uint16_t kBright = 1, kDark = 2, kShort = 4, kSustained = 8, kEvolving = 16;

struct Entry {
    const char* name;
    std::uint8_t category;
    std::uint16_t tags;
};

// A catalog held in memory, where a preset's index is its position in entries. The categories are
// out of index order, and two presets share category 8, so both the grouping and the order of ties
// show in the results.
class FakeCatalog final : public PresetCatalog {
public:
    std::vector<Entry> entries = {
        {"[00] Init", 0, kSustained},          {"[01] Brass Ens. 1", 8, kBright | kSustained},
        {"[02] Bass Slap", 1, kShort | kDark}, {"[03] Brass Solo", 8, kBright | kShort},
        {"[04] Keys One", 3, kDark},           {"[05] Sweep", 12, kEvolving},
    };
    std::size_t count() const override { return entries.size(); }
    // at() throws on an index past the end, so a wrong index from the browser fails the test
    // instead of reading stray memory.
    std::uint8_t category(std::size_t i) const override { return entries.at(i).category; }
    std::string_view category_name(std::uint8_t c) const override {
        static constexpr std::array<std::string_view, 13> names = {"Init", "Bass",       "Lead",    "Keys",  "Pluck",
                                                                   "Bell", "Percussion", "Strings", "Brass", "Vocal",
                                                                   "Pad",  "Drone",      "FX"};
        return c < names.size() ? names[c] : "";
    }
    std::uint16_t character_tags(std::size_t i) const override { return entries.at(i).tags; }
    // Takes a bit number, not a mask. Numbers past the table give an empty name.
    std::string_view tag_name(unsigned bit) const override {
        static constexpr std::array<std::string_view, 7> names = {"Bright",   "Dark", "Short",     "Sustained",
                                                                  "Evolving", "Wide", "Inharmonic"};
        return bit < names.size() ? names[bit] : "";
    }
    // Adds to the text already in out and does not clear it.
    void append_name(std::size_t i, std::string& out) const override { out += entries.at(i).name; }
};

using List = std::vector<std::size_t>;

TEST(PresetBrowser, InitialStateGroupsByCategory) {
    const FakeCatalog cat;
    const auto s = PresetBrowserState::initial(cat);
    EXPECT_EQ(s.all_presets, (List{0, 2, 4, 1, 3, 5}));
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.saved_index.has_value());
    EXPECT_EQ(s.type_filter, k_all_types);
    EXPECT_TRUE(s.no_filter());
    // The input runs backwards and 3 stays ahead of 1, so presets of one category keep the order
    // they came in and are not sorted by index.
    EXPECT_EQ(presets_by_category({5, 3, 1, 0}, cat), (List{0, 3, 1, 5}));
}

// shown is the list under all three filters; searched leaves out the type filter but still obeys
// the search text and the character mask.
TEST(PresetBrowser, FiltersAndSearch) {
    const FakeCatalog cat;
    struct Case {
        const char* search;
        std::uint16_t mask;
        std::uint8_t type;
        List shown;
        List searched;
    };
    // Every search word must match, but each may match a different text: "init sus" finds preset 0
    // by its name and its Sustained tag. Every mask bit must be set too: kBright | kShort leaves
    // only 3, though 1 is bright and 2 is short. With "s", kShort and type 8, the search gives 2
    // and 3, and the type then drops 2.
    const std::vector<Case> cases = {
        {"", 0, k_all_types, {0, 2, 4, 1, 3, 5}, {0, 2, 4, 1, 3, 5}},
        {"BRASS  ens", 0, k_all_types, {1}, {1}},
        {"brass", 0, k_all_types, {1, 3}, {1, 3}},
        {"bright", 0, k_all_types, {1, 3}, {1, 3}},
        {"keys", 0, k_all_types, {4}, {4}},
        {"  \t ", 0, k_all_types, {0, 2, 4, 1, 3, 5}, {0, 2, 4, 1, 3, 5}},
        {"\xE2\x80\x83init\xE3\x80\x80sus", 0, k_all_types, {0}, {0}},  // em space, ideographic space
        {"\xE2\x84\xAA"
         "eys",
         0,
         k_all_types,
         {4},
         {4}},  // Kelvin sign lower-cases to k
        {"[0", 0, k_all_types, {0, 2, 4, 1, 3, 5}, {0, 2, 4, 1, 3, 5}},
        {"nothing", 0, k_all_types, {}, {}},
        {"", kBright | kShort, k_all_types, {3}, {3}},
        {"", kDark, k_all_types, {2, 4}, {2, 4}},
        {"", 0, 8, {1, 3}, {0, 2, 4, 1, 3, 5}},
        {"s", kShort, 8, {3}, {2, 3}},
        {"", 0, 6, {}, {0, 2, 4, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        // A fresh state for each row keeps one row's filters out of the next.
        auto s = PresetBrowserState::initial(cat);
        s.search = c.search;
        s.character_mask = c.mask;
        s.type_filter = c.type;
        EXPECT_EQ(filter_presets(s, cat), c.shown) << '"' << c.search << "\" mask " << c.mask;
        EXPECT_EQ(search_presets(s, cat), c.searched) << '"' << c.search << "\" mask " << c.mask;
    }
}

TEST(PresetBrowser, NoFilter) {
    const FakeCatalog cat;
    auto s = PresetBrowserState::initial(cat);
    // A no-break space between plain spaces: a search of white space alone counts as no search,
    // though the string is not empty.
    s.search = " \xC2\xA0 ";
    EXPECT_TRUE(s.no_filter());
    s.search = " a ";
    EXPECT_FALSE(s.no_filter());
    // From here one filter at a time is active, so each must be enough by itself to make no_filter
    // false.
    s.search.clear();
    s.type_filter = 3;
    EXPECT_FALSE(s.no_filter());
    s.type_filter = k_all_types;
    s.character_mask = kDark;
    EXPECT_FALSE(s.no_filter());
}

// One row of a message script. The caller passes in the current preset with each message, so a row
// can name any index, whatever the row before it loaded.
struct Step {
    PresetBrowserMsg message;
    std::size_t current;
    BrowserAnswer expected;
};

BrowserAnswer load(std::size_t i) { return {i, std::nullopt}; }
// Neither a preset to load nor a task to run.
const BrowserAnswer kNothing{};
const BrowserAnswer kFocus{std::nullopt, BrowserTask::FocusSearch};

TEST(PresetBrowser, OpenAuditionAndGoBack) {
    const FakeCatalog cat;
    auto s = PresetBrowserState::initial(cat);
    EXPECT_EQ(s.update(msg::Toggle{4}, 4, cat), kFocus);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.saved_index, 4u);
    // Trying out a preset leaves the browser open and the saved index at 4, so GoBack still
    // returns to the sound from before opening.
    EXPECT_EQ(s.update(msg::Load{1}, 4, cat), load(1));
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.saved_index, 4u);
    EXPECT_EQ(s.update(msg::GoBack{}, 1, cat), load(4));
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.saved_index.has_value());
    // The first GoBack used up the saved index, so a second one has nothing to load.
    EXPECT_EQ(s.update(msg::GoBack{}, 4, cat), kNothing);

    // Going back to the preset that is current only closes.
    s.update(msg::Toggle{2}, 2, cat);
    EXPECT_EQ(s.update(msg::GoBack{}, 2, cat), kNothing);
    // Opening over an edited sound drops an index saved earlier.
    s.update(msg::Toggle{3}, 3, cat);
    s.update(msg::Toggle{}, 3, cat);  // closes, keeps 3
    EXPECT_EQ(s.saved_index, 3u);
    EXPECT_EQ(s.update(msg::Toggle{std::nullopt}, 3, cat), kFocus);
    EXPECT_FALSE(s.saved_index.has_value());
    // Had the 3 been kept, this would load preset 3, since the current preset is 1.
    EXPECT_EQ(s.update(msg::GoBack{}, 1, cat), kNothing);
    EXPECT_FALSE(s.open);
}

TEST(PresetBrowser, Submit) {
    const FakeCatalog cat;
    auto s = PresetBrowserState::initial(cat);
    EXPECT_EQ(s.update(msg::Submit{}, 0, cat), kNothing);  // closed: nothing happens
    EXPECT_FALSE(s.open);

    s.update(msg::Toggle{0}, 0, cat);
    s.update(msg::Search{"brass"}, 0, cat);
    // The search lists 1 and 3; preset 0 is in neither place, so the first of them is loaded.
    EXPECT_EQ(s.update(msg::Submit{}, 0, cat), load(1));  // current filtered out: first entry
    EXPECT_FALSE(s.open);

    s.update(msg::Toggle{3}, 3, cat);
    // The search for "brass" is still set from before, and its list holds 3.
    EXPECT_EQ(s.update(msg::Submit{}, 3, cat), kNothing);  // current listed: kept
    EXPECT_FALSE(s.open);

    s.update(msg::Toggle{3}, 3, cat);
    s.update(msg::Search{"zzz"}, 3, cat);
    EXPECT_EQ(s.update(msg::Submit{}, 0, cat), kNothing);  // empty list
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.search, "zzz");  // filters survive closing
}

TEST(PresetBrowser, StepWrapsThroughTheFilteredList) {
    const FakeCatalog cat;
    auto s = PresetBrowserState::initial(cat);
    // The rows share one state, so a filter set in one row holds for those after it. Unfiltered,
    // the order is 0, 2, 4, 1, 3, 5: forward from 5 wraps to 0, and back from 1 gives 4. Type 8
    // leaves 1 and 3; from preset 0, which is not listed, both directions go to the first entry,
    // 1. With "solo" added only 3 is left, and a step loads it again.
    const std::vector<Step> steps = {
        {msg::Step{true}, 0, load(2)},
        {msg::Step{true}, 5, load(0)},
        {msg::Step{false}, 0, load(5)},
        {msg::Step{false}, 1, load(4)},
        {msg::SetType{8}, 1, kNothing},
        {msg::Step{true}, 1, load(3)},
        {msg::Step{true}, 3, load(1)},
        {msg::Step{false}, 1, load(3)},
        {msg::Step{true}, 0, load(1)},
        {msg::Step{false}, 0, load(1)},
        {msg::Search{"solo"}, 3, kNothing},
        {msg::Step{true}, 3, load(3)},
        {msg::Step{false}, 3, load(3)},
        // Nothing matches: steps run through every preset in category order.
        {msg::Search{"zzz"}, 3, kNothing},
        {msg::Step{true}, 4, load(1)},
        {msg::Step{false}, 0, load(5)},
        {msg::ClearFilters{}, 0, kNothing},
        {msg::Step{true}, 4, load(1)},
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        EXPECT_EQ(s.update(steps[k].message, steps[k].current, cat), steps[k].expected) << "step " << k;
    }
    EXPECT_FALSE(s.open);  // stepping works with the browser closed
    EXPECT_TRUE(s.no_filter());
}

TEST(PresetBrowser, CharacterToggleAndClear) {
    const FakeCatalog cat;
    auto s = PresetBrowserState::initial(cat);
    // The message carries a bit number: 3 sets the mask to 8, and sending it again clears that
    // bit.
    s.update(msg::ToggleCharacter{3}, 0, cat);
    EXPECT_EQ(s.character_mask, kSustained);
    s.update(msg::ToggleCharacter{3}, 0, cat);
    EXPECT_EQ(s.character_mask, 0);
    // Shifting a 32-bit value by 40 is undefined in C++, so such a number has to be turned away
    // before the shift.
    s.update(msg::ToggleCharacter{40}, 0, cat);  // no such bit: ignored
    EXPECT_EQ(s.character_mask, 0);
    // Sets all three filters, so ClearFilters has to undo each of them.
    s.update(msg::ToggleCharacter{0}, 0, cat);
    s.update(msg::SetType{3}, 0, cat);
    s.update(msg::Search{"x"}, 0, cat);
    EXPECT_EQ(s.update(msg::ClearFilters{}, 0, cat), kNothing);
    EXPECT_TRUE(s.no_filter());
    EXPECT_EQ(s.all_presets, (List{0, 2, 4, 1, 3, 5}));
}

TEST(UnicodeText, LowerCaseAndWhiteSpace) {
    EXPECT_EQ(to_lower("ABC xyz [01] \xC3\x89\xCE\xA3\xD0\x96"), "abc xyz [01] \xC3\xA9\xCF\x83\xD0\xB6");
    // One code point becomes two, i and a combining dot above, so the result can be longer than
    // the input: three bytes from two.
    EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                 // U+0130
    EXPECT_EQ(to_lower("\xE2\x84\xAA"), "k");                     // Kelvin sign
    EXPECT_EQ(to_lower("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");  // Deseret capital long I
    // The literals are split because a hex escape takes in every hex digit after it; unsplit, the
    // B would become part of the escape.
    EXPECT_EQ(to_lower("A\xFF"
                       "B"),
              "a\xFF"
              "b");  // invalid bytes pass through
    // U+0085, U+2028, U+2029 and the vertical tab separate words as a space does, and a run of
    // separators yields no empty words.
    EXPECT_EQ(split_white_space(" a\xC2\x85"
                                "b\xE2\x80\xA8\xE2\x80\xA9 c\v"),
              (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(split_white_space(" \t\r\n\f\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F").empty());
    // U+200B ZERO WIDTH SPACE and U+180E are not White_Space.
    EXPECT_EQ(split_white_space("a\xE2\x80\x8B"
                                "b"),
              (std::vector<std::string_view>{"a\xE2\x80\x8B"
                                             "b"}));
    // Only the ends are trimmed; the space between x and y stays.
    EXPECT_EQ(trim_white_space("\xE3\x80\x80 x y \xC2\xA0"), "x y");
}

TEST(UnicodeText, UpperCaseIsTheFullMapping) {
    // Several rows change the number of letters or bytes: sharp s becomes two letters, and the n
    // with apostrophe goes from two bytes to three. Upper-casing in place, one code point for one,
    // could not give these results.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"line 1 \xC3\xA9\xCF\x83\xD0\xB6", "LINE 1 \xC3\x89\xCE\xA3\xD0\x96"},  // e acute, sigma, zhe
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},                               // sharp s grows
        {"\xEF\xAC\x80", "FF"},                    // ligature ff
        {"\xC5\x89", "\xCA\xBCN"},                 // n with apostrophe
        {"\xC3\xBF", "\xC5\xB8"},                  // y diaeresis
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret small long I
        {"\xC7\x85", "\xC7\x84"},                  // title case Dz becomes DZ
        {"a\xFF"
         "b",
         "A\xFF"
         "B"},                                         // invalid bytes pass through
        {"LFO 2 \xE2\x80\xBA", "LFO 2 \xE2\x80\xBA"},  // nothing to change
    };
    for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace karvel::preset_browser
