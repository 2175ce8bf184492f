// Concurrent first readers of the factory bank see one build.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::presets {
namespace {

TEST(FactoryBankFirstUse, ConcurrentFirstReadersShareOneBuild) {
    // The build count belongs to the whole process, so a test that reads the bank earlier in the
    // same run makes this one fail.
    ASSERT_EQ(factory_bank_build_count(), 0u) << "nothing may touch the bank before this test";
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const FactoryBank*> seen(kThreads, nullptr);
    std::vector<std::size_t> counts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holds each thread until all eight have arrived, so that their first reads overlap.
            start.arrive_and_wait();
            // Even threads enter through factory_bank(), odd ones through factory_preset_count(),
            // so either call may trigger the build. Each thread writes only its own elements,
            // which are read after the joins, so no lock is needed.
            if (t % 2 == 0) {
                seen[t] = &factory_bank();
                counts[t] = seen[t]->count();
            } else {
                counts[t] = factory_preset_count();
                seen[t] = &factory_bank();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(counts[t], 101u);
    }
    EXPECT_EQ(factory_bank_build_count(), 1u);
    // Later readers take the built bank as it is.
    EXPECT_EQ(factory_preset_name(0), "[00] Init");
    EXPECT_EQ(&factory_bank(), seen[0]);
    EXPECT_EQ(factory_bank_build_count(), 1u);
}

}  // namespace
}  // namespace tarnel::presets
