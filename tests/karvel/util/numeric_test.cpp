/*
 * Pins down how the numeric helpers treat NaN, infinities, signed zeros, halves and values past
 * the integer range. The min, max and clamp rules run through one template for float and double,
 * compared pair by pair with the standard fmax and fmin, while casts, rounding and the parameter
 * hash are held to fixed results or a plain loop.
 */
#include "karvel/src/util/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace karvel::num;

namespace {
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();
}  // namespace

TEST(Numeric, MinMaxIgnoreNan) {
    EXPECT_EQ(max_ignore_nan(nan_f, 2.0f), 2.0f);
    EXPECT_EQ(max_ignore_nan(2.0f, nan_f), 2.0f);
    EXPECT_EQ(min_ignore_nan(nan_f, -1.0f), -1.0f);
    // A NaN value lands on the low bound; clamp_or differs in returning its fourth argument
    // instead, here 0.5.
    EXPECT_EQ(clamp_ignore_nan(nan_f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_ignore_nan(inf_f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_ignore_nan(-inf_f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_or(nan_f, 0.0f, 1.0f, 0.5f), 0.5f);
}

// The inline compare-selects must answer like fmax/fmin wherever those are defined, for
// both widths; only the choice between -0 and +0 is ours (the second operand).
template <typename T>
void expect_min_max_rules() {
    constexpr T nan = std::numeric_limits<T>::quiet_NaN();
    constexpr T inf = std::numeric_limits<T>::infinity();
    constexpr T big = std::numeric_limits<T>::max();
    constexpr T tiny = std::numeric_limits<T>::denorm_min();
    const T values[] = {nan, -inf, -big, T(-1), -tiny, T(0), tiny, T(0.5), T(1), big, inf};
    for (T a : values) {
        for (T b : values) {
            if (a == b && std::signbit(a) != std::signbit(b)) continue;
            const T mx = max_ignore_nan(a, b);
            const T mn = min_ignore_nan(a, b);
            // NaN never compares equal, even to itself, so a pair of NaNs is checked with isnan
            // and skips the EXPECT_EQ lines, which would fail on it.
            if (std::isnan(a) && std::isnan(b)) {
                EXPECT_TRUE(std::isnan(mx) && std::isnan(mn));
                continue;
            }
            EXPECT_EQ(mx, std::fmax(a, b)) << a << ", " << b;
            EXPECT_EQ(mn, std::fmin(a, b)) << a << ", " << b;
            EXPECT_EQ(clamp_ignore_nan(a, T(-1), T(1)), std::fmin(std::fmax(a, T(-1)), T(1))) << a;
        }
    }
    // EXPECT_EQ takes -0 and +0 as equal, so only the sign bit tells which operand came back.
    EXPECT_TRUE(std::signbit(max_ignore_nan(T(0), -T(0))));
    EXPECT_FALSE(std::signbit(max_ignore_nan(-T(0), T(0))));
    EXPECT_TRUE(std::signbit(min_ignore_nan(T(0), -T(0))));
    EXPECT_FALSE(std::signbit(min_ignore_nan(-T(0), T(0))));
    EXPECT_FALSE(std::signbit(clamp_ignore_nan(-T(0), T(0), T(1))));
    EXPECT_EQ(clamp_ignore_nan(nan, -inf, inf), -inf);
    EXPECT_EQ(clamp_ignore_nan(inf, T(0), inf), inf);
    // A NaN bound is ignored like a NaN operand.
    EXPECT_EQ(clamp_ignore_nan(T(5), nan, T(1)), T(1));
    EXPECT_EQ(clamp_ignore_nan(T(-5), T(0), nan), T(0));
    // Breaks the build unless both helpers work in constant expressions.
    static_assert(max_ignore_nan(T(1), T(2)) == T(2) && clamp_ignore_nan(T(3), T(0), T(1)) == T(1));
}

TEST(Numeric, MinMaxRulesForEveryPairOfEdgeValues) {
    expect_min_max_rules<float>();
    expect_min_max_rules<double>();
}

TEST(Numeric, SaturatingCastTable) {
    struct Case {
        float in;
        std::int32_t out;
    };
    // Floats just below 2^31 lie 128 apart, so 2147483520 is the largest that fits an int32 and
    // must come through exactly; the next one, 2147483648, is one past the maximum and saturates.
    // Fractions are cut toward zero: -3.9 gives -3, not -4.
    const Case cases[] = {
        {nan_f, 0},
        {inf_f, std::numeric_limits<std::int32_t>::max()},
        {-inf_f, std::numeric_limits<std::int32_t>::min()},
        {2147483520.0f, 2147483520},
        {2147483648.0f, std::numeric_limits<std::int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
        {-3.9f, -3},
        {3.9f, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::int32_t>(c.in), c.out) << c.in;
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-1.0f), 0);
}

TEST(Numeric, RoundsHalfAwayFromZero) {
    // Ties tell this rule from half-to-even rounding, which would give 2 and -2.
    EXPECT_EQ(round_saturating(2.5f), 3);
    EXPECT_EQ(round_saturating(-2.5f), -3);
    EXPECT_EQ(round_saturating(60.48f), 60);
    EXPECT_EQ(round_saturating(nan_f), 0);
    EXPECT_EQ(round_saturating(1e20f), std::numeric_limits<std::int32_t>::max());
}

TEST(Numeric, SignAndFinite) {
    EXPECT_EQ(sign_or_zero(0.0f), 0.0f);
    EXPECT_EQ(sign_or_zero(-0.0f), 0.0f);
    EXPECT_EQ(sign_or_zero(nan_f), 0.0f);
    EXPECT_EQ(sign_or_zero(-2.0f), -1.0f);
    EXPECT_EQ(finite_or(inf_f, 7.0f), 7.0f);
    EXPECT_EQ(add_saturating(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::max());
}

TEST(Numeric, ParamIdHash) {
    EXPECT_EQ(param_id_hash(""), 0u);
    EXPECT_EQ(param_id_hash("a"), 97u);
    // 31-hash with wrap-around, top bit cleared.
    std::uint32_t h = 0;
    // The cast keeps characters above 127 from being sign-extended where char is signed. The first
    // two, m (109) and o (111), give 109 * 31 + 111 = 3490.
    for (char c : std::string_view("mod_amt_3")) h = h * 31u + static_cast<unsigned char>(c);
    EXPECT_EQ(param_id_hash("mod_amt_3"), h & 0x7fffffffu);
}
