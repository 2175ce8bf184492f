#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "karvel/src/effects/building_blocks/rounded_sine.h"
#include "karvel/src/effects/distortion/distortion.h"
#include "karvel/src/effects/distortion/distortion_channel.h"
#include "karvel/src/effects/distortion/distortion_display.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

using namespace karvel::effects;

namespace {

constexpr float k_sr = 48000.0f;
constexpr double k_pi = std::numbers::pi;

std::vector<float> run(const std::vector<float>& in, const DistortionSettings& s, float sr = k_sr) {
    DistortionChannel ch;
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = distortion_process(ch, in[i], s, sr);
    return out;
}

std::size_t argmax_abs(const std::vector<float>& v) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    return best;
}

DistortionSettings clean(float mix) {
    DistortionSettings s;
    s.drive = 1.0f;
    s.tone = 1.0f;
    s.mix = mix;
    s.keep = 1.0f;
    return s;
}

std::vector<float> sine(double freq, float amp, int n, float sr = k_sr) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = amp * float(std::sin(2.0 * k_pi * freq * i / sr));
    return v;
}

// Power of one frequency in a Hann-windowed block, relative to nothing (raw).
double tone_power(const std::vector<float>& x, std::size_t from, std::size_t n, double freq, float sr) {
    std::complex<double> acc = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * k_pi * double(i) / double(n));
        acc += w * double(x[from + i]) * std::polar(1.0, -2.0 * k_pi * freq * double(i) / sr);
    }
    return std::norm(acc);
}

}  // namespace

TEST(Distortion, DryAndWetImpulsesAlignAt31Samples) {
    std::vector<float> impulse(256, 0.0f);
    impulse[0] = 0.01f;
    for (float mix : {0.0f, 1.0f}) {
        DistortionSettings s = clean(mix);
        s.keep = 0.0f;
        EXPECT_EQ(argmax_abs(run(impulse, s)), 31u) << "mix " << mix;
    }
    // The dry path is a pure delay of the filtered input: nothing before sample 31.
    const auto dry = run(impulse, clean(0.0f));
    for (int i = 0; i < 31; ++i) ASSERT_EQ(dry[i], 0.0f) << i;
    EXPECT_EQ(k_distortion_latency, 31);
}

TEST(Distortion, CleanWetLinesUpWithTheDrySignal) {
    // Drive 1, Soft, tone open, no presence, small level: the wet path is the dry path up to
    // the shaper's gentle curve and the quarter-sample lag of first-order anti-aliasing at
    // twice the rate. Measure the lag from the phase at 2 kHz: an off-by-one alignment would
    // show as a lag near 1.25 or -0.75 samples.
    const double f = 2000.0;
    const auto in = sine(f, 0.01f, 24000);
    const auto dry = run(in, clean(0.0f));
    const auto wet = run(in, clean(1.0f));
    std::complex<double> d = 0.0, w = 0.0;
    for (std::size_t i = 12000; i < in.size(); ++i) {
        const auto e = std::polar(1.0, -2.0 * k_pi * f * double(i) / k_sr);
        d += double(dry[i]) * e;
        w += double(wet[i]) * e;
    }
    const double lag = -std::arg(w / d) / (2.0 * k_pi * f / k_sr);
    EXPECT_NEAR(lag, 0.25, 0.05);
    EXPECT_NEAR(std::abs(w) / std::abs(d), 1.0, 0.01);  // level matched
}

TEST(Distortion, MixZeroIsTheFilteredInputDelayed) {
    // Reference: the low cut (20 Hz Butterworth high-pass) and the crossover all-pass at
    // 150 Hz, both k = sqrt 2 state-variable sections, then 31 samples of delay.
    struct Section {
        float s1 = 0.0f, s2 = 0.0f, g;
        explicit Section(float fc) : g(std::tan(float(k_pi) * fc / k_sr)) {}
        void step(float x, float& lp, float& bp) {
            const float k = std::numbers::sqrt2_v<float>;
            const float a1 = 1.0f / (1.0f + g * (g + k)), a2 = g * a1, a3 = g * a2;
            const float e = x - s2;
            bp = a1 * s1 + a2 * e;
            lp = s2 + a2 * s1 + a3 * e;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
        }
    };
    Section low_cut(20.0f), xover(150.0f);
    const auto in = sine(3000.0, 0.5f, 2000);
    std::vector<float> ref(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        float lp, bp;
        low_cut.step(in[i], lp, bp);
        const float hp = in[i] - std::numbers::sqrt2_v<float> * bp - lp;
        xover.step(hp, lp, bp);
        ref[i] = hp - 2.0f * std::numbers::sqrt2_v<float> * bp;
    }
    DistortionSettings s = clean(0.0f);
    s.drive = 20.0f;
    s.shape = 1;
    const auto out = run(in, s);
    for (std::size_t i = 0; i + 31 < in.size(); ++i) ASSERT_NEAR(out[i + 31], ref[i], 1e-5f) << i;
}

TEST(Distortion, AliasingStaysLowForAHighSineAtFullDrive) {
    // 5 kHz at full drive: the harmonics sit on multiples of 5 kHz and every alias of them on
    // the 1 kHz grid. The largest audible (<= 20 kHz) non-harmonic line, against the total
    // harmonic power, must stay under a per-shape level; shaping without oversampling and
    // anti-aliasing gives about -18 dB here.
    constexpr int n = 4800;  // 0.1 s: 10 Hz bins, every line on an exact bin
    struct Case {
        std::uint8_t shape;
        double limit_db;
    };
    for (const Case c : {Case{0, -42.0}, Case{1, -42.0}, Case{2, -60.0}}) {
        DistortionSettings s;
        s.drive = 20.0f;
        s.tone = 1.0f;
        s.mix = 1.0f;
        s.shape = c.shape;
        const auto out = run(sine(5000.0, 0.8f, 3 * n), s);
        double harmonics = 0.0;
        double worst_alias = 0.0;
        for (int k = 1; k <= 20; ++k) {
            const double p = tone_power(out, 2 * n, n, 1000.0 * k, k_sr);
            if (k % 5 == 0)
                harmonics += p;
            else
                worst_alias = std::max(worst_alias, p);
        }
        EXPECT_LT(10.0 * std::log10(worst_alias / harmonics), c.limit_db) << "shape " << int(c.shape);
    }
}

TEST(Distortion, HostileDriveAndStatesNeverSilenceTheEffect) {
    Distortion fx;
    fx.prepare(k_sr, 64);
    FxSettings s;
    s.dist_mix = 1.0f;
    s.dist_tone = 1.0f;
    const float hostile[] = {1e30f, INFINITY, -INFINITY, NAN, -1e30f};
    for (float drive : hostile) {
        s.dist_drive = drive;
        s.dist_pres = 12.0f;
        for (int i = 0; i < 2000; ++i) {
            const float x = 100.0f * float(std::sin(i * 0.7));
            const auto y = fx.process({x, -x}, s);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << drive;
        }
    }
    // Then a normal setting: the effect keeps sounding.
    s.dist_drive = 4.0f;
    double energy = 0.0;
    for (int i = 0; i < 4800; ++i) {
        const float x = 0.3f * float(std::sin(i * 0.05));
        energy += std::fabs(fx.process({x, x}, s).left);
    }
    EXPECT_GT(energy, 100.0);
}

TEST(Distortion, NonFinitePresenceStatesAreCleared) {
    DistortionChannel ch;
    DistortionSettings s = clean(1.0f);
    s.presence = 6.0f;
    for (int i = 0; i < 100; ++i) distortion_process(ch, 0.1f, s, k_sr);
    ch.pz1 = NAN;
    ch.pz2 = INFINITY;
    ch.dc_y1 = NAN;
    ch.low_cut.s1 = INFINITY;
    ch.xover_b.s2 = NAN;
    float y = 0.0f;
    for (int i = 0; i < 100; ++i) y = distortion_process(ch, 0.3f * float(std::sin(i * 0.3)), s, k_sr);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_TRUE(std::isfinite(ch.pz1) && std::isfinite(ch.pz2));
}

TEST(Distortion, SettingsGuards) {
    // Input beyond +-100 acts as 100; NaN mix acts as 0 (the delayed dry path).
    DistortionSettings s;
    s.mix = 1.0f;
    s.drive = 5.0f;
    EXPECT_EQ(run(std::vector<float>(200, 1000.0f), s), run(std::vector<float>(200, 100.0f), s));
    DistortionSettings nan_mix = s;
    nan_mix.mix = NAN;
    DistortionSettings zero_mix = s;
    zero_mix.mix = 0.0f;
    const auto in = sine(300.0, 0.5f, 500);
    EXPECT_EQ(run(in, nan_mix), run(in, zero_mix));
    // Drive beyond its range acts as 20; NaN tone as 0.5; NaN crossover splits at 150 Hz.
    DistortionSettings big = s;
    big.drive = 400.0f;
    DistortionSettings top = s;
    top.drive = 20.0f;
    EXPECT_EQ(run(in, big), run(in, top));
    DistortionSettings nan_tone = s;
    nan_tone.tone = NAN;
    DistortionSettings half_tone = s;
    half_tone.tone = 0.5f;
    EXPECT_EQ(run(in, nan_tone), run(in, half_tone));
    DistortionSettings nan_x = s;
    nan_x.crossover = NAN;
    DistortionSettings x150 = s;
    x150.crossover = 150.0f;
    EXPECT_EQ(run(in, nan_x), run(in, x150));
}

TEST(Distortion, PresenceQuantisedAndBypassedAtZero) {
    DistortionChannel ch;
    DistortionSettings s = clean(1.0f);
    s.presence = 0.0f;
    for (int i = 0; i < 50; ++i) distortion_process(ch, 0.2f, s, k_sr);
    EXPECT_EQ(ch.pz1, 0.0f);
    EXPECT_EQ(ch.pz2, 0.0f);
    s.presence = 0.03f;
    distortion_process(ch, 0.2f, s, k_sr);
    EXPECT_EQ(ch.presence_cached_db, 0.05f);
    s.presence = 40.0f;
    distortion_process(ch, 0.2f, s, k_sr);
    EXPECT_EQ(ch.presence_cached_db, 12.0f);
}

TEST(Distortion, ShapeChangeFadesOver10ms) {
    DistortionChannel ch;
    DistortionSettings s = clean(1.0f);
    distortion_process(ch, 0.1f, s, k_sr);
    s.shape = 2;
    int samples = 0;
    do {
        distortion_process(ch, 0.1f, s, k_sr);
        ++samples;
    } while (ch.shape_fade < 1.0f && samples < 10000);
    EXPECT_NEAR(samples, 480, 1);
    EXPECT_EQ(ch.shape, 2);
}

TEST(Distortion, SilenceHoldsTheLevelGain) {
    DistortionChannel ch;
    DistortionSettings s;
    s.mix = 1.0f;
    s.drive = 10.0f;
    for (int i = 0; i < 4800; ++i) distortion_process(ch, 0.5f * float(std::sin(i * 0.1)), s, k_sr);
    // Let the followers decay under 1e-10 first, then the gain must stand still.
    for (int i = 0; i < 48000; ++i) distortion_process(ch, 0.0f, s, k_sr);
    const float g = ch.log_gain;
    for (int i = 0; i < 4800; ++i) distortion_process(ch, 0.0f, s, k_sr);
    EXPECT_EQ(ch.log_gain, g);
    EXPECT_NE(g, 0.0f);
}

TEST(Distortion, AdaaShaperGoldenValues) {
    EXPECT_FLOAT_EQ(adaa_shaper(0, 0.5f, 0.5f), std::tanh(0.5f));
    EXPECT_FLOAT_EQ(adaa_shaper(1, 0.3f, -0.2f), 0.05f);
    EXPECT_FLOAT_EQ(adaa_shaper(2, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ(adaa_shaper(1, 2.0f, 3.0f), 1.0f);
    EXPECT_EQ(adaa_shaper(1, -2.0f, -3.0f), -1.0f);
    EXPECT_EQ(adaa_shaper(7, 1.0f, 1.0f), adaa_shaper(2, 1.0f, 1.0f));  // above 2 acts as Fold
    // The ADAA of a step is the mean of the curve over it.
    const float x0 = -0.4f, x1 = 1.7f;
    double mean = 0.0;
    for (int i = 0; i < 100000; ++i) mean += std::tanh(x0 + (x1 - x0) * (i + 0.5) / 100000.0);
    EXPECT_NEAR(adaa_shaper(0, x1, x0), mean / 100000.0, 1e-5);
    // Huge pre-shaper values stay finite and bounded.
    EXPECT_NEAR(adaa_shaper(0, 1e5f, -1e5f), 0.0f, 1e-3f);
    EXPECT_NEAR(adaa_shaper(0, 2e4f, 1e4f), 1.0f, 1e-3f);
}

TEST(Distortion, DisplayHelpers) {
    EXPECT_EQ(shaper_difference(0, 5.0f, 0.3f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(shaper_difference(1, 2.0f, 0.0f, 0.4f), 0.8f);
    EXPECT_FLOAT_EQ(shaper_difference(1, 2.0f, 0.0f, 0.9f), 1.0f);
    EXPECT_FLOAT_EQ(shaper_difference(2, 20.0f, 0.0f, 1.0f / 8.0f), std::sin(std::numbers::pi_v<float> / 2.0f));
    // Tone 1 and 0 dB presence: flat. Tone 0: the 1 kHz one-pole (-3 dB at about 1 kHz).
    EXPECT_NEAR(dist_tone_magnitude(1.0f, 0.0f, 5000.0f, k_sr), 1.0f, 1e-6f);
    EXPECT_NEAR(20.0 * std::log10(dist_tone_magnitude(0.0f, 0.0f, 1000.0f, k_sr)), -3.0, 0.15);
    EXPECT_NEAR(20.0 * std::log10(dist_tone_magnitude(1.0f, 12.0f, 24000.0f, k_sr)), 12.0, 0.01);
}

TEST(Distortion, Harness) {
    tarnel_test::HarnessOptions opt;
    opt.base.dist_mix = 1.0f;
    opt.base.dist_drive = 12.0f;
    opt.base.dist_pres = 6.0f;
    opt.base.dist_keep = 0.5f;
    Distortion a, b;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    tarnel_test::expect_reset_deterministic(a, b, opt);
}

TEST(Distortion, ProcessDoesNotAllocate) {
    Distortion fx;
    fx.prepare(k_sr, 64);
    FxSettings s;
    s.dist_mix = 1.0f;
    s.dist_pres = 3.0f;
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 5000; ++i) {
        s.dist_shape = std::uint8_t((i / 700) % 3);
        fx.process({std::sin(0.05f * float(i)), 0.2f}, s);
    }
    fx.reset();
    EXPECT_EQ(scope.count(), 0u);
}

TEST(Distortion, StereoPairMatchesTwoSingleChannels) {
    Distortion fx;
    fx.prepare(k_sr, 64);
    DistortionChannel left, right;
    FxSettings s;
    s.dist_mix = 0.8f;
    s.dist_drive = 9.0f;
    s.dist_pres = 5.0f;
    s.dist_keep = 0.4f;
    s.dist_bias = 0.2f;
    for (int i = 0; i < 6000; ++i) {
        s.dist_shape = std::uint8_t((i / 1500) % 3);
        const float xl = 0.7f * std::sin(0.031f * float(i));
        const float xr = (i % 97 == 0) ? 1.0f : 0.0f;
        const auto y = fx.process({xl, xr}, s);
        ASSERT_EQ(y.left, distortion_process(left, xl, distortion_settings(s), k_sr)) << i;
        ASSERT_EQ(y.right, distortion_process(right, xr, distortion_settings(s), k_sr)) << i;
    }
}

// Blocks of uneven lengths run the oversampling rings round their ends mid-block; every
// sample must still be what the one-sample path gives, for each shape.
TEST(Distortion, UnevenBlocksMatchSampleBySample) {
    constexpr std::size_t k_sizes[] = {1, 5, 37, 64, 200, 13, 127, 3, 90};
    for (std::uint8_t shape = 0; shape < 3; ++shape) {
        Distortion blocks, samples;
        blocks.prepare(k_sr, 256);
        samples.prepare(k_sr, 256);
        FxSettings s;
        s.dist_mix = 0.7f;
        s.dist_drive = 11.0f;
        s.dist_shape = shape;
        s.dist_pres = -4.0f;
        s.dist_keep = 0.3f;
        std::size_t at = 0;
        for (int round = 0; round < 3; ++round) {
            for (const std::size_t n : k_sizes) {
                std::vector<float> l(n), r(n);
                for (std::size_t i = 0; i < n; ++i) {
                    l[i] = 0.8f * std::sin(0.043f * float(at + i));
                    r[i] = 0.5f * std::sin(0.011f * float(at + i) + 1.0f);
                }
                blocks.process_block(l.data(), r.data(), n, &s, 0);
                for (std::size_t i = 0; i < n; ++i, ++at) {
                    const auto y = samples.process(
                        {0.8f * std::sin(0.043f * float(at)), 0.5f * std::sin(0.011f * float(at) + 1.0f)}, s);
                    ASSERT_EQ(l[i], y.left) << int(shape) << " " << at;
                    ASSERT_EQ(r[i], y.right) << int(shape) << " " << at;
                }
            }
        }
    }
}

// Hard and Fold with bias through the whole channel, against values recorded from the
// one-step-at-a-time shaper (within libm's spread between platforms).
TEST(Distortion, HardAndFoldGoldenValues) {
    struct Case {
        DistShape shape;
        float drive;
        float bias;
        float at777;
        float at5000;
    };
    const Case cases[] = {{DistShape::Fold, 13.0f, 0.0f, -0.467291236f, 0.247712433f},
                          {DistShape::Fold, 13.0f, 0.3f, -0.652824759f, -0.138413966f},
                          {DistShape::Fold, 20.0f, 0.3f, 0.236177921f, -0.717324793f},
                          {DistShape::Hard, 1.0f, 0.3f, 0.743298888f, 0.312860519f},
                          {DistShape::Hard, 13.0f, 0.3f, 0.573241591f, 0.503396213f},
                          {DistShape::Hard, 20.0f, 0.0f, 0.641260445f, 0.508036375f}};
    for (const Case& c : cases) {
        DistortionSettings s;
        s.drive = c.drive;
        s.tone = 0.8f;
        s.mix = 1.0f;
        s.bias = c.bias;
        s.keep = 0.2f;
        s.presence = 2.0f;
        s.shape = static_cast<std::uint8_t>(c.shape);
        const DistortionSettings g = guard_distortion_settings(s);
        std::vector<float> l(8192), r(8192);
        for (std::size_t i = 0; i < l.size(); ++i) {
            l[i] = 0.9f * std::sin(0.0123f * float(i)) + 0.2f * std::sin(0.31f * float(i));
            r[i] = (i % 300 < 150) ? 1e-4f * float(i) : 0.0f;
        }
        DistortionChannel left, right;
        constexpr std::size_t k_sizes[] = {1, 64, 7, 200, 33, 3};
        for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
            const std::size_t n = std::min(k_sizes[k % 6], l.size() - at);
            distortion_process_pair(left, right, l.data() + at, r.data() + at, n, g, k_sr);
            at += n;
        }
        EXPECT_NEAR(l[777], c.at777, 2e-5f) << int(c.shape) << " " << c.drive << " " << c.bias;
        EXPECT_NEAR(l[5000], c.at5000, 2e-5f) << int(c.shape) << " " << c.drive << " " << c.bias;
    }
}

// The Fold's sines, four at once: each lane the double-precision sine rounded once (so equal
// to the double library sine rounded to float), wide or non-finite arguments from the library.
TEST(Distortion, FoldSinesAreCorrectlyRounded) {
    int misrounded = 0;
    for (int i = 0; i < 100000; ++i) {
        alignas(16) const float x[4] = {float(i) * 0.0123f - 600.0f, float(i) * 1e-4f, -float(i) * 3.3e-3f,
                                        float(i % 977) * 0.01f - 5.0f};
        alignas(16) float y[4];
        lanes::store(y, rounded_sine::sin4(lanes::load(x)));
        for (int k = 0; k < 4; ++k) misrounded += y[k] != static_cast<float>(std::sin(static_cast<double>(x[k])));
    }
    EXPECT_LE(misrounded, 4);
    alignas(16) const float wide[4] = {0.5f, 3.0e6f, -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    alignas(16) float y[4];
    lanes::store(y, rounded_sine::sin4(lanes::load(wide)));
    EXPECT_EQ(y[0], static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(y[1], std::sin(3.0e6f));
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_TRUE(std::isnan(y[3]));
}
