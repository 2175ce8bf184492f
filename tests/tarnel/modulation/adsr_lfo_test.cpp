/*
 * Steps an envelope and an LFO one sample per next() call and checks the levels, stage changes and
 * timings that come out. Both objects keep their state between calls, so an envelope segment is
 * measured from wherever the previous one ended. Times, levels and rates are passed in with the
 * call rather than stored, which lets a test change them midway. The closing tests cover the
 * stateless helpers that turn a rate into a phase increment and a sync choice into a rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/lfo.h"
#include "tests/support/non_finite.h"

using namespace tarnel::modulation;

namespace {
using tarnel_test::k_nan;

// Returns the number of next() calls until the stage is first seen, or -1 if the limit runs out.
// The stage is checked after a call, so the smallest result is 1. The envelope stays where it
// stopped, so a second call measures the following segment.
int samples_to_stage(Adsr& env, AdsrStage stage, bool released, float a, float d, float s, float r, float sr,
                     int limit = 10'000'000) {
    for (int n = 1; n <= limit; ++n) {
        env.next(released, a, d, s, r, sr);
        if (env.stage == stage) return n;
    }
    return -1;
}
}  // namespace

TEST(Adsr, ShortestAttackPerSampleRate) {
    struct Case {
        float sr;
        int samples;
    };
    // An attack of 0.0001 s is 0.8, 1 and 4.41 samples at these rates. A part sample still costs a
    // whole call: at 44.1 kHz four steps reach about 0.907, and the fifth would pass 1.0 and is
    // held there.
    for (const Case c : {Case{8000.0f, 1}, Case{10000.0f, 1}, Case{44100.0f, 5}}) {
        Adsr env;
        env.start();
        EXPECT_EQ(samples_to_stage(env, AdsrStage::Decay, false, 0.0001f, 0.4f, 0.6f, 0.5f, c.sr), c.samples) << c.sr;
        EXPECT_EQ(env.level, 1.0f);
    }
}

TEST(Adsr, SegmentTimes) {
    const float sr = 48000.0f;
    Adsr env;
    env.start();
    EXPECT_NEAR(samples_to_stage(env, AdsrStage::Decay, false, 0.01f, 0.4f, 0.6f, 0.5f, sr), 480, 1);
    // The decay falls (1 - sustain) per decay time: the whole decay lasts the decay time (within
    // the drift of 19 200 single-precision subtractions).
    EXPECT_NEAR(samples_to_stage(env, AdsrStage::Sustain, false, 0.01f, 0.4f, 0.6f, 0.5f, sr), 0.4f * sr, 40);
    EXPECT_FLOAT_EQ(env.level, 0.6f);
    // The sustain follows the parameter.
    env.next(false, 0.01f, 0.4f, 0.3f, 0.5f, sr);
    // In the sustain stage the level jumps to the new parameter in one call, with no ramp from
    // 0.6.
    EXPECT_FLOAT_EQ(env.level, 0.3f);
    // The release falls 1.0 per release time: from 0.3 it lasts 0.3 x 0.5 s.
    EXPECT_NEAR(samples_to_stage(env, AdsrStage::Idle, true, 0.01f, 0.4f, 0.3f, 0.5f, sr), 0.15f * sr, 2);
    EXPECT_EQ(env.level, 0.0f);
    env.next(true, 0.01f, 0.4f, 0.3f, 0.5f, sr);
    EXPECT_EQ(env.level, 0.0f);
}

TEST(Adsr, FullSustainEndsDecayInOneStep) {
    Adsr env;
    env.start();
    // The count is not needed here; the call only brings the envelope to the start of its decay.
    samples_to_stage(env, AdsrStage::Decay, false, 0.001f, 2.0f, 1.0f, 0.5f, 48000.0f);
    // The distance from 1.0 to a sustain of 1.0 is zero, so the stage must end at once instead of
    // waiting out the 2 s decay time.
    env.next(false, 0.001f, 2.0f, 1.0f, 0.5f, 48000.0f);
    EXPECT_EQ(env.stage, AdsrStage::Sustain);
    EXPECT_EQ(env.level, 1.0f);
}

TEST(Adsr, KeyOffDuringAttackReleasesFromTheCurrentLevel) {
    Adsr env;
    env.start();
    // The attack lasts 0.01 x 48000 = 480 samples, so 240 calls stop it halfway, near 0.5.
    for (int i = 0; i < 240; ++i) env.next(false, 0.01f, 0.4f, 0.6f, 0.5f, 48000.0f);
    const float before = env.level;
    ASSERT_NEAR(before, 0.5f, 1e-3f);
    env.next(true, 0.01f, 0.4f, 0.6f, 0.5f, 48000.0f);
    EXPECT_EQ(env.stage, AdsrStage::Release);
    EXPECT_FLOAT_EQ(env.level, before - 1.0f / (0.5f * 48000.0f));  // the release step ran in that call
}

TEST(Adsr, BadInputsStayFinite) {
    // NaN sustain counts as 0, NaN and tiny times as 0.0001 s, unusable sample rates as 1.
    for (float sr : {0.0f, -1.0f, k_nan, std::numeric_limits<float>::infinity()}) {
        Adsr env;
        env.start();
        // Five held calls, then five released ones. At a rate of 1 and a time of 0.0001 s one step
        // is about 10000, far more than the full range, so a segment ends within a call and Idle
        // is reached in time.
        for (int i = 0; i < 10; ++i) {
            env.next(i >= 5, k_nan, -1.0f, k_nan, k_nan, sr);
            ASSERT_TRUE(std::isfinite(env.level));
        }
        EXPECT_EQ(env.stage, AdsrStage::Idle) << sr;
    }
}

TEST(Lfo, ShapesAtNoteStart) {
    // The phase starts at 0: Sine at 0 rising, Tri at -1, Saw at -1, Rsaw at 1, Square at 1.
    const std::uint64_t inc = lfo_increment(1.0f, 48000.0f);
    struct Case {
        std::uint8_t shape;
        float first;
        float second_direction;
    };
    // The last row uses a shape number outside the named ones and expects the same start as Sine.
    const Case cases[] = {{lfo_shape::sine, 0.0f, 1},  {lfo_shape::tri, -1.0f, 1},   {lfo_shape::saw, -1.0f, 1},
                          {lfo_shape::rsaw, 1.0f, -1}, {lfo_shape::square, 1.0f, 0}, {9, 0.0f, 1}};
    for (const auto& c : cases) {
        Lfo lfo;
        lfo.start();
        // next() advances before it reads, so the first sine value is already about 0.00013. The
        // tolerance of 1e-3 covers that one step.
        const float a = lfo.next(inc, c.shape, 0.0f, 0.0f);
        const float b = lfo.next(inc, c.shape, 0.0f, 0.0f);
        EXPECT_NEAR(a, c.first, 1e-3f) << int(c.shape);
        EXPECT_EQ((b > a) - (b < a), static_cast<int>(c.second_direction)) << int(c.shape);
    }
}

TEST(Lfo, ShapeValuesThroughOneCycle) {
    // Quarter-cycle increments land exactly on p = 0.25, 0.5, 0.75, 0.
    const std::uint64_t quarter = std::uint64_t{1} << 62;
    struct Case {
        std::uint8_t shape;
        float values[4];
    };
    const Case cases[] = {
        {lfo_shape::sine, {1.0f, 0.0f, -1.0f, 0.0f}},    {lfo_shape::tri, {0.0f, 1.0f, 0.0f, -1.0f}},
        {lfo_shape::saw, {-0.5f, 0.0f, 0.5f, -1.0f}},    {lfo_shape::rsaw, {0.5f, 0.0f, -0.5f, 1.0f}},
        {lfo_shape::square, {1.0f, -1.0f, -1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        // A cycle is 2^64 phase units, so the fourth quarter step overflows back to 0. The first
        // value read is the one at 0.25, where a saw of 2p - 1 gives -0.5.
        Lfo lfo;
        for (float expected : c.values) EXPECT_NEAR(lfo.next(quarter, c.shape, 0.0f, 0.0f), expected, 1e-6f);
    }
}

TEST(Lfo, SampleAndHoldDrawsAtEveryWrap) {
    // 20 Hz at 44.1 kHz wraps about every 2205 samples; the value holds in between.
    Lfo lfo;
    // The seed must not be 0, because a xorshift state of 0 stays 0. A fixed seed also makes the
    // count of changes repeatable.
    lfo.random_state = 0x910A2DEC;
    lfo.start();
    const std::uint64_t inc = lfo_increment(20.0f, 44100.0f);
    float previous = lfo.next(inc, lfo_shape::sample_hold, 0.0f, 0.0f);
    int changes = 0;
    long last_change = 0;
    for (long n = 1; n < 44100; ++n) {
        const float v = lfo.next(inc, lfo_shape::sample_hold, 0.0f, 0.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        if (v != previous) {
            // The first change has no earlier one to be measured from, so only later gaps are
            // checked.
            if (changes > 0) {
                EXPECT_NEAR(n - last_change, 2205, 1);
            }
            ++changes;
            last_change = n;
        }
        previous = v;
    }
    EXPECT_EQ(changes, 20);
}

TEST(Lfo, HeldValueIsTheSignedXorshiftState) {
    Lfo lfo;
    lfo.random_state = 0x910A2DEC;
    lfo.draw_held();
    std::uint32_t x = 0x910A2DEC;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(lfo.random_state, x);
    // The state is read as a signed number and divided by 2^31: 0x40000000 would give 0.5 and
    // 0x80000000 would give -1.
    EXPECT_EQ(lfo.held, static_cast<float>(static_cast<std::int32_t>(x)) / 2147483648.0f);
}

TEST(Lfo, DelayedFadeIn) {
    // Delay 1 s: silent until 1 s after note start, full at 1.5 s.
    const std::uint64_t square_inc = 0;  // phase stays 0: the square reads +1
    // The last argument is the time since note start. The caller supplies it, so the test can jump
    // through the fade without stepping samples. 1.25 s lies midway between 1 s and 1.5 s and
    // gives 0.5.
    Lfo lfo;
    EXPECT_EQ(lfo.next(square_inc, lfo_shape::square, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ(lfo.next(square_inc, lfo_shape::square, 1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(lfo.next(square_inc, lfo_shape::square, 1.0f, 1.25f), 0.5f);
    EXPECT_EQ(lfo.next(square_inc, lfo_shape::square, 1.0f, 1.5f), 1.0f);
    EXPECT_EQ(lfo.next(square_inc, lfo_shape::square, 1.0f, 9.0f), 1.0f);
    EXPECT_EQ(lfo.next(square_inc, lfo_shape::square, 0.0f, 0.0f), 1.0f);
}

TEST(Lfo, IncrementSaturates) {
    EXPECT_EQ(lfo_increment(0.0f, 48000.0f), 0u);
    EXPECT_EQ(lfo_increment(-5.0f, 48000.0f), 0u);
    EXPECT_EQ(lfo_increment(k_nan, 48000.0f), 0u);
    // A rate equal to the sample rate would need 2^64 units per sample, one more than the type
    // holds, so the result stops at the maximum. A quarter of the sample rate fits exactly as
    // 2^62.
    EXPECT_EQ(lfo_increment(48000.0f, 48000.0f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(lfo_increment(5.0f, 0.0f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(lfo_increment(12000.0f, 48000.0f), std::uint64_t{1} << 62);
}

TEST(Lfo, RateFollowsSyncChoice) {
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 0, 120.0f), 5.0f);        // "Hz": the free rate
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 5, 120.0f), 2.0f);        // "1/4" at 120 BPM
    // "4/1" is 16 quarter notes, which last 8 s at 120 BPM, hence 0.125 Hz.
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 1, 120.0f), 0.125f);      // "4/1"
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 5, 0.0f), 1.0f / 60.0f);  // tempo 0 acts as 1 BPM
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 5, k_nan), 2.0f);         // no tempo: 120 BPM
    // Choice 13 gives the free rate again, as choice 0 does.
    EXPECT_FLOAT_EQ(lfo_rate_hz(5.0f, 13, 120.0f), 5.0f);
}
