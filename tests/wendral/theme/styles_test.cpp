// The shared style functions.
#include <gtest/gtest.h>

#include "wendral/src/theme/styles.h"

namespace {

using namespace wendral::theme;

// Offsets outside 0 to 1 move to the nearest end, -1 to 0 and 3 to 1, while 0.4 passes unchanged.
// No stop is dropped, so the count stays three.
TEST(Styles, GradientStopsAreClampedAndKeptInOrder) {
    const auto bg = gradient_from_stops({{-1.0f, runtime::Color::hex(0x000000)},
                                         {0.4f, runtime::Color::hex(0xffffff)},
                                         {3.0f, runtime::Color::hex(0xff0000)}});
    ASSERT_EQ(bg.stops.size(), 3u);
    EXPECT_EQ(bg.stops[0].offset, 0.0f);
    EXPECT_EQ(bg.stops[1].offset, 0.4f);
    EXPECT_EQ(bg.stops[2].offset, 1.0f);
}

}  // namespace
