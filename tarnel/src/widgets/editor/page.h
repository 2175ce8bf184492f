#pragma once
// The editor's pages. The state keeps the page as the number a tab, a message or SYNTH_PAGE
// gave (the tabs are numbered from 0), and every decision about what shows goes through
// `page_of`, so that the numbers' meaning lives here alone.
#include <cstdint>

namespace tarnel::widgets::editor {

enum class Page : std::uint8_t { main, modulation, effects };

// The page a page number shows: 0 main, 1 modulation, any other number effects.
constexpr Page page_of(std::uint64_t number) {
    if (number == 0) return Page::main;
    if (number == 1) return Page::modulation;
    return Page::effects;
}

// The number that selects a page: its tab's index.
constexpr std::uint64_t page_number(Page page) { return static_cast<std::uint64_t>(page); }

}  // namespace tarnel::widgets::editor
