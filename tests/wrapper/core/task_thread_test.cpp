#include <gtest/gtest.h>

#include <cstdlib>

#include "wrapper/core/task_thread.h"

namespace wrapper {
namespace {

// Found by the VST3 state fuzz target, which keeps its instance to the end: a process that
// exits while an instance is alive (a host quitting without releasing its plug-ins) ended in
// std::terminate, as the shared thread was still running when the module's statics went.
TEST(TaskThreadDeathTest, ProcessExitWithALiveInstanceIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Never destroyed, as by such a host; kept reachable so leak checkers stay quiet.
            static TaskSink* sink = new TaskSink([](std::uint32_t) {});
            (void)sink;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace wrapper
