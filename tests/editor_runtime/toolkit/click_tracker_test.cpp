// Double-click classification: same button, within 300 ms and less than 6 px.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_runtime/src/core/click_tracker.h"

namespace {

using namespace runtime;
using std::chrono::milliseconds;

// An arbitrary fixed start. Presses are placed at offsets from it, so the results don't depend on
// real time.
const Click::Clock::time_point t0{};

TEST(ClickTracker, SecondPressIsDoubleOnlyWithinTimeDistanceAndButton) {
    struct Case {
        int ms;
        Point at;
        MouseButton button;
        ClickKind expected;
    };
    // Offsets and positions are relative to a first left press at (100, 100). The NaN row needs
    // the distance check to fail on NaN: `distance < 6` is false for it, but so is `distance >=
    // 6`.
    const Case cases[] = {
        {0, {100, 100}, MouseButton::left, ClickKind::double_click},
        {300, {100, 100}, MouseButton::left, ClickKind::double_click},  // within 300 ms
        {301, {100, 100}, MouseButton::left, ClickKind::single},
        {100, {105.9f, 100}, MouseButton::left, ClickKind::double_click},
        {100, {106, 100}, MouseButton::left, ClickKind::single},        // 6 px is too far
        {100, {104.3f, 104.3f}, MouseButton::left, ClickKind::single},  // hypotenuse 6.08
        {100, {104, 104}, MouseButton::left, ClickKind::double_click},  // hypotenuse 5.66
        {100, {100, 100}, MouseButton::right, ClickKind::single},       // other button
        {-5, {100, 100}, MouseButton::left, ClickKind::single},         // clock went back
        {100, {NAN, 100}, MouseButton::left, ClickKind::single},
    };
    for (const auto& c : cases) {
        // Made anew for each row with no previous click, so no row can affect the next.
        const auto first = Click::make({100, 100}, MouseButton::left, t0, std::nullopt);
        EXPECT_EQ(first.kind, ClickKind::single);
        const auto second = Click::make(c.at, c.button, t0 + milliseconds(c.ms), first);
        // The rows share this one assertion, so the message names the one that failed.
        EXPECT_EQ(second.kind, c.expected) << c.ms << " ms at " << c.at.x << "," << c.at.y;
    }
}

TEST(ClickTracker, QuickPressesCountSingleDoubleTripleDoubleTriple) {
    ClickTracker tracker;
    std::vector<ClickKind> kinds;
    for (int i = 0; i < 5; ++i) kinds.push_back(tracker.press({10, 10}, MouseButton::left, t0 + milliseconds(200 * i)));
    // A quick press after a triple counts as a double, not a single, so a steady run alternates
    // between the two from then on.
    EXPECT_EQ(kinds, (std::vector<ClickKind>{ClickKind::single, ClickKind::double_click, ClickKind::triple,
                                             ClickKind::double_click, ClickKind::triple}));
    // Each press is measured from the one before, not from the first.
    EXPECT_EQ(tracker.press({10, 10}, MouseButton::left, t0 + milliseconds(1200)), ClickKind::single);
    // 200 ms and about 2.8 px from the press at 1200 ms, which came 400 ms after the fifth and so
    // began a new run.
    EXPECT_EQ(tracker.press({12, 12}, MouseButton::left, t0 + milliseconds(1400)), ClickKind::double_click);
    // Without the reset, the next press, 50 ms later on the same spot, would continue the run as a
    // triple.
    tracker.reset();
    EXPECT_EQ(tracker.press({12, 12}, MouseButton::left, t0 + milliseconds(1450)), ClickKind::single);
}

}  // namespace
