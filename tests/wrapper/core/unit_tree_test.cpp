/*
 * Checks that slash-separated unit paths become a tree numbered in input order, and that sinks
 * posting work share one thread which runs until the last of them is gone.
 */
#include <gtest/gtest.h>

#include "wrapper/core/task_thread.h"
#include "wrapper/core/unit_tree.h"

#include <chrono>
#include <thread>

namespace wrapper {
namespace {

TEST(UnitTree, EveryLeadingPartIsAUnitNestedInItsParent) {
    UnitTree tree({"", "Mod matrix/Mod slot 3", "Line 1", "Mod matrix/Mod slot 1", "Line 1", "Effects/Filter"});
    const auto& u = tree.units();
    ASSERT_EQ(u.size(), 7u);
    EXPECT_EQ(u[0].id, 0);
    EXPECT_EQ(u[0].parent, -1);
    EXPECT_EQ(u[1].name, "Mod matrix");
    EXPECT_EQ(u[1].parent, 0);
    EXPECT_EQ(u[2].name, "Mod slot 3");
    EXPECT_EQ(u[2].parent, u[1].id);
    EXPECT_EQ(tree.unit_of("Mod matrix/Mod slot 1"), 4);
    EXPECT_EQ(u[4].parent, 1);
    EXPECT_EQ(tree.unit_of(""), 0);
    EXPECT_EQ(tree.unit_of("Line 1"), 3);
    EXPECT_EQ(tree.unit_of("Effects"), 5);
}

TEST(TaskThread, RunsPostedWorkAndStopsWithTheLastSink) {
    std::atomic<std::uint32_t> seen{0};
    {
        TaskSink a([&](std::uint32_t bits) { seen.fetch_or(bits); });
        {
            // Shifted so that each sink's bits stay apart: 1 from a and 2 << 8 from b give 0x201.
            TaskSink b([&](std::uint32_t bits) { seen.fetch_or(bits << 8); });
            EXPECT_TRUE(task_thread_running());
            EXPECT_EQ(live_task_sinks(), 2u);
            a.post(1);
            b.post(2);
            for (int i = 0; i < 2000 && seen.load() != 0x201u; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(seen.load(), 0x201u);
        }
        EXPECT_TRUE(task_thread_running());
    }
    EXPECT_FALSE(task_thread_running());
    EXPECT_EQ(live_task_sinks(), 0u);
}

}  // namespace
}  // namespace wrapper
