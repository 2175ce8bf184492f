/*
 * Tests the mappings between plain and normalized values, for float ranges, integer ranges and the
 * gain range built on them. Inputs beyond the bounds are clamped and NaN goes to the bottom, so a
 * mapping yields a value inside its range. Bad bounds stop the program when the range is
 * constructed, which lets the mappings rely on min <= max. The last test compares a faster
 * mapping, built from a parameter, with the parameter's own to_plain().
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "karvel/src/params/model/gain.h"
#include "karvel/src/params/model/int_value_range.h"
#include "karvel/src/params/model/plain_mapping.h"
#include "karvel/src/params/model/value_range.h"

namespace karvel::params {
namespace {

TEST(ValueRange, SkewedTimeRangeMapsAndClamps) {
    const auto r = ValueRange::skewed(0.005f, 5.0f, 0.25f);
    EXPECT_NEAR(r.to_normalized(0.1f), 0.37136f, 1e-5f);
    EXPECT_NEAR(r.to_plain(r.to_normalized(0.1f)), 0.1f, 1e-6f);
    EXPECT_EQ(r.to_normalized(0.005f), 0.0f);
    EXPECT_EQ(r.to_normalized(5.0f), 1.0f);
    EXPECT_EQ(r.to_normalized(-3.0f), 0.0f);
    EXPECT_EQ(r.to_normalized(1e9f), 1.0f);
    EXPECT_EQ(r.to_plain(-1.0f), 0.005f);
    EXPECT_EQ(r.to_plain(2.0f), 5.0f);
    EXPECT_EQ(r.to_plain(NAN), 0.005f);
    EXPECT_EQ(r.to_normalized(NAN), 0.0f);
}

TEST(ValueRange, LinearSymmetricAndReversed) {
    const auto lin = ValueRange::linear(-1.0f, 1.0f);
    EXPECT_FLOAT_EQ(lin.to_normalized(0.3f), 0.65f);
    EXPECT_FLOAT_EQ(lin.to_plain(0.25f), -0.5f);

    // The centre value 0 is pinned to normalized 0.5 although the two sides differ in length, 12
    // below and 24 above; each side is skewed separately.
    const auto sym = ValueRange::symmetric_skewed(-12.0f, 24.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(sym.to_normalized(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(sym.to_normalized(24.0f), 1.0f);
    EXPECT_FLOAT_EQ(sym.to_normalized(-12.0f), 0.0f);
    for (float x : {-11.0f, -3.0f, 1.0f, 20.0f}) EXPECT_NEAR(sym.to_plain(sym.to_normalized(x)), x, 1e-4f);

    const auto rev = ValueRange::reversed(ValueRange::linear(0.0f, 10.0f));
    // Reversal takes the inner position from 1: 1 - 2 / 10 = 0.8. min() and max() keep the inner
    // order.
    EXPECT_FLOAT_EQ(rev.to_normalized(2.0f), 0.8f);
    EXPECT_FLOAT_EQ(rev.to_plain(0.8f), 2.0f);
    EXPECT_EQ(rev.min(), 0.0f);
    EXPECT_EQ(rev.max(), 10.0f);
    // 9.7 / 0.5 = 19.4, which rounds to 19 steps, or 9.5.
    EXPECT_EQ(rev.snap(9.7f, 0.5f), 9.5f);
    EXPECT_EQ(rev.snap(12.0f, 5.0f), 10.0f);
}

TEST(ValueRange, EmptyRangeNeverDividesByZero) {
    // Equal bounds are allowed, but the span is 0, so the usual (x - min) / (max - min) would be 0
    // / 0.
    const auto r = ValueRange::linear(3.0f, 3.0f);
    EXPECT_EQ(r.to_normalized(3.0f), 0.0f);
    EXPECT_EQ(r.to_plain(0.7f), 3.0f);
    const auto i = IntValueRange::linear(0, 0);
    EXPECT_EQ(i.to_normalized(0), 0.0f);
    EXPECT_EQ(i.to_normalized(5), 0.0f);
    EXPECT_EQ(i.to_plain(1.0f), 0);
    EXPECT_EQ(i.step_count(), 0);
}

TEST(ValueRangeDeathTest, InvertedOrNanBoundsStop) {
    EXPECT_DEATH(ValueRange::linear(2.0f, 1.0f), "min > max, or either was NaN");
    EXPECT_DEATH(ValueRange::skewed(NAN, 1.0f, 0.5f), "min > max, or either was NaN");
    EXPECT_DEATH(IntValueRange::linear(5, 1), "min > max");
}

TEST(IntValueRange, RoundsHalfAwayFromZero) {
    const auto r = IntValueRange::linear(-60, 60);
    EXPECT_EQ(r.to_plain(0.5f), 0);
    EXPECT_EQ(r.to_plain(0.504f), 0);   // -60 + round(60.48)
    EXPECT_EQ(r.to_plain(0.5042f), 1);  // -60 + round(60.504)
    EXPECT_EQ(r.to_plain(NAN), -60);
    EXPECT_EQ(r.to_plain(7.0f), 60);
    // 64 lies past the top and is clamped to 60 before it is normalized.
    EXPECT_FLOAT_EQ(r.to_normalized(64), 1.0f);
    EXPECT_EQ(r.clamp(-100), -60);

    const auto four = IntValueRange::linear(0, 3);
    EXPECT_EQ(four.to_plain(0.5f), 2);  // round(1.5)

    const auto rev = IntValueRange::reversed(IntValueRange::linear(0, 10));
    EXPECT_FLOAT_EQ(rev.to_normalized(3), 0.7f);
    EXPECT_EQ(rev.to_plain(0.7f), 3);

    // The span here is 2^32 - 1, too wide for a 32-bit signed integer, so the arithmetic needs a
    // wider type to hit both ends exactly. The step count cannot hold that span and saturates.
    const auto wide = IntValueRange::linear(INT32_MIN, INT32_MAX);
    EXPECT_EQ(wide.to_plain(1.0f), INT32_MAX);
    EXPECT_EQ(wide.to_plain(0.0f), INT32_MIN);
    EXPECT_EQ(wide.step_count(), INT32_MAX);
}

TEST(GainRange, MidpointFallsOnTheDecibelMidpoint) {
    const auto r = gain_value_range(12.0f);
    EXPECT_FLOAT_EQ(r.max(), 3.9810717f);
    // The range runs from gain 0.001 (-60 dB) to 3.981 (+12 dB), with its decibel midpoint at -24
    // dB, gain 0.0631. The factor solves x ^ factor = 0.5 for the linear position x = 0.0621 /
    // 3.9801 = 0.0156, which gives ln 0.5 / ln 0.0156, about 0.1666.
    EXPECT_NEAR(r.factor(), 0.16660678f, 1e-6f);
    EXPECT_NEAR(r.to_normalized(1.0f), 0.79429f, 1e-5f);
    EXPECT_NEAR(r.to_plain(0.5f), db_to_gain(-24.0f), 1e-6f);
    EXPECT_EQ(db_to_gain(-100.0f), 0.0f);
    EXPECT_FLOAT_EQ(db_to_gain(-6.0f), 0.5011872f);
}

// The per-sample mapping against FloatParameter::to_plain over the whole normalized range (every
// 4099th float of 0..1, a uniform grid, and inputs past the ends): the skewed curves of exponent
// 2 and 4 within two float steps (products in place of powf), everything else to the bit.
TEST(PlainMapping, FollowsTheParameterOverTheWholeRange) {
    struct Case {
        const char* name;
        ValueRange range;
        int steps;  // most float steps allowed between the two
        // Zero means that the parameter gets no step size.
        float step_size = 0.0f;
    };
    // The exponent is 1 / factor: 0.25 gives 4 and 0.5 gives 2, which products can compute. The
    // "rate" factor gives about 2.83, so no such shortcut applies and the results must match
    // exactly.
    const Case cases[] = {
        {"frequency", ValueRange::skewed(20.0f, 20000.0f, 0.25f), 2},
        {"mid frequency", ValueRange::skewed(100.0f, 10000.0f, 0.25f), 2},
        {"drive", ValueRange::skewed(1.0f, 20.0f, 0.5f), 2},
        {"delay time", ValueRange::skewed(0.02f, 2.0f, 0.5f), 2},
        {"rate", ValueRange::skewed(0.05f, 10.0f, 0.35355339f), 0},
        {"level", ValueRange::linear(0.0f, 1.0f), 0},
        {"gain", ValueRange::linear(-18.0f, 18.0f), 0},
        {"empty", ValueRange::linear(3.0f, 3.0f), 0},
        {"symmetric", ValueRange::symmetric_skewed(-12.0f, 24.0f, 0.5f, 0.0f), 0},
        {"reversed", ValueRange::reversed(ValueRange::skewed(0.0f, 10.0f, 0.5f)), 0},
        {"stepped", ValueRange::skewed(0.0f, 100.0f, 0.5f), 0, 0.5f},
    };
    std::vector<float> inputs;
    // Bit patterns of positive floats sort like their values, so striding through them samples
    // each power of two equally, about 260,000 inputs in all. Most of these are tiny numbers,
    // which is why the uniform grid is added next.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 4099)
        inputs.push_back(std::bit_cast<float>(bits));
    for (int i = 0; i <= 10000; ++i) inputs.push_back(static_cast<float>(i) / 10000.0f);
    for (const float x : {1.0f, -0.5f, 1.5f, -0.0f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        inputs.push_back(x);
    for (const Case& c : cases) {
        const FloatParameter param = c.step_size > 0.0f
                                         ? FloatParameter(c.name, c.range.min(), c.range).with_step_size(c.step_size)
                                         : FloatParameter(c.name, c.range.min(), c.range);
        const PlainMapping mapping(param);
        for (const float n : inputs) {
            const float want = param.to_plain(n);
            const float got = mapping.to_plain(n);
            // For two floats of the same sign, the difference of their bit patterns is the number
            // of representable values between them, so one limit serves large and small results
            // alike.
            const int steps = std::abs(std::bit_cast<std::int32_t>(want) - std::bit_cast<std::int32_t>(got));
            ASSERT_LE(steps, c.steps) << c.name << " at " << n << ": " << want << " vs " << got;
        }
    }
}

}  // namespace
}  // namespace karvel::params
