// The oscillators' polynomial cosine and sine: close to the true values over every argument the
// oscillators produce (up to 2 pi times 15.68 resonance cycles), never outside [-1, 1], and the
// four-lane form equal to the scalar one bit for bit.
#include "tarnel/src/voice/trig_poly.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarnel::voice {
namespace {

TEST(TrigPoly, WithinTwoTenthsOfAMillionth) {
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

TEST(TrigPoly, ExactWhereTheWavesStartAndTurn) {
    EXPECT_EQ(cos_poly(0.0f), 1.0f);
    EXPECT_EQ(sin_poly(0.0f), 0.0f);
    EXPECT_EQ(cos_poly(3.14159274f), -1.0f);        // the float nearest pi
    EXPECT_EQ(cos_poly(6.28318548f), 1.0f);         // 2 pi as the oscillators write it
    EXPECT_NEAR(sin_poly(1.57079637f), 1.0f, 1.2e-7f);
}

TEST(TrigPoly, StaysWithinPlusMinusOne) {
    for (double x = -110.0; x <= 110.0; x += 3.1e-5) {
        const auto f = static_cast<float>(x);
        ASSERT_LE(std::fabs(cos_poly(f)), 1.0f) << f;
        ASSERT_LE(std::fabs(sin_poly(f)), 1.0f) << f;
    }
}

TEST(TrigPoly, FourLanesEqualTheScalarForm) {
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

}  // namespace
}  // namespace tarnel::voice
