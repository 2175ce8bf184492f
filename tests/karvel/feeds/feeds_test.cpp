#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "karvel/src/feeds/mod_feed.h"
#include "karvel/src/feeds/osc_buffer.h"

using karvel::ModFeed;
using karvel::OscBuffer;

TEST(ModFeed, StoreShortListZeroesTheRestAndGetPastEndIsZero) {
    ModFeed feed(13);
    const std::vector<float> all(13, 2.0f);
    feed.store(all);
    const float some[] = {1.0f, 3.0f};
    feed.store(some);
    EXPECT_EQ(feed.get(0), 1.0f);
    EXPECT_EQ(feed.get(1), 3.0f);
    EXPECT_EQ(feed.get(12), 0.0f);
    EXPECT_EQ(feed.get(13), 0.0f);
    EXPECT_EQ(feed.get(1000), 0.0f);
}

TEST(OscBuffer, FreshSnapshotIsSilent) {
    OscBuffer scope;
    for (float s : scope.snapshot()) EXPECT_EQ(s, 0.0f);
}

TEST(OscBuffer, TriggerCompletesOnThe1024thSampleFromTheCrossing) {
    OscBuffer scope;
    // Keep away from the free-running jump: start with the window far ahead of the writer.
    for (int i = 0; i < 100; ++i) scope.push(-0.5f);
    const std::size_t start_before = scope.display_start();
    scope.push(0.5f);                                                 // crossing written at slot 100
    for (int i = 1; i < 1023; ++i) scope.push(i % 2 ? 0.5f : -0.5f);  // later crossings ignored
    EXPECT_EQ(scope.display_start(), start_before);
    scope.push(0.5f);  // 1024th sample counted from the crossing
    EXPECT_EQ(scope.display_start(), 100u);
    EXPECT_EQ(scope.snapshot()[0], 0.5f);
}

TEST(OscBuffer, NegativeSignalRunsFreeAheadOfTheWriter) {
    OscBuffer scope;
    // Start 0: the writer reaches slot 2046 (start - 2) after 2047 pushes, then the window
    // jumps 1025 slots past the sample just written.
    for (int i = 0; i < 2046; ++i) scope.push(-1.0f);
    EXPECT_EQ(scope.display_start(), 0u);
    scope.push(-1.0f);  // written at 2046
    EXPECT_EQ(scope.display_start(), (2046u + 1025u) % 2048u);
}

TEST(OscBuffer, NanNeverArmsATrigger) {
    OscBuffer scope;
    scope.push(std::numeric_limits<float>::quiet_NaN());  // stored unchanged in slot 0
    scope.push(1.0f);                                     // NaN is not <= 0: no crossing
    for (int i = 0; i < 1100; ++i) scope.push(1.0f);
    // A trigger armed at slot 1 would have moved the window there by now.
    EXPECT_EQ(scope.display_start(), 0u);
    EXPECT_TRUE(std::isnan(scope.snapshot()[0]));
}
