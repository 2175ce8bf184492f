#pragma once
// Places on the main page of a fresh instance at 100 % (1100 x 700 logical pixels), where the
// window tests of both formats press, drag and look. The headless main-page tests check that
// each place still shows what the window tests expect there.
namespace main_page_places {

struct Place {
    int x, y;
};
struct Area {
    int x, y, width, height;
};

inline constexpr Place k_rate_knob{764, 481};               // the Vibrato card's "Rate" knob face
inline constexpr Place k_gain_knob{1045, 524};              // the Out card's "Gain" knob face
inline constexpr Place k_lines_1p2{1018, 187};              // the Mix card's "Lines": its "1+2′" segment
inline constexpr Place k_fine_knob{1040, 283};              // the Mix card's "Fine" knob face (two-line modes)
inline constexpr Place k_envelope_step2{155, 448};          // line 1's timbre envelope: step 2's point
inline constexpr Area k_line1_amp_scope{756, 129, 66, 57};  // inside line 1's "Amp" envelope scope
// The footer keyboard spans x 3..1097 at y 641..697 with 50 white keys from C1: C4 is the 22nd.
inline constexpr Place k_c4{473, 689};

}  // namespace main_page_places
