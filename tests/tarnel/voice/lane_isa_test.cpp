// The encoding the voices' loops run in is the widest this processor and system run, as the
// processor's own flags say (the compiler's check, which also asks whether the system saves the
// YMM registers): the encoding tests skip what the choice calls unavailable, so a choice that
// falls short would pass them unseen.
#include "tarnel/src/voice/lane_isa.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnel::voice {
namespace {

LaneIsa widest_by_the_flags() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return LaneIsa::avx2;
    if (__builtin_cpu_supports("avx")) return LaneIsa::avx;
    return LaneIsa::sse2;
}

TEST(LaneIsa, EveryEncodingTheProcessorRunsIsAvailable) {
    const LaneIsa widest = widest_by_the_flags();
    for (LaneIsa isa : {LaneIsa::sse2, LaneIsa::avx, LaneIsa::avx2}) {
        EXPECT_EQ(lane_isa_available(isa), static_cast<int>(isa) <= static_cast<int>(widest)) << static_cast<int>(isa);
        const LaneIsa before = set_lane_isa(isa);
        EXPECT_EQ(lane_isa(), lane_isa_available(isa) ? isa : before) << static_cast<int>(isa);
        set_lane_isa(before);
    }
}

// In a process of its own, where nothing chose an encoding yet, as in a host that loads the
// module: the first engine's choice.
TEST(LaneIsaDeathTest, TheFirstChoiceIsTheWidestTheProcessorRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            use_widest_lane_isa();
            std::exit(static_cast<int>(lane_isa()));
        },
        ::testing::ExitedWithCode(static_cast<int>(widest_by_the_flags())), "");
}

}  // namespace
}  // namespace tarnel::voice
