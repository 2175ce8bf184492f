// The list of rectangles a window still owes a repaint: only pixels inside the window, never
// an empty rectangle, a few rectangles however long damage comes unpainted, and nothing left
// owed once a paint covered it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editor_runtime/src/core/damage_list.h"

namespace {

using runtime::DamageList;
using runtime::Rect;

constexpr Rect k_owed_window{0.0f, 0.0f, 1100.0f, 700.0f};

bool inside_owed_window(const Rect& r) {
    return r.width > 0.0f && r.height > 0.0f && runtime::rect_contains(k_owed_window, r);
}

float owed_area(const std::vector<Rect>& rects) {
    float a = 0.0f;
    for (const Rect& r : rects) a += r.width * r.height;
    return a;
}

TEST(DamageList, KeepsOnlyWhatLiesInsideTheWindow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DamageList list;
    list.add({{1106.0f, 300.0f, 28.0f, 20.0f},  // a ghost chip right of the window
              {-40.0f, 10.0f, 30.0f, 10.0f},    // left of it
              {200.0f, 705.0f, 30.0f, 10.0f},   // below it
              {1090.0f, 300.0f, 30.0f, 20.0f},  // across its right edge
              {500.0f, 100.0f, 0.0f, 20.0f},    // no width
              {500.0f, 100.0f, nan, 20.0f}},    // no size at all
             k_owed_window);
    ASSERT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.rects()[0], (Rect{1090.0f, 300.0f, 10.0f, 20.0f}));
    list.clip({0.0f, 0.0f, 1095.0f, 700.0f});  // the window shrank
    ASSERT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.rects()[0], (Rect{1090.0f, 300.0f, 5.0f, 20.0f}));
}

TEST(DamageList, StaysAFewRectanglesInsideTheWindowWhileNoPaintComes) {
    // Frame after frame the same off-window rectangle, a rectangle crossing the edge and small
    // scattered ones are added and no paint takes any off.
    DamageList list;
    for (int frame = 0; frame < 600; ++frame) {
        std::vector<Rect> damage(4, Rect{1106.0f, 226.0f, 0.0f, 83.0f});
        damage.push_back({1080.0f, 200.0f, 40.0f, 30.0f});
        for (int i = 0; i < 6; ++i)
            damage.push_back({std::fmod(37.0f * static_cast<float>(frame * 6 + i), 1080.0f),
                              std::fmod(53.0f * static_cast<float>(frame + i), 690.0f), 8.0f, 6.0f});
        list.add(damage, k_owed_window);
        ASSERT_LE(list.rects().size(), 8u) << "frame " << frame;
        for (const Rect& r : list.rects()) ASSERT_TRUE(inside_owed_window(r)) << r.x << " " << r.y << " " << r.width;
    }
}

TEST(DamageList, APaintTakesOffWhatItCovers) {
    const std::vector<Rect> owed{{10.0f, 10.0f, 40.0f, 20.0f}, {600.0f, 400.0f, 30.0f, 30.0f}};
    struct Case {
        const char* what;
        std::vector<Rect> painted;
        float left;  // owed area left after the paint
    };
    const std::vector<Case> cases = {
        {"the whole window", {k_owed_window}, 0.0f},
        {"each rectangle", owed, 0.0f},
        {"the first by two halves, the second whole",
         {{0.0f, 0.0f, 30.0f, 40.0f}, {30.0f, 0.0f, 30.0f, 40.0f}, {590.0f, 390.0f, 50.0f, 50.0f}},
         0.0f},
        {"half of the first", {{0.0f, 0.0f, 30.0f, 40.0f}}, 20.0f * 20.0f + 30.0f * 30.0f},
        {"elsewhere", {{200.0f, 200.0f, 50.0f, 50.0f}}, 40.0f * 20.0f + 30.0f * 30.0f},
        {"nothing", {}, 40.0f * 20.0f + 30.0f * 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamageList list;
        list.add(owed, k_owed_window);
        list.cover(c.painted);
        EXPECT_FLOAT_EQ(owed_area(list.rects()), c.left);
        EXPECT_EQ(list.empty(), c.left == 0.0f);
        for (const Rect& r : list.rects())
            for (const Rect& p : c.painted) EXPECT_FALSE(runtime::rect_has_area(r.intersection(p)));
    }
}

TEST(DamageList, TakesOffTheRectanglesAPaintCoveredWhole) {
    DamageList list;
    list.add({{10.0f, 10.0f, 20.0f, 20.0f}, {900.0f, 600.0f, 20.0f, 20.0f}}, k_owed_window);
    const Rect clip{0.0f, 0.0f, 500.0f, 700.0f};
    const auto taken = list.take_covered([&](const Rect& r) { return runtime::rect_contains(clip, r); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (Rect{10.0f, 10.0f, 20.0f, 20.0f}));
    ASSERT_EQ(list.rects().size(), 1u);
    EXPECT_EQ(list.rects()[0], (Rect{900.0f, 600.0f, 20.0f, 20.0f}));
}

}  // namespace
