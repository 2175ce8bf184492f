/*
 * Checks the small parts the effects are built from: a ring delay with interpolated reads, a
 * state-variable filter, one-pole coefficients, rules for tiny and non-finite samples, and the
 * gain formulas behind the displays. Expected values come from closed forms, such as a cubic or a
 * lone 1 written into the ring, sines run until the filter settles, or the double-precision
 * tangent. The tests share no state, so each can run alone. Exact comparison marks results that
 * must be identical, a tolerance those where rounding enters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/building_blocks/response.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/building_blocks/svf.h"
#include "tests/support/non_finite.h"

namespace karvel::effects {
namespace {

using tarnel_test::k_inf;
using tarnel_test::k_nan;

// A ring whose s(k) equals f(k) for every k: written oldest first.
template <typename F>
DelayLine ring_from(std::size_t length, F f) {
    DelayLine line(length);
    // The condition tests j before decrementing it, so the unsigned index stops at 0 without
    // wrapping. For length 4 the writes are f(3), f(2), f(1), f(0), and the last one becomes
    // tap(0).
    for (std::size_t j = length; j-- > 0;) line.write(f(static_cast<float>(j)));
    return line;
}

TEST(DelayLine, ReadsWholeAndFractionalPositions) {
    // A cubic is reproduced exactly by the 4-point Lagrange read.
    const auto cubic = [](float k) { return 0.5f * k * k * k - 2.0f * k * k + k + 3.0f; };
    const DelayLine line = ring_from(100, cubic);

    EXPECT_EQ(line.tap(0), cubic(0));
    EXPECT_EQ(line.read(3.0f), line.tap(3));
    EXPECT_EQ(line.read(0.25f), line.tap(1));  // below 1 reads at 1
    EXPECT_EQ(line.read(0.25f), line.read(1.0f));
    EXPECT_EQ(line.read(k_nan), line.tap(1));
    EXPECT_NEAR(line.read(2.5f), cubic(2.5f), 1e-4f);
    // cubic(41.75) is about 32945, where neighbouring floats lie about 0.004 apart, so the 1e-4 of
    // the line above would be out of reach.
    EXPECT_NEAR(line.read(41.75f), cubic(41.75f), 1e-1f);  // large values, float rounding
    // A read at d uses the samples from floor(d) - 1 to floor(d) + 2. At 97 these are 96 to 99,
    // the oldest in a ring of 100; the lower limit of 1 likewise keeps the first of the four at 0
    // or above.
    EXPECT_EQ(line.read(1.0e6f), line.read(97.0f));        // limited to length - 3
    EXPECT_EQ(line.read(k_inf), line.read(97.0f));
}

TEST(DelayLine, HalfwayReadUsesTheLagrangeWeights) {
    // With a lone 1 at s(2), a read returns the weight that falls on that sample: the second of
    // four at 2.5, the first at 3.5 and the third at 1.5.
    const DelayLine line = ring_from(16, [](float k) { return k == 2.0f ? 1.0f : 0.0f; });
    // t = 0.5 weights: -1/16, 9/16, 9/16, -1/16 over s(1)..s(4).
    EXPECT_FLOAT_EQ(line.read(2.5f), 0.5625f);
    EXPECT_FLOAT_EQ(line.read(3.5f), -0.0625f);
    EXPECT_FLOAT_EQ(line.read(1.5f), 0.5625f);
}

TEST(DelayLine, ClearEmptiesAtOnceAndWritesAfterwardsAreSeen) {
    // The + 1 keeps every stored value away from zero, so a stale sample cannot pass for a cleared
    // one.
    DelayLine line = ring_from(64, [](float k) { return k + 1.0f; });
    line.clear();
    EXPECT_EQ(line.write_position(), 0u);
    for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(line.tap(k), 0.0f) << k;
    EXPECT_EQ(line.read(10.3f), 0.0f);

    line.write(5.0f);
    line.write(7.0f);
    EXPECT_EQ(line.tap(0), 7.0f);
    EXPECT_EQ(line.tap(1), 5.0f);
    EXPECT_EQ(line.tap(2), 0.0f);  // older than the clear
    EXPECT_EQ(line.tap(63), 0.0f);

    // Once wrapped, everything is live again.
    for (int i = 0; i < 64; ++i) line.write(static_cast<float>(i));
    // These are the first and last values of the loop above: 0 is now the oldest sample and 63 the
    // newest.
    EXPECT_EQ(line.tap(63), 0.0f);
    EXPECT_EQ(line.tap(0), 63.0f);
}

TEST(DelayLine, TinyRingsStayInBounds) {
    // Below length 4 the upper read limit, length - 3, falls under the lower limit of 1, and at 4
    // the two meet. A requested length of 0 still has to give a ring that can be written and read.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u}) {
        DelayLine line(length);
        EXPECT_GE(line.length(), 1u);
        for (int i = 0; i < 10; ++i) line.write(static_cast<float>(i));
        for (float d : {0.0f, 1.0f, 1.5f, 2.0f, 5.5f, 1.0e9f}) EXPECT_TRUE(std::isfinite(line.read(d)));
    }
}

// The filter is passed by value, so the caller's copy keeps its state and can be measured again at
// another frequency. The input has amplitude 1, which makes the output peak the gain.
float sine_gain(Svf filter, float fc, float res, float freq, float sr) {
    float peak = 0.0f;
    const int n = static_cast<int>(sr);  // one second: settles and then measures
    for (int i = 0; i < n; ++i) {
        const float x = std::sin(2.0f * std::numbers::pi_v<float> * freq * static_cast<float>(i) / sr);
        const float y = filter.process(x, fc, res, sr);
        if (i > n / 2) peak = std::fmax(peak, std::fabs(y));
    }
    return peak;
}

TEST(Svf, ResponseAtTheCutoffIsOneOverDamping) {
    // Prewarping maps the analog response onto the cutoff exactly: |H(fc)| = 1/k for
    // low-pass, high-pass and band-pass, and 0 for the notch.
    const float sr = 48000.0f;
    // Damping is k = 2 - 2 * res, so the expected gain at the cutoff is 1 / 1.6 = 0.625.
    const float res = 0.2f;  // k = 1.6
    for (std::uint8_t mode : {0, 1, 2}) {
        Svf f;
        f.mode = mode;
        EXPECT_NEAR(sine_gain(f, 1000.0f, res, 1000.0f, sr), 0.625f, 0.005f) << int(mode);
    }
    Svf notch;
    notch.mode = 3;
    EXPECT_LT(sine_gain(notch, 1000.0f, res, 1000.0f, sr), 0.01f);

    Svf lp;
    // At resonance 0 the analog gain is 1 / (1 + (f / fc)^2), about 0.99 at 100 Hz. Warping puts
    // 10 kHz some 11.7 times above the cutoff instead of 10, which gives about 0.007.
    EXPECT_NEAR(sine_gain(lp, 1000.0f, 0.0f, 100.0f, sr), 1.0f, 0.01f);  // pass band
    EXPECT_LT(sine_gain(lp, 1000.0f, 0.0f, 10000.0f, sr), 0.015f);       // -40 dB/decade
}

TEST(Svf, LowPassPlusHighPassIsTheNotch) {
    Svf lp, hp, notch;
    hp.mode = 1;
    notch.mode = 3;
    // The sum has to match on each sample while the cutoff climbs from 300 to 2299 Hz, which
    // relies on the mode choosing the output and not how the state moves.
    for (int i = 0; i < 2000; ++i) {
        const float x = std::sin(0.37f * static_cast<float>(i)) + 0.3f * std::sin(0.011f * static_cast<float>(i));
        const float fc = 300.0f + static_cast<float>(i);
        const float a = lp.process(x, fc, 0.7f, 44100.0f);
        const float b = hp.process(x, fc, 0.7f, 44100.0f);
        EXPECT_FLOAT_EQ(notch.process(x, fc, 0.7f, 44100.0f), a + b);
    }
}

TEST(Svf, CutoffAndResonanceAreLimited) {
    Svf f;
    f.process(0.0f, 30000.0f, 0.2f, 48000.0f);
    // The upper limit is 0.45 of the sample rate: 21600 Hz at 48 kHz and 19845 Hz at 44.1 kHz.
    EXPECT_FLOAT_EQ(f.cached_cutoff, 21600.0f);
    f.process(0.0f, 5.0f, 0.2f, 48000.0f);
    EXPECT_FLOAT_EQ(f.cached_cutoff, 20.0f);
    f.process(0.0f, k_nan, 0.2f, 48000.0f);
    EXPECT_FLOAT_EQ(f.cached_cutoff, 20.0f);
    f.process(0.0f, 20000.0f, 0.2f, 44100.0f);
    EXPECT_FLOAT_EQ(f.cached_cutoff, 19845.0f);

    struct Pair {
        float res, same_as;
    };
    // Resonance is held to 0 to 0.99, so the damping never drops below 0.02; NaN counts as 0.
    for (Pair p : {Pair{1.0f, 0.99f}, Pair{5.0f, 0.99f}, Pair{-1.0f, 0.0f}, Pair{k_nan, 0.0f}}) {
        Svf a, b;
        for (int i = 0; i < 200; ++i) {
            const float x = (i % 7) ? 0.0f : 1.0f;
            EXPECT_EQ(a.process(x, 1500.0f, p.res, 48000.0f), b.process(x, 1500.0f, p.same_as, 48000.0f));
        }
    }
}

TEST(Svf, NanInputSpoilsOneSampleOnly) {
    Svf f;
    for (int i = 0; i < 10; ++i) f.process(0.5f, 1000.0f, 0.5f, 48000.0f);
    EXPECT_TRUE(std::isnan(f.process(k_nan, 1000.0f, 0.5f, 48000.0f)));
    EXPECT_TRUE(std::isfinite(f.process(0.5f, 1000.0f, 0.5f, 48000.0f)));
    // NaN differs from itself, so this fails if the state has kept the NaN.
    EXPECT_EQ(f.s1, f.s1);
}

// Every 31st float from the prewarp of 10 Hz at 384 kHz up to 0.45 pi, the top of the
// clamped cutoff range, and the point where the polynomial hands over to the reciprocal.
TEST(Svf, PrewarpTangentWithin2e7OfTheExactOne) {
    double worst = 0.0;
    const auto check = [&](float x) {
        const double exact = std::tan(static_cast<double>(x));
        // The error is relative because the tangent runs from about 8e-5 to about 6.3 over the
        // range.
        worst = std::fmax(worst, std::fabs(static_cast<double>(prewarp_tan(x)) - exact) / exact);
    };
    const float top = 0.45f * std::numbers::pi_v<float>;
    // Positive floats are ordered like their bit patterns, so adding 31 to the bits moves 31
    // representable values up, across exponent changes too.
    for (float x = 8.0e-5f; x < top; x = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) + 31u)) check(x);
    for (const float x : {top, std::nextafter(top, 2.0f), 0.785398163f, std::nextafter(0.785398163f, 1.0f)}) check(x);
    EXPECT_LT(worst, 2e-7);
    EXPECT_GT(worst, 1e-8);  // a polynomial, not the library's tangent

    // The filter's gain from it is the library's to that accuracy, cached like it.
    Svf exact, fast;
    for (const float fc : {20.0f, 440.0f, 9000.0f, 15000.0f, 21600.0f}) {
        exact.prepare(fc, 0.5f, 48000.0f);
        fast.prepare_modulated(fc, 0.5f, 48000.0f);
        EXPECT_NEAR(fast.g, exact.g, 2e-7 * exact.g) << fc;
        EXPECT_EQ(fast.cached_cutoff, exact.cached_cutoff);
    }
}

TEST(SampleHygiene, Rules) {
    EXPECT_EQ(flush_to_zero(0.5f), 0.5f);
    EXPECT_EQ(flush_to_zero(-1.0e30f), -1.0e30f);
    EXPECT_EQ(flush_to_zero(std::numeric_limits<float>::min()), std::numeric_limits<float>::min());
    // The first two are below the smallest normal float, which the line above shows is kept.
    for (float bad : {1.0e-40f, -1.0e-45f, k_nan, k_inf, -k_inf, 0.0f}) EXPECT_EQ(flush_to_zero(bad), 0.0f) << bad;

    float a = 1.0f, b = k_inf;
    // One non-finite member zeroes both, so a stereo pair is never left half valid.
    sanitize_pair(a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    a = k_nan, b = 2.0f;
    sanitize_pair(a, b);
    EXPECT_EQ(b, 0.0f);
    a = 1.0f, b = -2.0f;
    sanitize_pair(a, b);
    EXPECT_EQ(b, -2.0f);

    // Both values are normal floats that flush_to_zero would keep. The pair is cleared when both
    // are tiny; one larger partner, as below, preserves the other.
    a = 1e-25f, b = -1e-30f;
    flush_tiny_pair(a, b);
    EXPECT_EQ(a, 0.0f);
    a = 1e-25f, b = 1e-20f;
    flush_tiny_pair(a, b);
    EXPECT_EQ(a, 1e-25f);
}

TEST(OnePole, CoefficientsAndCutPair) {
    EXPECT_NEAR(one_pole_coeff(1000.0f, 48000.0f), 1.0 - std::exp(-2.0 * std::numbers::pi / 48.0), 1e-6);
    // The cutoff is limited to 10 Hz at the bottom and 0.45 of the rate at the top.
    EXPECT_EQ(one_pole_coeff(1.0f, 48000.0f), one_pole_coeff(10.0f, 48000.0f));
    EXPECT_EQ(one_pole_coeff(30000.0f, 48000.0f), one_pole_coeff(21600.0f, 48000.0f));

    // At 44.1 kHz the 20000 Hz high cut lies above the 19845 Hz limit. Limiting it first would
    // give a coefficient of about 0.94, so the off position has to be recognised from the setting
    // itself.
    const OnePoleCutCoeffs off = one_pole_cut_coeffs(20.0f, 20000.0f, 44100.0f);
    EXPECT_EQ(off.a_hcut, 1.0f);
    EXPECT_EQ(off.a_lcut, 0.0f);
    const OnePoleCutCoeffs on = one_pole_cut_coeffs(21.0f, 19999.0f, 48000.0f);
    EXPECT_GT(on.a_hcut, 0.0f);
    EXPECT_LT(on.a_hcut, 1.0f);
    EXPECT_GT(on.a_lcut, 0.0f);
    EXPECT_LT(on.a_lcut, 1.0f);
}

TEST(DisplayResponses, GoldenPoints) {
    const float sr = 48000.0f;
    for (float f : {20.0f, 1000.0f, 20000.0f}) {
        EXPECT_FLOAT_EQ(one_pole_response({1.0f, 0.0f}, f, sr), 1.0f);  // loop filter off
        EXPECT_EQ(one_pole_response({0.0f, 0.0f}, f, sr), 0.0f);
        // The split returns powers, not amplitudes: they add up to 1, and each is 0.5 at the
        // crossover.
        const CrossoverPowers p = crossover_split_response(150.0f, f, sr);
        EXPECT_NEAR(p.low + p.high, 1.0f, 1e-6f);
    }
    EXPECT_NEAR(low_cut_magnitude(200.0f, 200.0f, sr), std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(low_cut_magnitude(5.0f, 20.0f, sr), low_cut_magnitude(20.0f, 20.0f, sr));
    EXPECT_NEAR(low_cut_magnitude(200.0f, 20000.0f, sr), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(low_cut_magnitude(200.0f, 24000.0f, sr), 1.0f);  // no NaN at Nyquist
    EXPECT_EQ(low_cut_magnitude(200.0f, 0.0f, sr), 0.0f);
    const CrossoverPowers at = crossover_split_response(150.0f, 150.0f, sr);
    EXPECT_NEAR(at.low, 0.5f, 1e-5f);
    EXPECT_NEAR(at.high, 0.5f, 1e-5f);
    EXPECT_NEAR(one_pole_magnitude(1000.0f, 0.0f, sr), 1.0f, 1e-6f);
    // The discrete one-pole at its cutoff sits close to -3 dB.
    EXPECT_NEAR(one_pole_magnitude(1000.0f, 1000.0f, sr), std::sqrt(0.5f), 0.01f);
    // A low cut at 500 Hz removes DC from the loop filter.
    EXPECT_NEAR(one_pole_response(one_pole_cut_coeffs(500.0f, 20000.0f, sr), 0.0f, sr), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace karvel::effects
