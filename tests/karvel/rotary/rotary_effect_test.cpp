#include "karvel/src/effects/rotary/rotary_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

FxSettings rotary_settings(std::uint8_t speed, std::uint8_t brake = 0) {
    FxSettings s = FxSettings::DEFAULTS;
    s.rotary_speed = speed;
    s.rotary_brake = brake;
    s.rotary_mix = 1.0f;
    return s;
}

void run(RotaryEffect& r, const FxSettings& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r.process({0.0f, 0.0f}, s);
}

TEST(RotaryEffect, RingLengthsPerSampleRate) {
    struct Case {
        float sr;
        std::size_t length;
        float internal;
    };
    const Case cases[] = {
        {44100.0f, 1024, 44100.0f},
        {48000.0f, 1024, 48000.0f},
        {96000.0f, 2048, 96000.0f},
        {192000.0f, 4096, 192000.0f},
        {8000.0f, 256, 8000.0f},
        {4000.0f, 256, 8000.0f},
        {std::numeric_limits<float>::quiet_NaN(), 256, 8000.0f},
    };
    for (const Case& c : cases) {
        const RotaryEffect r(c.sr);
        EXPECT_EQ(r.horn_ring.length(), c.length) << c.sr;
        EXPECT_EQ(r.drum_ring.length(), c.length) << c.sr;
        EXPECT_EQ(r.bass_ring.length(), c.length) << c.sr;
        EXPECT_EQ(r.rate, c.internal) << c.sr;
    }
}

TEST(RotaryEffect, DirectionTableRows) {
    const RotaryEffect r(48000.0f);
    auto coefficient = [](double fc) { return 1.0 - std::exp(-2.0 * std::numbers::pi * fc / 48000.0); };
    EXPECT_FLOAT_EQ(r.tables.gain[0], 1.0f);
    EXPECT_NEAR(r.tables.coefficient[0], coefficient(16000.0), 1e-6);
    EXPECT_NEAR(r.tables.gain[32], 0.63096f, 1e-5f);
    EXPECT_NEAR(r.tables.coefficient[32], coefficient(6964.4), 1e-5);
    EXPECT_NEAR(r.tables.gain[64], 0.39811f, 1e-5f);
    EXPECT_NEAR(r.tables.coefficient[64], coefficient(3031.4329), 1e-6);
    // Cut-offs above 0.45 of the rate are limited there.
    const RotaryEffect low(8000.0f);
    EXPECT_NEAR(low.tables.coefficient[0], 1.0 - std::exp(-2.0 * std::numbers::pi * 0.45), 1e-6);
    // Lookups interpolate between rows and clamp the facing cosine.
    EXPECT_FLOAT_EQ(r.tables.lookup(1.0f).gain, 1.0f);
    EXPECT_FLOAT_EQ(r.tables.lookup(-1.0f).gain, r.tables.gain[64]);
    EXPECT_FLOAT_EQ(r.tables.lookup(-7.0f).gain, r.tables.gain[64]);
    EXPECT_FLOAT_EQ(r.tables.lookup(0.0f).gain, r.tables.gain[32]);
    EXPECT_TRUE(std::isfinite(r.tables.lookup(std::numeric_limits<float>::quiet_NaN()).gain));
}

// After the ramp time a rotor has covered 95 % of the way to its target.
TEST(RotaryEffect, RotorSpeedsApproachTheirTargetsWithTheRampTimes) {
    const float sr = 48000.0f;
    struct Case {
        const char* what;
        std::uint8_t from;
        std::uint8_t to;
        std::uint8_t brake;
        bool horn;
        double seconds;
        double start;
        double target;
    };
    const Case cases[] = {
        {"horn slow to fast", 1, 2, 0, true, 1.8, 0.7333333333333333, 6.7},
        {"horn fast to slow", 2, 1, 0, true, 2.4, 6.7, 0.7333333333333333},
        {"horn brake", 2, 2, 1, true, 0.6, 6.7, 0.0},
        {"drum slow to fast", 1, 2, 0, false, 7.0, -0.7, -6.2},
        {"drum fast to slow", 2, 1, 0, false, 5.5, -6.2, -0.7},
        {"drum brake", 2, 2, 1, false, 1.375, -6.2, 0.0},
    };
    for (const Case& c : cases) {
        RotaryEffect r(sr);
        RotorMotion& rotor = c.horn ? r.horn : r.drum;
        rotor.speed = c.start;  // settled at the starting speed
        const auto n = static_cast<std::size_t>(c.seconds * sr);
        run(r, rotary_settings(c.to, c.brake), n);
        EXPECT_NEAR((rotor.speed - c.target) / (c.start - c.target), 0.05, 1e-4) << c.what;
    }
}

TEST(RotaryEffect, RotorsStopExactlyBelowOneHundredthHertz) {
    const float sr = 48000.0f;
    for (std::uint8_t brake : {0, 1}) {
        RotaryEffect r(sr);
        r.horn.speed = 6.7;
        const double c = brake ? r.horn.brake : r.horn.deceleration;
        // Samples until the exponential ramp falls below 0.01 Hz.
        const auto expected = static_cast<std::size_t>(std::ceil(std::log(0.01 / 6.7) / std::log(1.0 - c)));
        std::size_t stopped = 0;
        for (std::size_t i = 1; i < 20 * 48000; ++i) {
            r.process({0.0f, 0.0f}, rotary_settings(brake ? 2 : 0, brake));
            if (r.horn.speed == 0.0) {
                stopped = i;
                break;
            }
        }
        EXPECT_NEAR(static_cast<double>(stopped), static_cast<double>(expected), 1.0) << int(brake);
        const double phase = r.horn.phase;
        run(r, rotary_settings(0, brake), 100);
        EXPECT_EQ(r.horn.phase, phase);
    }
}

TEST(RotaryEffect, PhasesTurnAtTheRotorSpeedAndSurviveReset) {
    RotaryEffect r(48000.0f);
    r.horn.speed = 6.7;
    r.drum.speed = -6.2;
    run(r, rotary_settings(2), 4800);  // settled at Fast: 0.67 and -0.62 turns in 0.1 s
    EXPECT_NEAR(r.horn_phase(), 0.67, 1e-6);
    EXPECT_NEAR(r.drum_phase(), 1.0 - 0.62, 1e-6);
    const double horn = r.horn_phase();
    r.reset();
    EXPECT_EQ(r.horn_phase(), horn);
    EXPECT_EQ(r.horn.speed, 6.7);
    run(r, rotary_settings(2), 1);
    EXPECT_NE(r.horn_phase(), horn);
    // Preparing builds the effect anew: the rotors start at rest.
    r.prepare(48000.0f);
    EXPECT_EQ(r.horn_phase(), 0.0);
    EXPECT_EQ(r.horn.speed, 0.0);
    // A speed byte past the table acts as Fast.
    RotaryEffect wild(48000.0f);
    run(wild, rotary_settings(200), 10);
    RotaryEffect fast(48000.0f);
    run(fast, rotary_settings(2), 10);
    EXPECT_EQ(wild.horn.speed, fast.horn.speed);
}

TEST(RotaryEffect, MicrophoneGeometry) {
    RotaryEffect r(48000.0f);
    FxSettings s = rotary_settings(2);
    r.horn.speed = 6.7;
    r.drum.speed = -6.2;
    // Spread 0: both microphones at one point, identical channels.
    s.rotary_spread = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i));
        const StereoSample y = r.process({x, x}, s);
        ASSERT_EQ(y.left, y.right) << i;
    }
    s.rotary_spread = 180.0f;
    float difference = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i));
        const StereoSample y = r.process({x, x}, s);
        difference += std::fabs(y.left - y.right);
    }
    EXPECT_GT(difference, 1.0f);
}

TEST(RotaryEffect, InverseDistanceLevelRelativeToTheMicrophoneDistance) {
    // A steady signal, the rotor facing the left microphone at the minimum distance: the
    // source is 0.25 m from it, so the level is 0.4 / 0.25 = 1.6.
    RotaryDirectionTables tables;
    tables.build(48000.0);
    DelayLine ring(1024);
    for (int i = 0; i < 1024; ++i) ring.write(0.5f);
    RotorStates states{};
    const MicPair mics{{0.4f, 0.0f}, {0.4f, 0.0f}};
    StereoSample out{};
    for (int i = 0; i < 200; ++i) out = rotary_rotor({&ring, 0.0, 0.15f, 0.0f, true}, 48000.0f, tables, states, mics, 0.4f);
    EXPECT_NEAR(out.left, 1.6f * 0.5f, 1e-5f);
    EXPECT_EQ(out.left, out.right);
}

TEST(RotaryEffect, LinearReadsStayInsideTheRing) {
    DelayLine ring(16);
    for (int i = 0; i < 16; ++i) ring.write(static_cast<float>(i + 1));  // s(k) = 16 - k
    EXPECT_FLOAT_EQ(read_linear(ring, 0.0f), 16.0f);
    EXPECT_FLOAT_EQ(read_linear(ring, 2.5f), 13.5f);
    // At the far end the oldest sample pair is used, never the newest sample again.
    EXPECT_FLOAT_EQ(read_linear(ring, 15.0f), 2.0f);
    EXPECT_FLOAT_EQ(read_linear(ring, 1.0e9f), 2.0f);
    EXPECT_FLOAT_EQ(read_linear(ring, -3.0f), 16.0f);
    EXPECT_FLOAT_EQ(read_linear(ring, std::numeric_limits<float>::quiet_NaN()), 16.0f);
}

TEST(RotaryEffect, MixBlendsTheUnsanitisedDry) {
    RotaryEffect r(48000.0f);
    FxSettings s = rotary_settings(1);
    s.rotary_mix = 0.0f;
    const StereoSample y = r.process({0.25f, -0.5f}, s);
    EXPECT_EQ(y.left, 0.25f);
    EXPECT_EQ(y.right, -0.5f);
    s.rotary_mix = std::numeric_limits<float>::quiet_NaN();  // lower end: dry
    EXPECT_EQ(r.process({0.125f, 0.0f}, s).left, 0.125f);
}

TEST(RotaryEffect, ExtremesStayFiniteAndResetIsDeterministic) {
    tarnel_test::HarnessOptions opt;
    opt.base = rotary_settings(2);
    RotaryEffect a;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    // A burst near the float limit comes out once more, late by the microphone distance:
    // recovery is due once the rings have moved past it.
    opt.recovery_samples = 1100;
    RotaryEffect b;
    tarnel_test::expect_recovers_from_hostile_input(b, opt);
    RotaryEffect c;
    RotaryEffect d;
    // The rotors keep turning through a reset.
    tarnel_test::expect_reset_deterministic(c, d, opt, [](RotaryEffect& from, RotaryEffect& to) {
        to.horn = from.horn;
        to.drum = from.drum;
    });
}

TEST(RotaryEffect, ProcessingDoesNotAllocate) {
    RotaryEffect r;
    r.prepare(96000.0f, 512);
    FxSettings s = rotary_settings(2);
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 20000; ++i) {
        s.rotary_speed = static_cast<std::uint8_t>((i / 5000) % 3);
        s.rotary_dist = 0.4f + 0.001f * static_cast<float>(i % 1000);
        r.process({0.1f, -0.1f}, s);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Blocks of any length give every sample exactly as one at a time: the crossover stages run
// as a pipeline across each block, so its first and last samples are where it could slip.
TEST(RotaryEffect, UnevenBlocksMatchSampleBySample) {
    constexpr std::size_t k_sizes[] = {1, 2, 3, 64, 5, 100, 17, 4};
    RotaryEffect blocks(48000.0f);
    RotaryEffect samples(48000.0f);
    FxSettings s = rotary_settings(2);
    s.rotary_mix = 0.7f;
    std::size_t at = 0;
    const auto input = [](std::size_t i) {
        return StereoSample{std::sin(0.07f * float(i)) + 0.3f * std::sin(0.9f * float(i)), std::cos(0.021f * float(i))};
    };
    for (int round = 0; round < 4; ++round) {
        for (const std::size_t n : k_sizes) {
            std::vector<float> l(n), r(n);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = input(at + i).left;
                r[i] = input(at + i).right;
            }
            blocks.process_block(l.data(), r.data(), n, &s, 0);
            for (std::size_t i = 0; i < n; ++i, ++at) {
                const StereoSample y = samples.process(input(at), s);
                ASSERT_EQ(l[i], y.left) << at;
                ASSERT_EQ(r[i], y.right) << at;
            }
        }
    }
}

// The effect steps its rotors exactly as RotorMotion::advance does, through speed changes,
// the brake and a stop, whatever the block length.
TEST(RotaryEffect, RotorsStepAsTheirMotionDoes) {
    const float sr = 44100.0f;
    RotaryEffect r(sr);
    RotorMotion horn = r.horn;
    RotorMotion drum = r.drum;
    const double horn_speeds[] = {0.0, 0.7333333333333333, 6.7};
    const double drum_speeds[] = {0.0, -0.7, -6.2};
    struct Step {
        std::uint8_t speed;
        std::uint8_t brake;
        std::size_t samples;
        std::size_t block;
    };
    const Step steps[] = {{2, 0, 30000, 64}, {1, 0, 20000, 13}, {2, 1, 80000, 1}, {0, 0, 9000, 100}, {2, 0, 5000, 7}};
    for (const Step& st : steps) {
        const FxSettings s = rotary_settings(st.speed, st.brake);
        std::vector<float> l(st.block), rr(st.block);
        for (std::size_t done = 0; done < st.samples; done += st.block) {
            r.process_block(l.data(), rr.data(), st.block, &s, 0);
            for (std::size_t i = 0; i < st.block; ++i) {
                horn.advance(horn_speeds[st.speed], st.brake != 0, sr);
                drum.advance(drum_speeds[st.speed], st.brake != 0, sr);
            }
            ASSERT_EQ(r.horn.speed, horn.speed) << done;
            ASSERT_EQ(r.horn.phase, horn.phase) << done;
            ASSERT_EQ(r.drum.speed, drum.speed) << done;
            ASSERT_EQ(r.drum.phase, drum.phase) << done;
        }
    }
}

}  // namespace
}  // namespace karvel::effects
