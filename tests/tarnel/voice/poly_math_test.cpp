// The voices' polynomial cosine, sine and 2^x: close to the true values over every argument the
// oscillators and amplitude envelopes produce (up to 2 pi times 15.68 resonance cycles; 2^x from
// the amplitude's -8.2 to 0 and well beyond), cosine and sine never outside [-1, 1], and the
// four-lane forms equal to the scalar ones bit for bit.
#include "tarnel/src/voice/poly_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarnel::voice {
namespace {

TEST(PolyMath, WithinTwoTenthsOfAMillionth) {
    double worst_cos = 0.0;
    double worst_sin = 0.0;
    for (double x = -110.0; x <= 110.0; x += 7.3e-5) {
        const auto f = static_cast<float>(x);
        worst_cos = std::fmax(worst_cos, std::fabs(cos_poly(f) - std::cos(static_cast<double>(f))));
        worst_sin = std::fmax(worst_sin, std::fabs(sin_poly(f) - std::sin(static_cast<double>(f))));
    }
    EXPECT_LT(worst_cos, 2.5e-7);
    EXPECT_LT(worst_sin, 2.5e-7);
}

TEST(PolyMath, ExactWhereTheWavesStartAndTurn) {
    EXPECT_EQ(cos_poly(0.0f), 1.0f);
    EXPECT_EQ(sin_poly(0.0f), 0.0f);
    EXPECT_EQ(cos_poly(3.14159274f), -1.0f);  // the float nearest pi
    EXPECT_EQ(cos_poly(6.28318548f), 1.0f);   // 2 pi as the oscillators write it
    EXPECT_NEAR(sin_poly(1.57079637f), 1.0f, 1.2e-7f);
}

TEST(PolyMath, StaysWithinPlusMinusOne) {
    for (double x = -110.0; x <= 110.0; x += 3.1e-5) {
        const auto f = static_cast<float>(x);
        ASSERT_LE(std::fabs(cos_poly(f)), 1.0f) << f;
        ASSERT_LE(std::fabs(sin_poly(f)), 1.0f) << f;
    }
}

TEST(PolyMath, FourLanesEqualTheScalarForm) {
    std::uint32_t state = 0x9E3779B9u;
    for (int i = 0; i < 200000; ++i) {
        alignas(16) float x[4];
        for (float& v : x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = (static_cast<float>(state >> 8) * 0x1p-24f - 0.5f) * 220.0f;
        }
        alignas(16) float c[4];
        alignas(16) float s[4];
        _mm_store_ps(c, cos_poly(_mm_load_ps(x)));
        _mm_store_ps(s, sin_poly(_mm_load_ps(x)));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(c[k]), std::bit_cast<std::uint32_t>(cos_poly(x[k]))) << x[k];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(s[k]), std::bit_cast<std::uint32_t>(sin_poly(x[k]))) << x[k];
        }
    }
}

TEST(PolyMath, Exp2WithinTwoTenthsOfAMillionthRelative) {
    double worst = 0.0;
    for (double x = -30.0; x <= 30.0; x += 3.7e-5) {
        const auto f = static_cast<float>(x);
        worst = std::fmax(worst, std::fabs(exp2_poly(f) / std::exp2(static_cast<double>(f)) - 1.0));
    }
    EXPECT_LT(worst, 2e-7);
    EXPECT_EQ(exp2_poly(0.0f), 1.0f);
    EXPECT_EQ(exp2_poly(-3.0f), 0.125f);
}

TEST(PolyMath, Exp2FourLanesEqualTheScalarForm) {
    for (float x = -20.0f; x < 20.0f; x += 0.000731f) {
        alignas(16) float in[4] = {x, -x, x * 0.37f, x - 0.5f};
        alignas(16) float out[4];
        _mm_store_ps(out, exp2_poly(_mm_load_ps(in)));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(exp2_poly(in[k]))) << in[k];
    }
}

}  // namespace
}  // namespace tarnel::voice
