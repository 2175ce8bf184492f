#pragma once
// The editor's palette: the colours controls, panels and pages share.
#include "editor_runtime/src/core/color.h"

namespace wendral::theme::palette {

using runtime::Color;

inline constexpr Color accent{1.0f, 0.541f, 0.239f, 1.0f};        // #ff8a3d
inline constexpr Color text{0.914f, 0.922f, 0.933f, 1.0f};        // #e9ebee
inline constexpr Color dim_text{0.604f, 0.627f, 0.659f, 1.0f};    // #9aa0a8
inline constexpr Color muted_text{0.494f, 0.518f, 0.549f, 1.0f};  // #7e848c
inline constexpr Color raised_top{0.149f, 0.165f, 0.188f, 1.0f};  // #262a30
inline constexpr Color raised_bottom{0.106f, 0.118f, 0.133f, 1.0f};  // #1b1e22, card top
inline constexpr Color card_bottom{0.082f, 0.090f, 0.102f, 1.0f};    // #15171a, menu
inline constexpr Color menu_border{0.141f, 0.157f, 0.176f, 1.0f};    // #24282d, selected row
inline constexpr Color pick_list_edge{0.039f, 0.043f, 0.047f, 1.0f}; // #0a0b0c
inline constexpr Color well{0.055f, 0.059f, 0.067f, 1.0f};           // #0e0f11

}  // namespace wendral::theme::palette
