/*
 * Checks how a sync choice and a tempo in BPM become a rate in hertz, and which choices give no
 * rate.
 */
#include "karvel/src/tempo/sync_rate.h"

#include <gtest/gtest.h>

#include <limits>

using karvel::tempo::sync_rate_hz;

TEST(SyncRate, ChoicesAtTempo) {
    struct Case {
        std::uint8_t choice;
        float bpm;
        float hz;
    };
    // At 120 BPM a beat lasts half a second, so 1/4 runs at 2 Hz and 1/8D, three quarters of a
    // beat, at 2 / 0.75 = 2.67 Hz. A NaN or infinite tempo gives the 120 BPM rate.
    const Case cases[] = {
        {1, 120.0f, 2.0f / 16.0f},  // 4/1
        {3, 120.0f, 0.5f},          // 1/1
        {5, 120.0f, 2.0f},          // 1/4
        {6, 120.0f, 3.0f},          // 1/4T
        {7, 120.0f, 2.0f / 0.75f},  // 1/8D
        {12, 120.0f, 16.0f},        // 1/32
        {5, 0.0f, 1.0f / 60.0f},    // tempo clamped to 1
        {5, 5000.0f, 999.0f / 60.0f},
        {5, std::numeric_limits<float>::quiet_NaN(), 2.0f},
        {5, std::numeric_limits<float>::infinity(), 2.0f},
    };
    for (const auto& c : cases) {
        auto r = sync_rate_hz(c.choice, c.bpm);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(*r, c.hz, 1e-5f) << int(c.choice) << " @ " << c.bpm;
    }
    EXPECT_FALSE(sync_rate_hz(0, 120.0f).has_value());
    EXPECT_FALSE(sync_rate_hz(13, 120.0f).has_value());
    EXPECT_FALSE(sync_rate_hz(255, 120.0f).has_value());
}
