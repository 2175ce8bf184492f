#include "karvel/src/util/numeric.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(clamp_ignore_nan(nan_f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_ignore_nan(inf_f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_ignore_nan(-inf_f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_or(nan_f, 0.0f, 1.0f, 0.5f), 0.5f);
}

TEST(Numeric, SaturatingCastTable) {
    struct Case { float in; std::int32_t out; };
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
    for (char c : std::string_view("mod_amt_3")) h = h * 31u + static_cast<unsigned char>(c);
    EXPECT_EQ(param_id_hash("mod_amt_3"), h & 0x7fffffffu);
}
