#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "karvel/src/effects/filter/filter.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

FxSettings wet_filter(std::uint8_t mode, float cutoff, float res = 0.2f) {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.filter_mode = mode;
    s.filter_cutoff = cutoff;
    s.filter_res = res;
    return s;
}

TEST(FilterEffect, MixZeroReturnsTheInputExactly) {
    Filter f;
    f.prepare(48000.0f, 64);
    FxSettings s = wet_filter(0, 300.0f);
    s.filter_mix = 0.0f;
    for (int i = 0; i < 500; ++i) {
        const StereoSample in{std::sin(0.1f * static_cast<float>(i)), static_cast<float>(i % 3) - 1.0f};
        EXPECT_EQ(f.process(in, s), in);
    }
}

TEST(FilterEffect, CutoffIsLimitedByTheChainRate) {
    Filter f;
    f.prepare(44100.0f, 64);
    f.process({1.0f, 1.0f}, wet_filter(0, 20000.0f));
    EXPECT_FLOAT_EQ(f.channel(0).cached_cutoff, 19845.0f);
    EXPECT_FLOAT_EQ(f.channel(1).cached_cutoff, 19845.0f);
}

TEST(FilterEffect, ModesAtTheCutoffAndMixBlend) {
    const float sr = 48000.0f;
    struct Case {
        std::uint8_t mode;
        float mix;
        float gain;  // amplitude of a 2 kHz sine with cutoff 2 kHz, resonance 0.2 (k = 1.6)
    };
    // Lowpass and highpass sit at 1/k with +-90 degrees; band-pass at 1/k in phase.
    const Case cases[] = {{0, 1.0f, 0.625f}, {1, 1.0f, 0.625f},  {2, 1.0f, 0.625f},
                          {3, 1.0f, 0.0f},   {2, 0.5f, 0.8125f}, {3, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        Filter f;
        f.prepare(sr, 64);
        FxSettings s = wet_filter(c.mode, 2000.0f);
        s.filter_mix = c.mix;
        float peak_l = 0.0f, peak_r = 0.0f;
        for (int i = 0; i < 24000; ++i) {
            const float x = std::sin(2.0f * std::numbers::pi_v<float> * 2000.0f * static_cast<float>(i) / sr);
            const StereoSample y = f.process({x, -x}, s);
            if (i > 12000) {
                peak_l = std::fmax(peak_l, std::fabs(y.left));
                peak_r = std::fmax(peak_r, std::fabs(y.right));
            }
        }
        EXPECT_NEAR(peak_l, c.gain, 0.01f) << int(c.mode) << " mix " << c.mix;
        EXPECT_NEAR(peak_r, c.gain, 0.01f) << int(c.mode) << " mix " << c.mix;
    }
}

TEST(FilterEffect, ResetClearsStatesAndKeepsTheCoefficient) {
    Filter f;
    f.prepare(48000.0f, 64);
    const FxSettings s = wet_filter(0, 800.0f);
    for (int i = 0; i < 100; ++i) f.process({1.0f, -1.0f}, s);
    EXPECT_NE(f.channel(0).s2, 0.0f);
    f.reset();
    EXPECT_EQ(f.channel(0).s1, 0.0f);
    EXPECT_EQ(f.channel(1).s2, 0.0f);
    EXPECT_FLOAT_EQ(f.channel(0).cached_cutoff, 800.0f);
}

TEST(FilterEffect, Harness) {
    tarnel_test::HarnessOptions opt;
    opt.base = wet_filter(0, 1000.0f, 0.9f);
    // The mix is applied as given: only a mix that is itself absurd may spoil the output.
    opt.skip_settings = [](const FxSettings& s) { return !(std::fabs(s.filter_mix) < 1.0e6f); };
    Filter a, b;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    tarnel_test::expect_reset_deterministic(a, b, opt);
}

}  // namespace
}  // namespace karvel::effects
