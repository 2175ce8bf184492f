#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/params/fx/fx_snapshot.h"
#include "karvel/src/tempo/sync_rate.h"

namespace karvel::params::fx {
namespace {

using effects::FxSettings;

// What the wrapper does at activation: every smoother jumps to its parameter's value.
const FxParams& activated(const FxParams& p) {
    for (const ParamListEntry& e : p.list_params()) e.param.smoother_reset();
    return p;
}

// A host change as the wrapper applies it: new value, smoother retargeted at the rate.
void host_set(const FloatParameter& p, float plain, float sample_rate = 48000.0f) {
    p.set_plain(plain);
    p.smoothed().set_target(sample_rate, p.value());
}

TEST(FxSnapshot, DefaultsReproduceTheDefaultRecord) {
    const FxParams p;
    activated(p);
    FxSettings s;
    s.filter_cutoff = -1.0f;
    snapshot_fx_params(s, p, 120.0f);
    EXPECT_EQ(s, FxSettings::DEFAULTS);
}

TEST(FxSnapshot, ChoicesBecomeBytes) {
    const FxParams p;
    activated(p);
    p.rotary.speed.set_plain(0);
    p.distortion.shape.set_plain(2);
    p.reverb.type.set_plain(1);
    p.filter.mode.set_plain(3);
    p.delay.type.set_plain(3);
    p.chorus.shape.set_plain(1);
    p.chorus.voices.set_plain(4);
    p.rotary.brake.set_plain(true);
    FxSettings s;
    snapshot_fx_params(s, p, 120.0f);
    EXPECT_EQ(s.rotary_speed, 0);
    EXPECT_EQ(s.dist_shape, 2);
    EXPECT_EQ(s.reverb_type, 1);
    EXPECT_EQ(s.filter_mode, 3);
    EXPECT_EQ(s.delay_type, 3);
    EXPECT_EQ(s.chorus_triangle, 1);
    EXPECT_EQ(s.flanger_triangle, 0);
    EXPECT_EQ(s.chorus_voice_count, 4);
    EXPECT_EQ(s.rotary_brake, 1);
    p.rotary.speed.set_plain(2);
    snapshot_fx_params(s, p, 120.0f);
    EXPECT_EQ(s.rotary_speed, 2);
}

TEST(FxSnapshot, SyncedRatesAndTimes) {
    struct Case {
        int chorus_sync, delay_sync;
        float bpm;
        float chorus_rate, delay_time;
    };
    const Case cases[] = {
        {5, 5, 120.0f, 2.0f, 0.5f},
        {1, 1, 120.0f, 0.125f, 2.0f},                    // 8 s limited to 2
        {1, 12, 0.5f, 1.0f / 960.0f, 2.0f},              // tempo counts as 1
        {12, 12, 999.0f, 999.0f / 60.0f * 8.0f, 0.02f},  // 7.5/999 s limited to 0.02
        {7, 7, 90.0f, 2.0f, 0.5f},
        {5, 5, std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f},  // NaN: 120 for rates, 1 for time
    };
    for (const Case& c : cases) {
        const FxParams p;
        activated(p);
        p.chorus.sync.set_plain(c.chorus_sync);
        p.delay.sync.set_plain(c.delay_sync);
        FxSettings s;
        snapshot_fx_params(s, p, c.bpm);
        EXPECT_NEAR(s.chorus_rate, c.chorus_rate, 1e-4f * c.chorus_rate) << c.chorus_sync << " @ " << c.bpm;
        EXPECT_NEAR(s.delay_time, c.delay_time, 1e-6f) << c.delay_sync << " @ " << c.bpm;
        EXPECT_FLOAT_EQ(s.flanger_rate, 0.25f);
    }
}

TEST(FxSnapshot, SyncedTimeHelper) {
    const FxParams p;
    activated(p);
    EXPECT_EQ(p.delay.synced_time(120.0f), std::nullopt);
    struct Case {
        int sync;
        float bpm, seconds;
    };
    for (Case c : {Case{5, 120.0f, 0.5f}, Case{1, 120.0f, 2.0f}, Case{7, 90.0f, 0.5f}, Case{12, 300.0f, 0.025f},
                   Case{12, 0.0f, 2.0f}, Case{3, 240.0f, 1.0f}, Case{6, 120.0f, 1.0f / 3.0f}}) {
        p.delay.sync.set_plain(c.sync);
        EXPECT_NEAR(p.delay.synced_time(c.bpm).value_or(-1.0f), c.seconds, 1e-6f) << c.sync << " @ " << c.bpm;
    }
}

TEST(FxSnapshot, SmoothersAdvanceOncePerSampleEvenWhileSynced) {
    const FxParams p;
    activated(p);
    p.chorus.sync.set_plain(5);
    host_set(p.chorus.rate, 5.0f);
    const std::int32_t before = p.chorus.rate.smoothed().steps_left();
    EXPECT_EQ(before, 960);  // 20 ms at 48 kHz
    FxSettings s;
    for (int i = 0; i < 10; ++i) snapshot_fx_params(s, p, 120.0f);
    EXPECT_EQ(p.chorus.rate.smoothed().steps_left(), before - 10);
    EXPECT_FLOAT_EQ(s.chorus_rate, 2.0f);
    // Back to Hz: the smoothed value, 11 of its 960 linear steps from 0.6 Hz towards 5 Hz.
    p.chorus.sync.set_plain(0);
    snapshot_fx_params(s, p, 120.0f);
    EXPECT_NEAR(s.chorus_rate, 0.6f + 4.4f * 11.0f / 960.0f, 1e-5f);
}

TEST(FxSnapshot, SmoothingTimes) {
    const FxParams p;
    activated(p);
    host_set(p.delay.time, 1.0f);
    host_set(p.rotary.dist, 2.0f);
    host_set(p.distortion.drive, 10.0f);
    FxSettings s;
    snapshot_fx_params(s, p, 120.0f);
    EXPECT_FLOAT_EQ(s.delay_time, 1.0f);  // no ramp
    int drive_done = 0, dist_done = 0;
    for (int n = 1; n <= 10000 && !(drive_done && dist_done); ++n) {
        if (!drive_done && s.dist_drive == 10.0f) drive_done = n;
        if (!dist_done && s.rotary_dist == 2.0f) dist_done = n;
        snapshot_fx_params(s, p, 120.0f);
    }
    EXPECT_EQ(drive_done, 960);  // 20 ms at 48 kHz
    EXPECT_EQ(dist_done, 9600);  // 200 ms
}

// Blocks in which no effect runs step the smoothers without snapshots: every smoothed effect
// parameter must end where the same number of snapshots leaves it, and report no ramp after.
TEST(FxSnapshot, AdvancingWithoutSnapshotsMatchesSnapshots) {
    const FxParams stepped;
    const FxParams advanced;
    for (const FxParams* p : {&stepped, &advanced}) {
        activated(*p);
        std::size_t n = 0;
        for (const ParamListEntry& e : p->list_params()) {
            if (e.param.kind() != ParamKind::float_kind) continue;
            // Each one heads somewhere else, some a long way.
            e.param.set_normalized(n++ % 2 ? 0.9f : 0.1f);
        }
        for (const ParamListEntry& e : p->list_params()) {
            if (e.param.kind() == ParamKind::float_kind)
                e.param.as_float()->smoothed().set_target(48000.0f, e.param.as_float()->value());
        }
        EXPECT_TRUE(fx_smoothers_ramping(*p));
    }
    FxSettings s;
    for (const std::uint32_t block : {300u, 300u, 500u, 48000u}) {
        for (std::uint32_t i = 0; i < block; ++i) snapshot_fx_params(s, stepped, 120.0f);
        advance_fx_smoothers(advanced, block);
        FxSettings a;
        snapshot_fx_params(a, advanced, 120.0f);
        FxSettings b;
        snapshot_fx_params(b, stepped, 120.0f);
        EXPECT_EQ(a, b) << block;
    }
    EXPECT_FALSE(fx_smoothers_ramping(stepped));
    EXPECT_FALSE(fx_smoothers_ramping(advanced));
}

// A synced rate under modulation moves around the synced rate: 1/32 at 120 BPM is 16 Hz, above
// the free range (0.05..10 Hz), and a small offset must move it a little, not to 10 Hz.
TEST(FxSyncedRateModulation, MovesAroundTheSyncedRate) {
    const FxParams p;
    const ValueRange& range = p.chorus.rate.range();
    const float fastest = *tempo::sync_rate_hz(12, 999.0f);  // 133.2 Hz
    struct Case {
        float synced, offset, low, high;
    };
    const Case cases[] = {
        {16.0f, 0.0f, 15.999f, 16.001f},     {16.0f, 0.001f, 16.0001f, 16.2f},
        {16.0f, -0.001f, 15.8f, 15.9999f},   {16.0f, -0.3f, 2.0f, 12.0f},
        {16.0f, 10.0f, fastest, fastest},    {16.0f, -10.0f, 0.0f, 0.0f},
        {0.03125f, 0.001f, 0.03126f, 0.05f},  // 4/1 at 120 BPM, below the free range
        {0.03125f, -0.001f, 0.0f, 0.03124f}, {16.0f, std::numeric_limits<float>::quiet_NaN(), 16.0f, 16.0f},
    };
    for (const Case& c : cases) {
        const float r = modulated_synced_rate(range, c.synced, c.offset);
        EXPECT_GE(r, c.low) << c.synced << " + " << c.offset;
        EXPECT_LE(r, c.high) << c.synced << " + " << c.offset;
    }
    // Inside the free range it is the parameter's own normalized move.
    for (const float offset : {0.1f, -0.2f, 0.35f}) {
        const float own = p.chorus.rate.to_plain(p.chorus.rate.to_normalized(2.0f) + offset);
        EXPECT_NEAR(modulated_synced_rate(range, 2.0f, offset), own, own * 1e-5f) << offset;
    }
    // Monotonic in the offset.
    float last = -1.0f;
    for (int i = -50; i <= 50; ++i) {
        const float r = modulated_synced_rate(p.flanger.rate.range(), 16.0f, 0.02f * static_cast<float>(i));
        EXPECT_GE(r, last) << i;
        last = r;
    }
}

TEST(FxSyncedRateModulation, SyncChoicesSayWhichRatesAreSynced) {
    const FxParams p;
    EXPECT_FALSE(fx_synced_rates(p).chorus);
    EXPECT_FALSE(fx_synced_rates(p).flanger);
    p.chorus.sync.set_plain(12);
    EXPECT_TRUE(fx_synced_rates(p).chorus);
    EXPECT_FALSE(fx_synced_rates(p).flanger);
    p.flanger.sync.set_plain(1);
    EXPECT_TRUE(fx_synced_rates(p).flanger);
}

}  // namespace
}  // namespace karvel::params::fx
