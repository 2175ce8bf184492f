#pragma once
// The editor's palette: the colours controls, panels, pages and displays share, exact to the
// byte. A colour only one file uses stays in that file.
#include "editor_runtime/src/core/color.h"

namespace wendral::theme::palette {

using runtime::Color;

inline constexpr Color accent = Color::hex(0xff8a3d);          // controls, the first channel of displays
inline constexpr Color second_channel = Color::hex(0x22c9dc);  // the right or second channel of displays
inline constexpr Color text = Color::hex(0xe9ebee);            // values, titles, lit labels, knob pointers
inline constexpr Color dim_text = Color::hex(0x9aa0a8);        // labels, neutral markers
inline constexpr Color muted_text = Color::hex(0x7e848c);      // captions, placeholders
inline constexpr Color hint_text = Color::hex(0x5a6068);       // hints, switched-off labels, disabled marks
inline constexpr Color inactive = Color::hex(0x3a3f46);        // unlit dots and arcs, secondary curves, separators
inline constexpr Color hairline = Color::hex(0x24282d);        // rules, knob tracks, borders, the menu's selected row
inline constexpr Color grid = Color::hex(0x1c1f23);            // display grids, value cells, hovered fills
inline constexpr Color raised_top = Color::hex(0x262a30);      // raised faces fade from this ...
inline constexpr Color raised_bottom = Color::hex(0x1b1e22);   // ... to this; also the top of cards
inline constexpr Color card_bottom = Color::hex(0x15171a);     // also menus, tooltips, subtle button fills
inline constexpr Color well = Color::hex(0x0e0f11);            // the sunken ground under knobs and displays
inline constexpr Color well_shade = Color::hex(0x060708);      // a well's shaded top edge
inline constexpr Color inset = Color::hex(0x0a0b0d);           // the darkest boxes inside displays and the preset bar
inline constexpr Color dark_edge = Color::hex(0x0a0b0c);       // pick lists' borders, the rule under a strip

}  // namespace wendral::theme::palette
