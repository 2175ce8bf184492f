#pragma once
// The preset browser's state and its update: type and character filters, search, stepping
// through the filtered list, submit and go back. The update never touches parameters; it
// answers a preset index for the editor to load.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "karvel/src/preset_browser/preset_catalog.h"

namespace karvel::preset_browser {

// Type filter value meaning all categories.
inline constexpr std::uint8_t k_all_types = 255;
// Widget id of the search field, which opening the browser focuses.
inline constexpr std::string_view k_search_field_id = "preset-browser-search";

namespace msg {
struct Toggle {
    std::optional<std::size_t> current;  // empty while the sound is edited
};
struct GoBack {};
struct Search {
    std::string text;
};
struct Submit {};
struct Load {
    std::size_t index;
};
struct Step {
    bool forward;
};
struct SetType {
    std::uint8_t category;  // k_all_types for all
};
struct ToggleCharacter {
    std::uint8_t bit;
};
struct ClearFilters {};
}  // namespace msg

using PresetBrowserMsg = std::variant<msg::Toggle, msg::GoBack, msg::Search, msg::Submit, msg::Load, msg::Step, msg::SetType,
                                      msg::ToggleCharacter, msg::ClearFilters>;

enum class BrowserTask : std::uint8_t { FocusSearch };  // focus k_search_field_id

struct BrowserAnswer {
    std::optional<std::size_t> load;
    std::optional<BrowserTask> task;
    bool operator==(const BrowserAnswer&) const = default;
};

struct PresetBrowserState {
    std::optional<std::size_t> saved_index;  // where GoBack returns
    std::vector<std::size_t> all_presets;    // every preset once, grouped by category
    std::string search;                      // as typed
    std::uint16_t character_mask = 0;        // tags a preset must all carry
    std::uint8_t type_filter = k_all_types;
    bool open = false;

    // Closed, no filters, every preset of the catalog grouped by category.
    static PresetBrowserState initial(const PresetCatalog& catalog);

    // `current`: the pending load's index, or else the "Preset" parameter's value.
    BrowserAnswer update(PresetBrowserMsg message, std::size_t current, const PresetCatalog& catalog);

    // True when the search is only white space, every type is allowed and no tag is required.
    bool no_filter() const;
};

// The indices grouped by category value, ascending, keeping their order inside a group.
std::vector<std::size_t> presets_by_category(const std::vector<std::size_t>& indices, const PresetCatalog& catalog);

// Whether preset `index` carries every required tag and every search word (not the type).
bool preset_matches(const PresetBrowserState& state, std::size_t index, const PresetCatalog& catalog);

// Entries of all_presets passing the type filter and preset_matches: the list shown.
std::vector<std::size_t> filter_presets(const PresetBrowserState& state, const PresetCatalog& catalog);

// Entries of all_presets passing preset_matches (no type filter): what the type chips count.
std::vector<std::size_t> search_presets(const PresetBrowserState& state, const PresetCatalog& catalog);

}  // namespace karvel::preset_browser
