/*
 * Keeps the browser's filters and turns each message into an answer the caller acts on. The list
 * of all presets is sorted by category once at the start, and every later list is a filtered copy
 * in that same order. Submit and stepping recompute the filtered list from the current state
 * instead of caching it, so they follow the latest search, type and tags. Matching lower-cases
 * both the query and a text built from the catalog.
 */
#include "karvel/src/preset_browser/preset_browser_state.h"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>

#include "karvel/src/preset_browser/unicode_text.h"

namespace karvel::preset_browser {

namespace {

constexpr unsigned k_named_tag_bits = 7;

// Joins name, category and tag names with spaces. Search words hold no white space, so a match
// cannot run across two of these parts.
std::string search_text(std::size_t index, std::uint16_t tags, const PresetCatalog& catalog) {
    std::string text;
    catalog.append_name(index, text);
    text += ' ';
    text += catalog.category_name(catalog.category(index));
    // Bits 7 to 15 have no name to search for, though the character mask can still require them.
    for (unsigned bit = 0; bit < k_named_tag_bits; ++bit) {
        if (tags & (1u << bit)) {
            text += ' ';
            text += catalog.tag_name(bit);
        }
    }
    return text;
}

template <class Pred>
std::vector<std::size_t> select(const std::vector<std::size_t>& from, Pred pred) {
    std::vector<std::size_t> out;
    for (std::size_t i : from) {
        if (pred(i)) out.push_back(i);
    }
    return out;
}

}  // namespace

PresetBrowserState PresetBrowserState::initial(const PresetCatalog& catalog) {
    std::vector<std::size_t> indices(catalog.count());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    PresetBrowserState state;
    state.all_presets = presets_by_category(indices, catalog);
    return state;
}

std::vector<std::size_t> presets_by_category(const std::vector<std::size_t>& indices, const PresetCatalog& catalog) {
    std::vector<std::size_t> out = indices;
    // The sort has to be stable: presets of equal category keep the order they had in the input.
    std::stable_sort(out.begin(), out.end(),
                     [&](std::size_t a, std::size_t b) { return catalog.category(a) < catalog.category(b); });
    return out;
}

bool preset_matches(const PresetBrowserState& state, std::size_t index, const PresetCatalog& catalog) {
    const std::uint16_t tags = catalog.character_tags(index);
    // Leaves the required tags the preset lacks: mask 0b101 with tags 0b001 leaves 0b100, so the
    // preset is rejected. A zero mask passes everything.
    if (state.character_mask & ~tags) return false;
    // The words are views into this string, so it must be a named local that outlives them.
    const std::string query = to_lower(state.search);
    const std::vector<std::string_view> words = split_white_space(query);
    if (words.empty()) return true;
    const std::string text = to_lower(search_text(index, tags, catalog));
    // Words match as substrings, in any order, and all must be found.
    return std::all_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

std::vector<std::size_t> filter_presets(const PresetBrowserState& state, const PresetCatalog& catalog) {
    return select(state.all_presets, [&](std::size_t i) {
        return (state.type_filter == k_all_types || state.type_filter == catalog.category(i)) &&
               preset_matches(state, i, catalog);
    });
}

std::vector<std::size_t> search_presets(const PresetBrowserState& state, const PresetCatalog& catalog) {
    return select(state.all_presets, [&](std::size_t i) { return preset_matches(state, i, catalog); });
}

bool PresetBrowserState::no_filter() const {
    return trim_white_space(search).empty() && type_filter == k_all_types && character_mask == 0;
}

BrowserAnswer PresetBrowserState::update(PresetBrowserMsg message, std::size_t current, const PresetCatalog& catalog) {
    BrowserAnswer answer;
    auto contains = [](const std::vector<std::size_t>& list, std::size_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, msg::Toggle>) {
                open = !open;
                if (open) {
                    // May be empty, in which case a later GoBack closes the browser and loads
                    // nothing.
                    saved_index = m.current;
                    answer.task = BrowserTask::FocusSearch;
                }
            } else if constexpr (std::is_same_v<M, msg::GoBack>) {
                open = false;
                // Taking the index out also clears it, so a second GoBack has nothing to load.
                const std::optional<std::size_t> back = std::exchange(saved_index, std::nullopt);
                if (back && *back != current) answer.load = *back;
            } else if constexpr (std::is_same_v<M, msg::Search>) {
                search = std::move(m.text);
            } else if constexpr (std::is_same_v<M, msg::Submit>) {
                // This return leaves only the visitor; the answer, still empty, is returned below.
                if (!open) return;
                open = false;
                const std::vector<std::size_t> list = filter_presets(*this, catalog);
                // A current preset that is still in the filtered list stays loaded; otherwise the
                // first match replaces it.
                if (!list.empty() && !contains(list, current)) answer.load = list.front();
            } else if constexpr (std::is_same_v<M, msg::Load>) {
                answer.load = m.index;
            } else if constexpr (std::is_same_v<M, msg::Step>) {
                std::vector<std::size_t> list = filter_presets(*this, catalog);
                // When the filters match nothing, stepping walks the whole catalog instead.
                if (list.empty()) list = all_presets;
                if (list.empty()) return;
                const auto it = std::find(list.begin(), list.end(), current);
                if (it == list.end()) {
                    answer.load = list.front();
                    return;
                }
                const std::size_t n = list.size();
                const auto p = static_cast<std::size_t>(it - list.begin());
                // Wraps at both ends. Adding n before subtracting keeps the unsigned value from
                // going below zero: with n = 5 and p = 0, stepping back gives 4 % 5 = 4.
                answer.load = list[m.forward ? (p + 1) % n : (p + n - 1) % n];
            } else if constexpr (std::is_same_v<M, msg::SetType>) {
                type_filter = m.category;
            } else if constexpr (std::is_same_v<M, msg::ToggleCharacter>) {
                // Only the 16 mask bits exist; a larger bit number changes nothing.
                if (m.bit < 16) character_mask = static_cast<std::uint16_t>(character_mask ^ (1u << m.bit));
            } else if constexpr (std::is_same_v<M, msg::ClearFilters>) {
                search.clear();
                character_mask = 0;
                type_filter = k_all_types;
            }
        },
        message);
    return answer;
}

}  // namespace karvel::preset_browser
