#pragma once
// Places on the effects page of a fresh instance at 100 % (1100 x 700 logical pixels), where
// the window tests of both formats press, drag and wheel. The headless effects-page tests check
// that each place still shows what the window tests expect there.
namespace effects_page_places {

struct Place {
    int x, y;
};

inline constexpr Place k_fx_tab{855, 26};           // the header's "FX" page tab
inline constexpr Place k_filter_row{120, 255};      // the rack's "Filter" row, on its name
inline constexpr Place k_distortion_row{120, 288};  // the "Distortion" row, on its name
inline constexpr Place k_reverb_row{120, 420};      // the "Reverb" row, on its name
inline constexpr Place k_card_switch{1068, 219};    // the selected effect's "On", in its card's header
inline constexpr Place k_xy_pad{948, 364};          // inside the selected effect's XY pad
inline constexpr Place k_xy_pad_low{860, 452};      // the pad near its lower left corner: both axes low

}  // namespace effects_page_places
