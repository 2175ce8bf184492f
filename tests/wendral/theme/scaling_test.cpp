// The UI scale for a window size and the scaled units it gives during a view pass.
#include <gtest/gtest.h>

#include <limits>

#include "wendral/src/theme/scaling.h"

namespace {

using namespace wendral::theme;

TEST(Scaling, ZoomForSize) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, h, bw, bh, want;
    };
    // The smaller of the two side ratios wins, held between 1 and 1.75: 2200 / 1100 = 2 is cut to
    // 1.75, and 1650x700 stays at 1. A side that isn't finite is left out, and a base of zero or
    // less gives 1.
    const Case cases[] = {
        {1100, 700, 1100, 700, 1.0f}, {2200, 1400, 1100, 700, 1.75f}, {1650, 700, 1100, 700, 1.0f},
        {1320, 840, 1100, 700, 1.2f}, {500, 300, 1100, 700, 1.0f},    {1320, 840, 0, 700, 1.0f},
        {1320, 840, -5, 700, 1.0f},   {inf, 840, 1100, 700, 1.2f},    {nan, 840, 1100, 700, 1.2f},
        {inf, inf, 1100, 700, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(editor_zoom_for_size(c.w, c.h, c.bw, c.bh), c.want) << c.w << "x" << c.h;
}

TEST(Scaling, UnitsFollowTheScaleOnlyDuringAViewPass) {
    EXPECT_EQ(unit10(), 10.0f);  // resting scale
    float seen[6] = {};
    scaled_root_view(
        [&] {
            seen[0] = unit16(), seen[1] = unit12(), seen[2] = unit10(), seen[3] = unit8(), seen[4] = unit6(),
            seen[5] = unit4();
            return runtime::Element{};
        },
        {1100, 700}, {1375, 875});  // scale 1.25
    // Units are rounded to whole numbers with halves going up: 10 * 1.25 = 12.5 becomes 13, and 6
    // * 1.25 = 7.5 becomes 8.
    const float want[6] = {20, 15, 13, 10, 8, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[i], want[i]) << i;
    EXPECT_EQ(ui_scale(), 1.0f);
    scaled_root_view(
        [&] {
            seen[2] = unit10(), seen[4] = unit6();
            return runtime::Element{};
        },
        {1100, 700}, {2200, 1400});
    // The ratio of 2 is capped at 1.75, so 17.5 rounds to 18 and 10.5 to 11.
    EXPECT_EQ(seen[2], 18.0f);
    EXPECT_EQ(seen[4], 11.0f);
}

}  // namespace
