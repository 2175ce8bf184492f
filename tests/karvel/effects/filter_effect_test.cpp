/*
 * Checks the stereo filter effect as a wrapper around one Svf per channel: the blend in + (wet -
 * in) * mix, the cutoff limit, reset, and agreement between sample and block processing. Each of
 * these tests calls prepare with the rate first, then passes settings along with the audio, so a
 * mode, cutoff or mix can change at any sample. channel(0) and channel(1) expose the left and
 * right filter for looking at state and coefficients. The shared harness at the end adds extreme
 * settings, hostile input and repeatability after reset.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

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
        // The two channels carry different signals, so swapped or shared channels would show. The
        // comparison is exact because a mix of 0 must leave no rounding behind.
        const StereoSample in{std::sin(0.1f * static_cast<float>(i)), static_cast<float>(i % 3) - 1.0f};
        EXPECT_EQ(f.process(in, s), in);
    }
}

TEST(FilterEffect, CutoffIsLimitedByTheChainRate) {
    Filter f;
    f.prepare(44100.0f, 64);
    f.process({1.0f, 1.0f}, wet_filter(0, 20000.0f));
    // The setting asks for 20000 Hz, but 0.45 * 44100 = 19845 is the most the filter accepts.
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
    // The half mixes are listed for modes whose wet signal is in phase with the input or absent,
    // so amplitudes blend directly: 1 + (0.625 - 1) * 0.5 = 0.8125 for band-pass and 1 + (0 - 1) *
    // 0.5 = 0.5 for the notch. At 90 degrees the two parts would not add this way.
    for (const Case& c : cases) {
        Filter f;
        f.prepare(sr, 64);
        FxSettings s = wet_filter(c.mode, 2000.0f);
        s.filter_mix = c.mix;
        float peak_l = 0.0f, peak_r = 0.0f;
        for (int i = 0; i < 24000; ++i) {
            const float x = std::sin(2.0f * std::numbers::pi_v<float> * 2000.0f * static_cast<float>(i) / sr);
            const StereoSample y = f.process({x, -x}, s);
            // The first quarter second is left out so that the start-up transient does not count
            // as the peak.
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
    // The coefficient follows from settings and rate, not from the audio, so it stays valid when
    // the states are cleared.
    EXPECT_FLOAT_EQ(f.channel(0).cached_cutoff, 800.0f);
}

// A cutoff that moves every sample (as under modulation), with the resonance, mode and mix
// changing now and then and a NaN cutoff among them: blocks of records, and the effect one
// sample at a time, give bit for bit what one filter per channel prepared for a moving
// cutoff gives.
TEST(FilterEffect, MovingCutoffMatchesOneFilterPerChannel) {
    constexpr float sr = 48000.0f;
    constexpr std::size_t n = 3000;
    std::vector<FxSettings> records(n);
    std::vector<float> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i);
        left[i] = 0.6f * std::sin(0.05f * t) + 0.2f * std::sin(0.7f * t);
        right[i] = 0.5f * std::sin(0.031f * t);
        FxSettings& s = records[i];
        // The cutoff sweeps five octaves, from 300 to 9600 Hz. Resonance changes every 250 samples
        // and so also in the middle of a 100-sample block, as does the NaN cutoff at 1234.
        s = wet_filter(static_cast<std::uint8_t>(i / 400 % 4),
                       300.0f * std::exp2(5.0f * (0.5f + 0.5f * std::sin(0.004f * t))), i / 250 % 2 ? 0.8f : 0.3f);
        s.filter_mix = i / 700 % 2 ? 1.0f : 0.6f;
        if (i == 1234) s.filter_cutoff = std::numeric_limits<float>::quiet_NaN();
    }
    Svf ref_l, ref_r;
    Filter single, blocks;
    single.prepare(sr, 64);
    blocks.prepare(sr, 64);
    // process_block writes its result over its input, so it gets copies and the originals stay
    // available for the reference.
    std::vector<float> l = left, r = right;
    for (std::size_t at = 0; at < n; at += 100)
        blocks.process_block(l.data() + at, r.data() + at, 100, records.data() + at, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const FxSettings& s = records[i];
        ref_l.mode = ref_r.mode = s.filter_mode;
        // The mode is set and the coefficients are prepared before the step, so each sample is
        // filtered with its own record.
        const float wl = ref_l.step(left[i], ref_l.prepare_modulated(s.filter_cutoff, s.filter_res, sr));
        const float wr = ref_r.step(right[i], ref_r.prepare_modulated(s.filter_cutoff, s.filter_res, sr));
        // This has to be the same arithmetic as in the effect: an equivalent form such as in * (1
        // - mix) + wet * mix can round differently and fail the bit comparison.
        const StereoSample want{left[i] + (wl - left[i]) * s.filter_mix, right[i] + (wr - right[i]) * s.filter_mix};
        const StereoSample one = single.process({left[i], right[i]}, s);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(one.left), std::bit_cast<std::uint32_t>(want.left)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(one.right), std::bit_cast<std::uint32_t>(want.right)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(want.left)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(want.right)) << i;
    }
    // The block path must also leave its final coefficients in the channel, or a later call would
    // start from old ones.
    EXPECT_EQ(blocks.channel(1).a1, ref_r.a1);
}

// The negated comparison in the skip rule also skips a NaN mix, since NaN < 1e6 is false.
// Resonance 0.9 means a damping of 0.2, so the filter rings for long.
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
