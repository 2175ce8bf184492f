/*
 * Checks how a time in milliseconds and a sample rate become a whole number of steps, and how a
 * smoother then walks to its target. Apart from the step counts, the tests call set_target() and
 * pull values with next(), one per sample. The final step must equal the target exactly, and later
 * calls hold it. reset() places the current value without a ramp, so it goes before set_target()
 * when a ramp must start somewhere other than zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "karvel/src/params/model/param_smoother.h"

namespace karvel::params {
namespace {

TEST(SmoothingKind, StepCounts) {
    EXPECT_EQ(SmoothingKind::none().steps(48000.0f), 1u);
    EXPECT_EQ(SmoothingKind::linear(20.0f).steps(48000.0f), 960u);
    EXPECT_EQ(SmoothingKind::linear(20.0f).steps(44100.0f), 882u);
    // 20 ms at 20 Hz is 0.4 of a step, which rounds to 0 and means an immediate jump.
    EXPECT_EQ(SmoothingKind::linear(20.0f).steps(20.0f), 0u);
    EXPECT_EQ(SmoothingKind::linear(20.0f).steps(-48000.0f), 0u);
    EXPECT_EQ(SmoothingKind::linear(20.0f).steps(NAN), 0u);
    // The product is about 1e15 steps, so the count must saturate, not wrap.
    EXPECT_EQ(SmoothingKind::linear(1e9f).steps(1e9f), UINT32_MAX);
    auto factor = std::make_shared<std::atomic<float>>(2.0f);
    EXPECT_EQ(SmoothingKind::oversampling_scaled(factor, SmoothingKind::linear(20.0f)).steps(48000.0f), 1920u);
}

TEST(ParamSmoother, Linear20msAt44k1LandsExactlyAfter882Steps) {
    ParamSmoother<float> s(SmoothingKind::linear(20.0f));
    s.set_target(44100.0f, 1.0f);
    float v = 0.0f;
    for (int i = 1; i < 882; ++i) {
        v = s.next();
        ASSERT_NEAR(v, static_cast<float>(i) / 882.0f, 1e-5f) << i;
        ASSERT_LT(v, 1.0f);
    }
    EXPECT_EQ(s.next(), 1.0f);
    EXPECT_EQ(s.next(), 1.0f);
    EXPECT_FALSE(s.is_smoothing());
}

TEST(ParamSmoother, LogarithmicRisesByAConstantFactorAndLandsOnTarget) {
    ParamSmoother<float> s(SmoothingKind::logarithmic(50.0f));
    s.reset(0.001f);
    s.set_target(48000.0f, 1.0f);  // 2400 steps
    float prev = 0.001f;
    // The ratio is the 2400th root of 1 / 0.001, about 1.0029 per step.
    const float first_ratio = s.next() / prev;
    prev *= first_ratio;
    for (int i = 2; i < 2400; ++i) {
        const float v = s.next();
        ASSERT_NEAR(v / prev, first_ratio, 1e-5f) << i;
        prev = v;
    }
    EXPECT_EQ(s.next(), 1.0f);
}

TEST(ParamSmoother, LogarithmicFromZeroJumpsInsteadOfProducingNan) {
    ParamSmoother<float> s(SmoothingKind::logarithmic(50.0f));  // current starts at 0
    s.set_target(48000.0f, 1.0f);
    EXPECT_EQ(s.next(), 1.0f);
    EXPECT_EQ(s.next(), 1.0f);
    s.reset(-0.5f);
    // The ratio would be -1, which has no real root to multiply by.
    s.set_target(48000.0f, 0.5f);  // sign change: no ramp either
    EXPECT_EQ(s.next(), 0.5f);
}

TEST(ParamSmoother, ZeroStepsJumpsAndResetHolds) {
    ParamSmoother<float> s(SmoothingKind::linear(20.0f));
    s.set_target(20.0f, 0.75f);  // rounds to 0 steps
    EXPECT_EQ(s.next(), 0.75f);
    s.reset(0.2f);
    EXPECT_EQ(s.next(), 0.2f);

    ParamSmoother<float> none;
    none.set_target(48000.0f, 3.0f);
    EXPECT_EQ(none.next(), 3.0f);
}

TEST(ParamSmoother, ExponentialApproachesAndLands) {
    ParamSmoother<float> s(SmoothingKind::exponential(10.0f));
    s.set_target(1000.0f, 1.0f);  // 10 steps
    float prev = 0.0f;
    for (int i = 0; i < 9; ++i) {
        const float v = s.next();
        EXPECT_GT(v, prev);
        EXPECT_LT(v, 1.0f);
        prev = v;
    }
    EXPECT_EQ(s.next(), 1.0f);
}

TEST(ParamSmoother, IntSmootherRounds) {
    ParamSmoother<std::int32_t> s(SmoothingKind::linear(1.0f));
    s.reset(0);
    // The ramp keeps the fraction and rounds just the output: 2.5, 5, 7.5, 10. Feeding the rounded
    // 3 back in would give 5.5 next.
    s.set_target(4000.0f, 10);  // 4 steps of 2.5
    EXPECT_EQ(s.next(), 3);     // 2.5 rounds away from zero
    EXPECT_EQ(s.next(), 5);
    EXPECT_EQ(s.next(), 8);  // 7.5
    EXPECT_EQ(s.next(), 10);
    EXPECT_EQ(s.next(), 10);
}

}  // namespace
}  // namespace karvel::params
