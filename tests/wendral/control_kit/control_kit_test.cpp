// Hidden-cursor drag, fine phase, colour blending and the wave icon.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_runtime/src/platform/cursor_control.h"
#include "karvel/src/util/xorshift32.h"
#include "wendral/src/widgets/controls/hidden_drag.h"
#include "wendral/src/widgets/controls/slider_state.h"
#include "wendral/src/widgets/controls/wave_icon.h"
#include "wendral/src/widgets/drawing/color_mix.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace {

using namespace wendral::widgets;

// Stands in for GetCursorPos / ShowCursor / SetCursorPos.
struct FakeCursor : runtime::cursor::Backend {
    bool readable = true;
    int display = 0;  // the system's counter
    int shows = 0, hides = 0, warps = 0;
    bool get_position(int& x, int& y) override {
        x = 500;
        y = 300;
        // The coordinates are filled in either way, so only the result tells the caller that the
        // position could not be read.
        return readable;
    }
    void show(bool visible) override {
        // Shows and hides add up as with ShowCursor: two hides give -2 and need two shows to
        // return to 0.
        display += visible ? 1 : -1;
        (visible ? shows : hides)++;
    }
    void set_position(int, int) override { ++warps; }
};

struct CursorFixture : ::testing::Test {
    FakeCursor fake;
    void SetUp() override { runtime::cursor::set_backend(&fake); }
    // The backend points into this fixture, so it is cleared before the fixture, and `fake` with
    // it, is destroyed.
    void TearDown() override { runtime::cursor::set_backend(nullptr); }
};

TEST_F(CursorFixture, VisibleDragNeverTouchesTheCursorAndReportsStepDeltas) {
    HiddenDrag d = begin_hidden_drag(10, 10, false);
    EXPECT_EQ(d.state, HiddenDrag::visible);
    auto [dx, dy] = drag_delta(d, 13, 8);
    EXPECT_FLOAT_EQ(dx, 3);
    EXPECT_FLOAT_EQ(dy, -2);
    std::tie(dx, dy) = drag_delta(d, 14, 8);
    // Deltas count from the previous position, not from the start: 14 - 13 = 1, where the press at
    // 10 would give 4.
    EXPECT_FLOAT_EQ(dx, 1);
    d.end();
    // The three counters only ever go up, so a sum of 0 means that none of the calls was made.
    EXPECT_EQ(fake.shows + fake.hides + fake.warps, 0);
}

TEST_F(CursorFixture, HiddenDragWarpsBackOnlyOnMovement) {
    HiddenDrag d = begin_hidden_drag(10, 10, true);
    EXPECT_EQ(d.state, HiddenDrag::hidden);
    EXPECT_EQ(fake.display, -1);
    auto [dx, dy] = drag_delta(d, 10, 10);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(fake.warps, 0);
    // Still measured from the press at (10, 10): 12 - 10 = 2 and 7 - 10 = -3.
    std::tie(dx, dy) = drag_delta(d, 12, 7);
    EXPECT_FLOAT_EQ(dx, 2);
    EXPECT_FLOAT_EQ(dy, -3);
    EXPECT_EQ(fake.warps, 1);
    d.end();
    EXPECT_EQ(fake.display, 0);
    EXPECT_TRUE(d.is_idle());
}

// With no position to return the cursor to, a drag asked to hide it starts visible and no hide is
// issued.
TEST_F(CursorFixture, UnreadableCursorFallsBackToVisible) {
    fake.readable = false;
    HiddenDrag d = begin_hidden_drag(0, 0, true);
    EXPECT_EQ(d.state, HiddenDrag::visible);
    EXPECT_EQ(fake.hides, 0);
}

TEST_F(CursorFixture, DisplayCountReturnsToZeroUnderRandomDrags) {
    karvel::Xorshift32 rng(99u);
    // The fixed seed makes a failing sequence repeat on every run.
    for (int run = 0; run < 100; ++run) {
        {
            // Both drags live in this inner scope so that their destructors run before the counter
            // is checked below.
            HiddenDrag a, b;
            for (int step = 0; step < 50; ++step) {
                switch (rng.next() % 6u) {
                    case 0: a = begin_hidden_drag(1, 1, rng.next() % 2u == 0); break;  // restart over a
                    case 1: b = std::move(a); break;                                   // hand over (knob)
                    case 2: a.end(); break;
                    case 3: release_hidden_cursor(b); break;
                    case 4:
                        // `a` may be idle here, ended or handed over, and only a running drag is
                        // asked for a delta.
                        if (!a.is_idle()) drag_delta(a, 5, 5);
                        break;
                    default: restart_hidden_drag(b, 2, 2, true); break;
                }
                // NOLINTNEXTLINE(bugprone-use-after-move): a drag handed over leaves `a` idle, on purpose
                const int outstanding = (a.is_hidden() ? 1 : 0) + (b.is_hidden() ? 1 : 0);
                // Each hidden drag owns exactly one hide: with both hidden the counter is -2.
                // Assigning over a hidden drag must therefore give its hide back, or the counter
                // drifts.
                ASSERT_EQ(fake.display, -outstanding);
            }
        }  // destroyed mid-drag: shown again
        ASSERT_EQ(fake.display, 0);
        // The runtime's own count has to agree with the counter kept by the fake.
        ASSERT_EQ(runtime::cursor::display_count(), 0);
    }
}

TEST_F(CursorFixture, SliderFinePhase) {
    SliderState s;
    s.offset = 0.3f;
    s.end_fine_phase(0.5f);  // idle: nothing
    EXPECT_FLOAT_EQ(s.offset, 0.3f);
    s.drag = begin_hidden_drag(0, 0, true);
    s.drag_value = 0.7f;
    s.shift_changed(0.2f, true);  // Shift still held
    EXPECT_TRUE(s.drag.is_hidden());
    s.shift_changed(0.2f, false);
    EXPECT_TRUE(s.drag.is_idle());
    // Letting go of Shift ends the drag and sets the offset to the dragged value less the value
    // passed in: 0.7 - 0.2 = 0.5, so the 0.3 from before is replaced.
    EXPECT_FLOAT_EQ(s.offset, 0.5f);
    EXPECT_EQ(fake.display, 0);
}

TEST(ColorMix, ClampsAndBlendsEveryChannel) {
    const runtime::Color a{0.0f, 0.2f, 0.4f, 0.0f}, b{1.0f, 0.6f, 0.0f, 1.0f};
    // Factors outside 0 to 1 give the end colours exactly, hence the exact comparison.
    EXPECT_EQ(lerp_color(a, b, -1.0f), a);
    EXPECT_EQ(lerp_color(a, b, 2.0f), b);
    const auto m = lerp_color(a, b, 0.5f);
    EXPECT_FLOAT_EQ(m.r, 0.5f);
    EXPECT_FLOAT_EQ(m.g, 0.4f);
    // Blue falls while the other channels rise: halfway from 0.4 to 0 is 0.2.
    EXPECT_FLOAT_EQ(m.b, 0.2f);
    EXPECT_FLOAT_EQ(m.a, 0.5f);
}

TEST(WaveIcon, PointsFollowTheShape) {
    int calls = 0;
    const auto flat = wave_icon_points(50, 20, 48, 10, [&](float) {
        ++calls;
        return 5.0f;
    });
    // A width of 48 takes 49 samples, both ends included, with one call of the shape for each.
    EXPECT_EQ(calls, 49);
    for (const auto& p : flat) EXPECT_FLOAT_EQ(p.y, 15.0f);  // clamped to 1: top edge
    const auto square = wave_icon_points(50, 20, 48, 10, [](float t) { return t < 0.5f ? 1.0f : -1.0f; });
    // Sample 23 is at t = 23/48, just under 0.5, and sample 24 at exactly 0.5, so the drop from 15
    // to 25 falls between them.
    EXPECT_FLOAT_EQ(square[23].y, 15.0f);
    EXPECT_FLOAT_EQ(square[24].y, 25.0f);
    EXPECT_FLOAT_EQ(square[24].x, 50.0f);  // the jump is one slanted segment ending mid-width
    // The icon is centred on x = 50, so it runs from 50 - 24 to 50 + 24.
    EXPECT_FLOAT_EQ(square[0].x, 26.0f);
    EXPECT_FLOAT_EQ(square[48].x, 74.0f);
}

TEST(DrawHelpers, TextWidthEstimateCountsCharactersNotBytes) {
    // The prime takes three bytes in UTF-8: four characters give 26.4, where counting six bytes
    // would give 39.6.
    EXPECT_FLOAT_EQ(wendral::draw::estimate_text_width("1+2\u2032", 11.0f), 11.0f * 4 * 0.6f);
}

TEST(DrawHelpers, ToneResponseClampsFullAttenuation) {
    // A cutoff far below 100 Hz: deep attenuation at the top columns reaches the bottom row.
    const auto pts = wendral::draw::tone_response_points(0, 0, 100, 200, 0, 200, 1.0f);
    // Fatal on purpose: back() and front() below are undefined on an empty vector.
    ASSERT_EQ(pts.size(), 200u);
    EXPECT_FLOAT_EQ(pts.back().y, 100.0f - 14.0f);
    EXPECT_FLOAT_EQ(pts.front().x, 6.0f);
    // An empty column range, 5 to 5, gives no points at all.
    EXPECT_TRUE(wendral::draw::tone_response_points(0, 0, 100, 200, 5, 5, 1000.0f).empty());
}

}  // namespace
