#include "tarnel/src/voice/phase_distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarnel::voice {
namespace {

// Precision check: the shapes transcribed branch by branch in double precision, to hold the
// single-precision code to 1e-5. The shape properties below are the independent checks.
double reference(int w, double a, double amount) {
    const double two_pi = 6.2831855;
    if (w >= 5) {
        const double q = std::clamp(amount, 0.058, 0.98) * 16.0;
        const double window = w == 5 ? 1.0 - a : (w == 6 ? 1.0 - std::fabs(2.0 * a - 1.0) : std::min(2.0 - 2.0 * a, 1.0));
        return (1.0 - std::cos(two_pi * q * a)) * window - 1.0;
    }
    const double d = std::clamp(amount, 0.0, 1.0);
    const double e = 0.5 - 0.49 * d;
    double x = 0.0;
    switch (w) {
        case 0: x = a < e ? 0.5 * a / e : 0.5 + 0.5 * (a - e) / (1.0 - e); break;
        case 1: x = a < e ? 0.5 * a / e : (a < 0.5 ? 0.5 : (a < e + 0.5 ? 0.5 + (a - 0.5) * 0.5 / e : 1.0)); break;
        case 2: {
            const double c = a - 0.5;
            x = c < -e ? 0.0 : (c < e ? 0.5 + c / (2.0 * e) : 1.0);
            break;
        }
        case 3: x = a < e ? a / e : (a - e) / (1.0 - e); break;
        case 4: {
            if (a < 0.5) {
                x = a;
                break;
            }
            const double k = 1.0 - 0.49 * d;
            const double b = 1.0 + 0.009999990463 * d * (1.0 - d);
            x = a < k ? 0.5 + (b - 0.5) * (a - 0.5) / (k - 0.5) : b + (1.0 - b) * (a - k) / (1.0 - k);
            break;
        }
    }
    return -std::cos(two_pi * x);
}

TEST(PhaseDistortion, MatchesShapesAtSampledPhases) {
    // Phases kept off the branch edges so float and double take the same branch.
    const float phases[] = {0.0f, 0.004f, 0.05f, 0.13f, 0.27f,  0.31f, 0.45f,  0.5f, 0.52f,
                            0.6f, 0.7f,   0.77f, 0.9f,  0.999f, 1.25f, -0.75f, 7.6f};
    const float amounts[] = {0.0f, 0.03f, 0.3f, 0.55f, 0.7f, 0.9f, 1.0f};
    for (int w = 0; w < 8; ++w) {
        for (float amount : amounts) {
            for (float phase : phases) {
                const double a = static_cast<double>(phase) - std::floor(static_cast<double>(phase));
                const double want = reference(w, a, static_cast<double>(amount));
                const float got = phase_distortion_transfer(static_cast<std::uint8_t>(w), phase, amount);
                EXPECT_NEAR(got, want, 1e-5) << "wave " << w << " amount " << amount << " phase " << phase;
            }
        }
    }
}

TEST(PhaseDistortion, AmountZeroIsPlainCosineExceptDoubleSine) {
    for (int i = 0; i < 200; ++i) {
        const float a = static_cast<float>(i) / 200.0f;
        const float cosine = -std::cos(6.2831855f * a);
        for (std::uint8_t w : {0, 1, 2, 4}) EXPECT_NEAR(phase_distortion_transfer(w, a, 0.0f), cosine, 1e-6f) << int(w);
        EXPECT_NEAR(phase_distortion_transfer(3, a, 0.0f), -std::cos(2.0f * 6.2831855f * a), 1e-5f);
    }
}

// Every wave starts its cycle at -1 and runs without a jump, across its branch edges and the
// wrap of the cycle: between neighbouring phases 1/N apart it moves at most its steepest slope
// (a cosine read along a bent phase at most 1/e times as steep as the plain one, e = 0.5 - 0.49
// amount; the resonant waves' own cycle count) over 1/N.
TEST(PhaseDistortion, StartsAtMinusOneAndIsContinuous) {
    constexpr int k_n = 20000;
    for (std::uint8_t w = 0; w < 8; ++w) {
        for (float amount : {0.0f, 0.2f, 0.5f, 0.8f, 0.95f, 1.0f}) {
            EXPECT_FLOAT_EQ(phase_distortion_transfer(w, 0.0f, amount), -1.0f) << int(w) << " " << amount;
            const double e = 0.5 - 0.49 * amount;
            const double q = std::clamp(static_cast<double>(amount), 0.058, 0.98) * 16.0;
            const double slope = w < 5 ? 2.0 * std::numbers::pi / e : 2.0 * std::numbers::pi * q + 2.0 * 2.0;
            float previous = phase_distortion_transfer(w, 0.0f, amount);
            float largest = 0.0f;
            for (int i = 1; i <= k_n; ++i) {
                const float y = phase_distortion_transfer(w, static_cast<float>(i % k_n) / k_n, amount);
                largest = std::fmax(largest, std::fabs(y - previous));
                previous = y;
            }
            EXPECT_LE(largest, slope / k_n + 1e-4) << int(w) << " " << amount;
        }
    }
}

// Square is odd over half a cycle (the second half mirrors the first upside down); Pulse is
// symmetric about the middle of its cycle.
TEST(PhaseDistortion, SquareAndPulseSymmetry) {
    for (float amount : {0.0f, 0.3f, 0.7f, 1.0f}) {
        for (int i = 0; i < 64; ++i) {
            const float a = (static_cast<float>(i) + 0.37f) / 128.0f;  // first half, off the edges
            EXPECT_NEAR(phase_distortion_transfer(1, a + 0.5f, amount), -phase_distortion_transfer(1, a, amount), 2e-5f)
                << amount << " " << a;
            EXPECT_NEAR(phase_distortion_transfer(2, 1.0f - a, amount), phase_distortion_transfer(2, a, amount), 2e-5f)
                << amount << " " << a;
        }
    }
}

TEST(PhaseDistortion, ResoClampsItsCycleCount) {
    // Below 0.058 and above 0.98 the resonance stops moving.
    for (float a : {0.1f, 0.33f, 0.8f}) {
        for (std::uint8_t w = 5; w < 8; ++w) {
            EXPECT_FLOAT_EQ(phase_distortion_transfer(w, a, 0.0f), phase_distortion_transfer(w, a, 0.058f));
            EXPECT_FLOAT_EQ(phase_distortion_transfer(w, a, 1.0f), phase_distortion_transfer(w, a, 0.98f));
            EXPECT_FLOAT_EQ(phase_distortion_transfer(w, a, 5.0f), phase_distortion_transfer(w, a, 0.98f));
        }
    }
    // Reso 1 at 15.68 cycles: the first peak sits half a resonance cycle in.
    const float half_cycle = 0.5f / 15.68f;
    EXPECT_NEAR(phase_distortion_transfer(5, half_cycle, 0.98f), 2.0f * (1.0f - half_cycle) - 1.0f, 1e-4f);
}

TEST(PhaseDistortion, SawPulseAtFullAmountIsFinite) {
    for (int i = 0; i <= 100000; ++i) {
        const float a = static_cast<float>(i) / 100000.0f;
        const float y = phase_distortion_transfer(4, a, 1.0f);
        ASSERT_TRUE(std::isfinite(y)) << a;
    }
    // Flat at the top once the pulse has risen.
    EXPECT_FLOAT_EQ(phase_distortion_transfer(4, 0.75f, 1.0f), -1.0f);
}

TEST(PhaseDistortion, AlwaysFiniteAndInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float amounts[] = {-1.0f, 0.0f, 0.001f, 0.5f, 0.999f, 1.0f, 2.0f, inf, -inf, nan};
    const float odd_phases[] = {inf, -inf, nan, -1e-9f, 1e9f, -0.0f, 0.99999994f};
    for (int w = 0; w < 256; ++w) {
        for (float amount : amounts) {
            for (int i = 0; i < 97; ++i) {
                const float y = phase_distortion_transfer(static_cast<std::uint8_t>(w), i / 97.0f, amount);
                ASSERT_TRUE(y >= -1.0f && y <= 1.0f) << w << " " << amount << " " << i;
            }
            for (float phase : odd_phases) {
                const float y = phase_distortion_transfer(static_cast<std::uint8_t>(w), phase, amount);
                ASSERT_TRUE(y >= -1.0f && y <= 1.0f) << w << " " << amount << " " << phase;
            }
        }
    }
}

TEST(PhaseDistortion, UnknownWaveIsSaw) {
    for (float a : {0.1f, 0.4f, 0.8f})
        EXPECT_EQ(phase_distortion_transfer(8, a, 0.7f), phase_distortion_transfer(0, a, 0.7f));
}

}  // namespace
}  // namespace tarnel::voice
