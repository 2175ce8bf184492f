// 2^x rounded to float: the library's exp2f over the pitch arguments the voices produce (every
// float of a wide sample of [-20, 20], where a single wrong table entry or coefficient shows),
// exact at whole numbers, the library's answer outside (-128, 128), and the four- and eight-lane
// forms equal to the scalar one bit for bit, also when a lane goes to the library.
#include "tarnel/src/voice/exp2_rounded.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tarnel/src/voice/exp2_rounded_wide.h"
#include "tarnel/src/voice/lane_isa.h"

namespace tarnel::voice {
namespace {

std::uint32_t float_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(Exp2Rounded, TheLibrarysFloatOverThePitchRange) {
    // Steps of 389 floats from -20 to 20: about 4.5 million arguments, every table entry many times.
    std::uint64_t checked = 0;
    for (float x = -20.0f; x < 20.0f; x = std::bit_cast<float>(std::bit_cast<std::int32_t>(x) + (x < 0.0f ? -389 : 389))) {
        if (x < 0.0f && x > -1e-30f) x = 1e-30f;
        ASSERT_EQ(float_bits(exp2_rounded(x)), float_bits(std::exp2(x))) << x;
        ++checked;
    }
    EXPECT_GT(checked, 4'000'000u);
    // Semitone ratios in 12ths, as the pitch envelope and matrix produce them.
    for (int n = -1200; n <= 1200; ++n) {
        const float x = static_cast<float>(n) * 0.01f / 12.0f;
        ASSERT_EQ(float_bits(exp2_rounded(x)), float_bits(std::exp2(x))) << x;
    }
}

TEST(Exp2Rounded, WholeNumbersExactAndFarArgumentsAsTheLibrary) {
    for (int n = -126; n <= 127; ++n) EXPECT_EQ(exp2_rounded(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;
    EXPECT_EQ(exp2_rounded(0.0f), 1.0f);
    EXPECT_EQ(exp2_rounded(-0.0f), 1.0f);
    for (float x : {128.0f, 200.0f, -150.0f, -1000.0f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(float_bits(exp2_rounded(x)), float_bits(std::exp2(x))) << x;
    EXPECT_TRUE(std::isnan(exp2_rounded(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Exp2Rounded, FourLanesEqualTheScalarForm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[][4] = {{0.0f, 1.0f / 12.0f, -7.0f / 12.0f, 8.25f},
                              {-0.3f, 0.0416666f, 3.999999f, -19.5f},
                              {1e-8f, -1e-8f, 127.9f, -127.9f},
                              {0.5f, 200.0f, nan, -300.0f}};
    for (const auto& c : cases) {
        alignas(16) float out[4];
        _mm_store_ps(out, exp2_rounded(_mm_loadu_ps(c)));
        for (int k = 0; k < 4; ++k) {
            if (std::isnan(c[k])) {
                EXPECT_TRUE(std::isnan(out[k]));
                continue;
            }
            EXPECT_EQ(float_bits(out[k]), float_bits(exp2_rounded(c[k]))) << c[k];
        }
    }
    for (float x = -12.0f; x < 12.0f; x += 0.0037f) {
        alignas(16) float out[4];
        _mm_store_ps(out, exp2_rounded(_mm_setr_ps(x, -x, x * 0.5f, x + 0.001f)));
        const float in[4] = {x, -x, x * 0.5f, x + 0.001f};
        for (int k = 0; k < 4; ++k) ASSERT_EQ(float_bits(out[k]), float_bits(exp2_rounded(in[k]))) << in[k];
    }
}

// The eight-lane form of eight arguments, in its own encoding.
__attribute__((target("avx2"))) void exp2_eight_lanes(const float* in, float* out) {
    _mm256_storeu_ps(out, exp2_rounded(_mm256_loadu_ps(in)));
}

TEST(Exp2Rounded, EightLanesEqualTheScalarForm) {
    if (!lane_isa_available(LaneIsa::avx2)) GTEST_SKIP() << "no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each table entry in each lane, whole numbers, both ends of the range, and lanes that go to
    // the library next to lanes that do not.
    const float cases[][8] = {{0.0f, 1.0f / 12.0f, -7.0f / 12.0f, 8.25f, -0.3f, 0.0416666f, 3.999999f, -19.5f},
                              {1e-8f, -1e-8f, 127.9f, -127.9f, 1.0f, -1.0f, 0.015625f, -0.015625f},
                              {0.5f, 200.0f, nan, -300.0f, 0.25f, 2.0f, -128.0f, 128.0f}};
    for (const auto& c : cases) {
        float out[8];
        exp2_eight_lanes(c, out);
        for (int k = 0; k < 8; ++k) {
            if (std::isnan(c[k])) {
                EXPECT_TRUE(std::isnan(out[k]));
                continue;
            }
            EXPECT_EQ(float_bits(out[k]), float_bits(exp2_rounded(c[k]))) << c[k] << ", lane " << k;
        }
    }
    for (float x = -12.0f; x < 12.0f; x += 0.0037f) {
        const float in[8] = {x, -x, x * 0.5f, x + 0.001f, x + 1.0f / 64.0f, x * 0.25f - 3.0f, -x * 0.125f, x / 12.0f};
        float out[8];
        exp2_eight_lanes(in, out);
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(float_bits(out[k]), float_bits(exp2_rounded(in[k]))) << in[k] << ", lane " << k;
    }
}

}  // namespace
}  // namespace tarnel::voice
