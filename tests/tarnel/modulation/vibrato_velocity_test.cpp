/*
 * Pins down the numbers behind vibrato and velocity response. Settings from 0 to 99 pass through
 * three curves to become hertz, semitones and seconds, and vibrato_settings bundles them for one
 * voice. vibrato_next then advances a phase and a time that the caller owns, and vibrato_factor
 * turns its wave value and the depth into a frequency ratio. Table values are compared exactly,
 * while interpolated ones get a small tolerance. Inputs that are out of range, infinite or NaN
 * must still give usable results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarnel/src/modulation/velocity_curve.h"
#include "tarnel/src/modulation/vibrato.h"
#include "tarnel/src/modulation/vibrato_curves.h"
#include "tests/support/non_finite.h"

using namespace tarnel::modulation;

namespace {
using tarnel_test::k_inf;
using tarnel_test::k_nan;
}  // namespace

// A sample of the documented breakpoint tables of the three vibrato curves (depth in
// semitones, rate in Hz, delay in seconds), written from the tables, not from the code.
TEST(VibratoCurves, BreakpointsAreExact) {
    struct Case {
        float (*curve)(float);
        float x;
        float y;
    };
    const Case cases[] = {
        {vibrato_depth_curve, 0, 0.0f},    {vibrato_depth_curve, 2, 0.034f},   {vibrato_depth_curve, 48, 0.973f},
        {vibrato_depth_curve, 80, 4.006f}, {vibrato_depth_curve, 81, 4.205f},  {vibrato_depth_curve, 95, 7.33f},
        {vibrato_depth_curve, 98, 8.895f}, {vibrato_depth_curve, 99, 10.702f}, {vibrato_rate_curve, 0, 0.073f},
        {vibrato_rate_curve, 22, 1.798f},  {vibrato_rate_curve, 24, 1.49f},    {vibrato_rate_curve, 54, 5.544f},
        {vibrato_rate_curve, 84, 20.341f}, {vibrato_rate_curve, 96, 30.506f},  {vibrato_rate_curve, 99, 30.507f},
        {vibrato_delay_curve, 0, 0.0f},    {vibrato_delay_curve, 4, 0.02f},    {vibrato_delay_curve, 52, 0.685f},
        {vibrato_delay_curve, 96, 4.454f}, {vibrato_delay_curve, 99, 4.97f},
    };
    // The exact compare means a breakpoint returns its table value with no rounding left over from
    // interpolation.
    for (const auto& c : cases) EXPECT_EQ(c.curve(c.x), c.y) << c.x;
}

TEST(VibratoCurves, InterpolatesAndClamps) {
    struct Case {
        float (*curve)(float);
        float x;
        float y;
    };
    const Case cases[] = {
        {vibrato_depth_curve, 1, 0.017f},  // midway 0..2
        {vibrato_depth_curve, 80.5f, (4.006f + 4.205f) / 2},
        {vibrato_depth_curve, 98.25f, 8.895f + 0.25f * (10.702f - 8.895f)},
        {vibrato_rate_curve, 23, (1.798f + 1.49f) / 2},  // falls between 22 and 24
        {vibrato_rate_curve, 98.5f, 30.507f},
        {vibrato_delay_curve, 2, 0.01f},
        {vibrato_delay_curve, 97.5f, (4.454f + 4.97f) / 2},
        {vibrato_depth_curve, -5, 0.0f},
        {vibrato_depth_curve, 150, 10.702f},
        {vibrato_rate_curve, -k_inf, 0.073f},
        {vibrato_rate_curve, k_inf, 30.507f},
        // NaN (an unchecked modulation sum) reads as setting 0.
        {vibrato_depth_curve, k_nan, 0.0f},
        {vibrato_rate_curve, k_nan, 0.073f},
        {vibrato_delay_curve, k_nan, 0.0f},
    };
    // Setting 98.5 needs this tight tolerance: a straight line from 30.506 at 96 to 30.507 at 99
    // would give about 30.50683 and fail, so the rate must already be flat there.
    for (const auto& c : cases) EXPECT_NEAR(c.curve(c.x), c.y, 1e-5f) << c.x;
    // Setting 22 runs faster than setting 24.
    EXPECT_GT(vibrato_rate_curve(22), vibrato_rate_curve(24));
}

TEST(VibratoCurves, ContinuousBetweenSegments) {
    // Approaching every breakpoint from below and above lands on it: no segment is skipped.
    for (float (*curve)(float) : {vibrato_depth_curve, vibrato_rate_curve, vibrato_delay_curve}) {
        // The ends 0 and 99 are left out because one of their neighbours lies outside the range,
        // where clamping takes over.
        for (int i = 1; i < 99; ++i) {
            const float x = static_cast<float>(i);
            // One float step near 99 is about 7.6e-6, and depth climbs 1.807 semitones from 98 to
            // 99, so the curve may move about 1.4e-5 there. A skipped segment would jump far past
            // the 1e-4 allowed.
            EXPECT_NEAR(curve(std::nextafter(x, 0.0f)), curve(x), 1e-4f) << i;
            EXPECT_NEAR(curve(std::nextafter(x, 99.0f)), curve(x), 1e-4f) << i;
        }
    }
}

TEST(Vibrato, Settings) {
    const VibratoSettings s = vibrato_settings(54, 99, 99, 0.0f, vibrato_wave::triangle);
    EXPECT_EQ(s.rate_hz, 5.544f);
    EXPECT_EQ(s.depth_semitones, 10.702f);
    EXPECT_EQ(s.delay_s, 4.97f);
    // The square goes up by 1.124 times the depth.
    EXPECT_FLOAT_EQ(vibrato_settings(54, 99, 0, 0.0f, vibrato_wave::square).depth_semitones, 10.702f * 1.124f);
    // The rate sum adds 99 setting units per 1.0 and is clamped; a NaN sum reads as setting 0.
    EXPECT_EQ(vibrato_settings(54, 0, 0, -10.0f / 99.0f, 0).rate_hz, vibrato_rate_curve(44));
    // A sum of 5.0 asks for 54 + 5 * 99 = 549, which clamps to setting 99.
    EXPECT_EQ(vibrato_settings(54, 0, 0, 5.0f, 0).rate_hz, 30.507f);
    EXPECT_EQ(vibrato_settings(54, 0, 0, k_nan, 0).rate_hz, 0.073f);
}

TEST(Vibrato, DelayHoldsThePhaseAtZero) {
    // Delay setting 99 waits 4.97 s after a restart.
    const float sr = 1000.0f;
    // Both start at zero, which is the state after a restart, and vibrato_next updates them in
    // place.
    float phase = 0.0f, time = 0.0f;
    const float delay = vibrato_delay_curve(99);
    // Staying at -1 means the wave never started within 6000 samples, and the final check then
    // fails.
    int first = -1;
    for (int n = 1; n <= 6000 && first < 0; ++n) {
        // A rising saw reads -1 at phase 0, so zeros during the wait show that the output itself
        // is silent until the delay is over.
        if (vibrato_next(phase, time, 5.0f, delay, vibrato_wave::saw_up, sr) != 0.0f) first = n;
    }
    EXPECT_NEAR(first, 4970, 2);
}

TEST(Vibrato, WaveValues) {
    // Rate sr/8 moves the phase by 1/8 per sample.
    struct Case {
        std::uint8_t wave;
        // The first value belongs to phase 1/8, not 0, and the eighth to the wrap back to 0. For
        // saw_up, 2 * 1/8 - 1 = -0.75 comes first and -1 last.
        float values[8];
    };
    const Case cases[] = {
        {vibrato_wave::triangle, {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f}},
        {vibrato_wave::saw_down, {0.75f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.75f, 1.0f}},
        {vibrato_wave::saw_up, {-0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, -1.0f}},
        {vibrato_wave::square, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {7, {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f}},  // unknown waves play Triangle
    };
    for (const auto& c : cases) {
        // Each wave starts from its own zeroed state, or the phase of the previous case would
        // shift its values.
        float phase = 0.0f, time = 0.0f;
        for (float expected : c.values)
            EXPECT_FLOAT_EQ(vibrato_next(phase, time, 1000.0f, 0.0f, c.wave, 8000.0f), expected) << int(c.wave);
        // The eighth step reaches a full cycle and must wrap to 0 rather than stay at 1.
        EXPECT_GE(phase, 0.0f);
        EXPECT_LT(phase, 1.0f);
    }
}

TEST(Vibrato, SquareRaisesByTheScaledDepth) {
    const VibratoSettings s = vibrato_settings(54, 99, 0, 0.0f, vibrato_wave::square);
    // The ratio is 2^(depth * value / 12). The scaled depth is about 12.03 semitones, so the high
    // half of the square sits just over an octave up, at a ratio near 2.003.
    EXPECT_FLOAT_EQ(vibrato_factor(s.depth_semitones, 1.0f), std::exp2(10.702f * 1.124f / 12.0f));
    // The low half of the square is 0, not -1, so the pitch returns exactly to the played note and
    // never dips below it.
    EXPECT_EQ(vibrato_factor(s.depth_semitones, 0.0f), 1.0f);
    EXPECT_EQ(vibrato_factor(0.0f, -1.0f), 1.0f);
}

TEST(Vibrato, UnusableSampleRatesStayFinite) {
    for (float sr : {0.0f, -1.0f, k_nan, k_inf}) {
        float phase = 0.0f, time = 0.0f;
        // The phase feeds the next call, so one bad step would persist; ten calls show that it
        // does not build up.
        for (int i = 0; i < 10; ++i) {
            const float v = vibrato_next(phase, time, 5.0f, 0.0f, vibrato_wave::triangle, sr);
            ASSERT_TRUE(std::isfinite(v));
            // A NaN phase fails both comparisons, so this also rules out NaN.
            ASSERT_TRUE(phase >= 0.0f && phase < 1.0f);
        }
    }
}

TEST(VelocityCurve, SensitivityAndCurve) {
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // With curve 0 the response is a straight line, and sensitivity sets how far it falls at
        // velocity 0: here to 0.5.
        EXPECT_FLOAT_EQ(velocity_curve(v, 0.5f, 0.0f), 0.5f + 0.5f * v);
        EXPECT_FLOAT_EQ(velocity_curve(v, 0.0f, 1.0f), 1.0f);
        // The exponents are 2^1.5 and 2^-1.5, so curve 1 and -1 bend by reciprocal powers. At
        // velocity 0.25 they give about 0.02 and 0.61.
        EXPECT_NEAR(velocity_curve(v, 1.0f, 1.0f), std::pow(v, 2.8284271f), 1e-6f);
        EXPECT_NEAR(velocity_curve(v, 1.0f, -1.0f), std::pow(v, 0.35355339f), 1e-6f);
    }
    EXPECT_FLOAT_EQ(velocity_curve(1.7f, 1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(velocity_curve(-0.3f, 1.0f, 0.0f), 0.0f);
    // NaN counts as velocity 0, which at half sensitivity gives 0.5 + 0.5 * 0 = 0.5.
    EXPECT_FLOAT_EQ(velocity_curve(k_nan, 0.5f, 0.0f), 0.5f);
}
