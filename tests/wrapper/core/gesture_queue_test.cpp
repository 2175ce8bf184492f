// Editor changes on their way to the host: however many pile up between two flushes, the host
// ends on every parameter's last value and every gesture it hears begun is also ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "wrapper/core/gesture_queue.h"

namespace wrapper {
namespace {

// What a host makes of the events: last value and gesture state per parameter, and every
// begin without an end (or end without a begin) counted as a fault.
struct HostView {
    explicit HostView(std::size_t n) : value(n, -1.0f), open(n, false), gestures(n, 0), values(n, 0) {}
    std::vector<float> value;
    std::vector<bool> open;
    std::vector<int> gestures;
    std::vector<int> values;
    int unpaired = 0;
    int events = 0;
    std::size_t room = SIZE_MAX;  // events the host's list takes per drain

    bool take(const Gesture& g) {
        if (room == 0) return false;
        --room;
        ++events;
        const std::size_t i = g.param_index;
        switch (g.type) {
            case Gesture::Type::begin:
                if (open[i]) ++unpaired;
                open[i] = true;
                ++gestures[i];
                break;
            case Gesture::Type::value:
                value[i] = g.normalized;
                ++values[i];
                break;
            case Gesture::Type::end:
                if (!open[i]) ++unpaired;
                open[i] = false;
                break;
        }
        return true;
    }
    // Drains until everything is sent; returns the number of drains it took.
    int drain_all(GestureQueue& q, std::size_t per_drain) {
        int drains = 0;
        for (bool done = false; !done && drains < 100000; ++drains) {
            room = per_drain;
            done = q.drain([this](const Gesture& g) { return take(g); });
        }
        return drains;
    }
};

float load_value(int load, std::size_t param) {
    return static_cast<float>((static_cast<std::size_t>(load) * 131u + param * 7u) % 1000u) / 999.0f;
}

// A preset load from the editor: one begin, value and end for every parameter.
void load_preset(GestureQueue& q, int load) {
    for (std::uint32_t i = 0; i < q.size(); ++i) {
        q.begin(i);
        q.value(i, load_value(load, i));
        q.end(i);
    }
}

TEST(GestureQueue, LoadsInARowReachTheHostWithEveryFinalValueAndPairedGestures) {
    struct Case {
        std::size_t params;
        int loads;
        std::size_t per_drain;  // the host's list size
    };
    const Case cases[] = {
        {278, 2, SIZE_MAX},   {278, 10, SIZE_MAX},
        {1000, 10, SIZE_MAX}, {278, 10, 7},  // a small host list: the rest waits for the next flush
        {278, 10, 1},         {65, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.params << " parameters, " << c.loads << " loads, list of " << c.per_drain);
        GestureQueue q;
        q.reset(c.params);
        for (int load = 0; load < c.loads; ++load) load_preset(q, load);
        HostView host(c.params);
        const int drains = host.drain_all(q, c.per_drain);
        EXPECT_EQ(host.unpaired, 0);
        for (std::size_t i = 0; i < c.params; ++i) {
            ASSERT_EQ(host.value[i], load_value(c.loads - 1, i)) << "parameter " << i;
            EXPECT_FALSE(host.open[i]);
            EXPECT_EQ(host.gestures[i], 1);  // the loads' gestures reach the host as one
            EXPECT_EQ(host.values[i], 1);
        }
        // Nothing is sent twice: three events a parameter, however small the list.
        EXPECT_EQ(host.events, static_cast<int>(3 * c.params));
        if (c.per_drain != SIZE_MAX) {
            EXPECT_EQ(drains, static_cast<int>((3 * c.params + c.per_drain - 1) / c.per_drain));
        }
        // A drain with nothing new sends nothing.
        host.events = 0;
        host.drain_all(q, SIZE_MAX);
        EXPECT_EQ(host.events, 0);
    }
}

TEST(GestureQueue, DragAcrossFlushesKeepsOneGestureOpenUntilItEnds) {
    GestureQueue q;
    q.reset(4);
    HostView host(4);
    std::vector<Gesture> seen;
    const auto drain = [&] {
        seen.clear();
        q.drain([&](const Gesture& g) {
            seen.push_back(g);
            return host.take(g);
        });
    };
    q.begin(2);
    q.value(2, 0.1f);
    q.value(2, 0.2f);
    drain();
    ASSERT_EQ(seen.size(), 2u);  // begin, the later value
    EXPECT_EQ(seen[0].type, Gesture::Type::begin);
    EXPECT_EQ(seen[1].normalized, 0.2f);
    EXPECT_TRUE(host.open[2]);

    q.value(2, 0.3f);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, Gesture::Type::value);

    // Ended and begun again between two flushes: the host's gesture simply stays open.
    q.end(2);
    q.begin(2);
    q.value(2, 0.4f);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].normalized, 0.4f);
    EXPECT_TRUE(host.open[2]);

    q.end(2);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, Gesture::Type::end);

    // An end with nothing open, an index without a parameter: nothing reaches the host.
    q.end(2);
    q.begin(9);
    q.value(4, 0.5f);
    drain();
    EXPECT_TRUE(seen.empty());

    // A value set outside a gesture goes alone.
    q.value(0, 0.75f);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, Gesture::Type::value);
    EXPECT_EQ(host.unpaired, 0);
}

TEST(GestureQueue, ListFullInsideAGestureSendsTheRestLater) {
    GestureQueue q;
    q.reset(1);
    HostView host(1);
    q.begin(0);
    q.value(0, 0.6f);
    q.end(0);
    for (int step = 0; step < 3; ++step) {
        host.room = 1;
        EXPECT_EQ(q.drain([&](const Gesture& g) { return host.take(g); }), step == 2) << step;
    }
    // The third drain sent the end and found its list exactly used up; the next finds nothing.
    host.room = 0;
    EXPECT_TRUE(q.drain([&](const Gesture& g) { return host.take(g); }));
    EXPECT_EQ(host.value[0], 0.6f);
    EXPECT_FALSE(host.open[0]);
    EXPECT_EQ(host.unpaired, 0);
}

// The editor loads presets while the host flushes from its own thread with a small list.
TEST(GestureQueue, EditorAndFlushThreadsTogether) {
    constexpr std::size_t k_params = 278;
    constexpr int k_loads = 10;
    GestureQueue q;
    q.reset(k_params);
    HostView host(k_params);
    std::atomic<bool> editor_done{false};
    std::thread editor([&] {
        for (int load = 0; load < k_loads; ++load) load_preset(q, load);
        editor_done.store(true, std::memory_order_release);
    });
    while (!editor_done.load(std::memory_order_acquire)) {
        host.room = 16;
        q.drain([&](const Gesture& g) { return host.take(g); });
    }
    editor.join();
    host.drain_all(q, 16);
    EXPECT_EQ(host.unpaired, 0);
    for (std::size_t i = 0; i < k_params; ++i) {
        ASSERT_EQ(host.value[i], load_value(k_loads - 1, i)) << "parameter " << i;
        EXPECT_FALSE(host.open[i]);
    }
}

}  // namespace
}  // namespace wrapper
