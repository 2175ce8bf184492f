#pragma once
// The preset browser's two views: the compact preset header that every page's header shows,
// and the browser itself (type filters, search, character filters, the list, key hints).
// Both are pure functions of the browser state and the current preset; every press publishes
// a PresetBrowserMsg.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/widgets/text_input.h"
#include "karvel/src/preset_browser/preset_browser_state.h"

namespace tarnel::widgets::presets {

using karvel::preset_browser::PresetBrowserState;

// "‹ name [*] Category · n/total ▾ ›" in a box 32 high; the caller gives its width. The
// browse button offers to go back (carries the current index) only while the sound is unedited.
std::unique_ptr<runtime::Container> preset_header_bar(const PresetBrowserState& state, std::size_t current, bool edited);
// The browser: the "Type" card at the left, the "Presets" card filling the rest and the
// height it is given.
runtime::Element preset_browser_view(const PresetBrowserState& state, std::size_t current);

// A type chip (the "All" chip has type 255): selected when the filter is its type; a chip
// with nothing to show is disabled unless selected.
runtime::Element filter_chip(std::uint8_t type_filter, std::string_view label, std::size_t count, std::uint8_t type);
// A 5 x 5 dot.
runtime::Element chip_dot(runtime::Color colour);
// Key caps then a description ("↑ ↓ audition").
runtime::Element key_hint_chip(std::span<const std::string_view> keys, std::string_view description);

// The position of `current` (1-based) and the total the header shows: within the filtered list
// when it holds the current preset, else within all presets (position 0 when absent there).
struct PresetPosition {
    std::size_t position = 0;
    std::size_t total = 0;
};
PresetPosition preset_position(const PresetBrowserState& state, std::size_t current);

runtime::ContainerStyle preset_box_style();
runtime::TextInputStyle preset_search_style(runtime::TextInputStatus status);
runtime::ContainerStyle key_cap_style();
runtime::ContainerStyle chip_dot_style(runtime::Color colour);

}  // namespace tarnel::widgets::presets
