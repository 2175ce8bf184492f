#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "karvel/src/effects/chorus/chorus.h"
#include "karvel/src/effects/chorus/chorus_lfo.h"
#include "karvel/src/effects/chorus/chorus_voices.h"
#include "karvel/src/effects/flanger/delay_pair_read.h"
#include "karvel/src/effects/flanger/flanger.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

using namespace karvel::effects;

namespace {

constexpr float k_sr = 48000.0f;

FxSettings chorus_settings() {
    FxSettings s;
    s.chorus_mix = 1.0f;
    return s;
}

FxSettings flanger_settings() {
    FxSettings s;
    s.flanger_mix = 1.0f;
    return s;
}

template <typename Fx>
std::vector<StereoSample> run(Fx& fx, const std::vector<StereoSample>& in, const FxSettings& s) {
    std::vector<StereoSample> out;
    out.reserve(in.size());
    for (const auto& x : in) out.push_back(fx.process(x, s));
    return out;
}

std::vector<StereoSample> impulse(std::size_t n, StereoSample first) {
    std::vector<StereoSample> v(n);
    v[0] = first;
    return v;
}

}  // namespace

TEST(ChorusVoices, SpreadLaw) {
    const auto two = chorus_voice_spread(2, 1.0f);
    EXPECT_NEAR(two[0].left, 1.0f, 1e-6f);
    EXPECT_NEAR(two[0].right, 0.0f, 1e-6f);
    EXPECT_NEAR(two[1].left, 0.0f, 1e-6f);
    EXPECT_NEAR(two[1].right, 1.0f, 1e-6f);
    for (const auto& g : chorus_voice_spread(4, 0.0f)) {
        EXPECT_NEAR(g.left, 0.5f, 1e-6f);
        EXPECT_NEAR(g.right, 0.5f, 1e-6f);
    }
    const auto one = chorus_voice_spread(1, 0.3f);
    EXPECT_NEAR(one[0].left, 1.0f, 1e-6f);
    EXPECT_EQ(one[1].left, 0.0f);
    for (std::uint8_t n = 1; n <= 4; ++n) {
        for (float spread : {0.0f, 0.4f, 1.0f}) {
            float power = 0.0f;
            for (const auto& g : chorus_voice_spread(n, spread)) power += g.left * g.left + g.right * g.right;
            EXPECT_NEAR(power, 2.0f, 1e-5f) << int(n) << " " << spread;  // constant power
        }
    }
    EXPECT_EQ(chorus_voice_offset(1, 0, 3.0f), 0.0f);
    EXPECT_EQ(chorus_voice_offset(3, 0, 3.0f), -3.0f);
    EXPECT_EQ(chorus_voice_offset(3, 2, 3.0f), 3.0f);
}

TEST(Chorus, EchoArrivesAtTheDelayWithNoDepth) {
    ChorusEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    s.chorus_depth = 0.0f;
    s.chorus_delay = 10.0f;  // 480 samples; the ring is written before it is read
    s.chorus_voice_count = 1;
    // The input ramp starts at 0 after a reset: prime with silence past it.
    for (int i = 0; i < 600; ++i) fx.process({0.0f, 0.0f}, s);
    const auto out = run(fx, impulse(1000, {1.0f, 0.0f}), s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].right, 0.0f) << i;  // one voice keeps the channels apart
        ASSERT_EQ(out[i].left, i == 480 ? 1.0f : 0.0f) << i;
    }
}

TEST(Chorus, OneVoiceKeepsChannelsSeparate) {
    ChorusEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    s.chorus_voice_count = 1;
    s.chorus_drift = 1.0f;
    s.chorus_tone = 5000.0f;
    std::vector<StereoSample> in(9600);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {std::sin(0.01f * float(i)), 0.0f};
    for (const auto& y : run(fx, in, s)) ASSERT_EQ(y.right, 0.0f);
}

TEST(Chorus, VoiceCountChangeCrossFadesAndWaits) {
    ChorusEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_count(), 2);
    s.chorus_voice_count = 4;
    fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_count(), 4);
    EXPECT_NEAR(fx.voice_fade(), 1.0f / 480.0f, 1e-7f);
    s.chorus_voice_count = 3;  // waits for the running fade
    for (int i = 0; i < 478; ++i) fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_count(), 4);
    EXPECT_LT(fx.voice_fade(), 1.0f);
    fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_fade(), 1.0f);
    fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_count(), 3);
    // 0 counts as 1 and anything above 4 as 4.
    s.chorus_voice_count = 200;
    for (int i = 0; i < 500; ++i) fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.voice_count(), 4);
}

TEST(Chorus, ToneSwitchesInWithoutAStep) {
    ChorusEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    float prev = 0.0f;
    float worst_step = 0.0f;
    for (int i = 0; i < 9600; ++i) {
        if (i == 4800) s.chorus_tone = 19000.0f;
        EXPECT_EQ(fx.tone_active(), i > 4800);
        const float x = 0.5f * std::sin(2.0f * 3.14159265f * 200.0f * float(i) / k_sr);
        const float y = fx.process({x, x}, s).left;
        if (i > 1000) worst_step = std::max(worst_step, std::fabs(y - prev));
        prev = y;
    }
    EXPECT_LT(worst_step, 0.05f);
}

TEST(Chorus, ShapeMorphsOver20ms) {
    ChorusEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    s.chorus_triangle = 1;
    fx.process({0.0f, 0.0f}, s);
    EXPECT_EQ(fx.shape_value(), 1.0f);  // first sample takes the shape at once
    s.chorus_triangle = 0;
    for (int i = 0; i < 480; ++i) fx.process({0.0f, 0.0f}, s);
    EXPECT_NEAR(fx.shape_value(), 0.5f, 1e-4f);
    int more = 0;
    while (fx.shape_value() > 0.0f && more < 2000) {
        fx.process({0.0f, 0.0f}, s);
        ++more;
    }
    EXPECT_NEAR(480 + more, 960, 2);
}

TEST(Chorus, NonFiniteMixPassesTheDrySignal) {
    for (float mix : {NAN, INFINITY}) {
        ChorusEffect fx;
        fx.prepare(k_sr, 64);
        FxSettings s = chorus_settings();
        s.chorus_mix = mix;
        for (int i = 0; i < 2000; ++i) {
            const float x = std::sin(0.1f * float(i));
            const auto y = fx.process({x, -x}, s);
            ASSERT_EQ(y.left, x);
            ASSERT_EQ(y.right, -x);
        }
    }
}

TEST(Chorus, Harness) {
    tarnel_test::HarnessOptions opt;
    opt.base = chorus_settings();
    opt.base.chorus_voice_count = 4;
    opt.base.chorus_drift = 0.5f;
    opt.base.chorus_tone = 6000.0f;
    ChorusEffect a, b;
    // An astronomic Mix is used as given and may overflow the blend: not checked.
    opt.skip_settings = [](const FxSettings& s) { return std::fabs(s.chorus_mix) > 1e6f; };
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    tarnel_test::expect_reset_deterministic(a, b, opt);
}

TEST(Flanger, EchoReadsBeforeWrite) {
    FlangerEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = flanger_settings();
    s.flanger_rate = 0.0f;  // the LFO stays at phase 0: sin 0 = 0, exactly the centre delay
    s.flanger_fb = 0.0f;
    s.flanger_delay = 3.0f;  // 144 samples, heard 145 samples later
    const auto out = run(fx, impulse(400, {1.0f, 1.0f}), s);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].left, i == 145 ? 1.0f : 0.0f) << i;
}

TEST(Flanger, FeedbackStaysBounded) {
    for (float damp : {20000.0f, 2000.0f}) {
        for (float fb : {0.95f, -0.95f, 50.0f}) {
            FlangerEffect fx;
            fx.prepare(k_sr, 64);
            FxSettings s = flanger_settings();
            s.flanger_fb = fb;
            s.flanger_damp = damp;
            s.flanger_delay = 1.0f;
            s.flanger_depth = 0.1f;
            float peak = 0.0f;
            for (int i = 0; i < 48000; ++i) {
                const float x = (i / 24) % 2 ? 100.0f : -100.0f;
                const auto y = fx.process({x, -x}, s);
                peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
            }
            // Wet is the ring read: the ring holds at most +-32, and the 4-point read can
            // overshoot its taps only slightly.
            EXPECT_LE(peak, 32.0f * 1.25f) << fb << " " << damp;
        }
    }
}

TEST(Flanger, DampActsOnTheFeedbackPathOnly) {
    std::vector<StereoSample> in(4800);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {std::sin(0.3f * float(i)), std::cos(0.2f * float(i))};
    FxSettings s = flanger_settings();
    s.flanger_fb = 0.0f;
    FlangerEffect a, b;
    a.prepare(k_sr, 64);
    b.prepare(k_sr, 64);
    const auto open = run(a, in, s);
    s.flanger_damp = 600.0f;
    EXPECT_EQ(open, run(b, in, s));
    s.flanger_fb = 0.7f;
    FlangerEffect c, d;
    c.prepare(k_sr, 64);
    d.prepare(k_sr, 64);
    const auto damped = run(c, in, s);
    s.flanger_damp = 20000.0f;
    EXPECT_NE(damped, run(d, in, s));
}

TEST(Flanger, PhaseSetsTheRightChannelsLfo) {
    // Same input on both channels: at phase 0 both sides are identical; at 180 with a sine
    // LFO the right delay mirrors the left one around the centre.
    std::vector<StereoSample> in(9600);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float x = std::sin(0.05f * float(i));
        in[i] = {x, x};
    }
    FxSettings s = flanger_settings();
    s.flanger_fb = 0.0f;
    s.flanger_phase = 0.0f;
    FlangerEffect a;
    a.prepare(k_sr, 64);
    for (const auto& y : run(a, in, s)) ASSERT_EQ(y.left, y.right);
    s.flanger_phase = 180.0f;
    s.flanger_rate = 5.0f;
    FlangerEffect b;
    b.prepare(k_sr, 64);
    const auto out = run(b, in, s);
    float diff = 0.0f;
    for (const auto& y : out) diff = std::max(diff, std::fabs(y.left - y.right));
    EXPECT_GT(diff, 0.1f);
}

TEST(Flanger, NonFiniteMixPassesTheDrySignal) {
    FlangerEffect fx;
    fx.prepare(k_sr, 64);
    FxSettings s = flanger_settings();
    s.flanger_mix = NAN;
    for (int i = 0; i < 2000; ++i) {
        const float x = std::sin(0.1f * float(i));
        ASSERT_EQ(fx.process({x, -x}, s), (StereoSample{x, -x}));
    }
}

TEST(Flanger, Harness) {
    tarnel_test::HarnessOptions opt;
    opt.base = flanger_settings();
    opt.base.flanger_fb = 0.9f;
    opt.base.flanger_damp = 3000.0f;
    opt.skip_settings = [](const FxSettings& s) { return std::fabs(s.flanger_mix) > 1e6f; };
    FlangerEffect a, b;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    tarnel_test::expect_reset_deterministic(a, b, opt);
}

TEST(ChorusFlanger, ProcessDoesNotAllocate) {
    ChorusEffect chorus;
    chorus.prepare(k_sr, 64);
    FlangerEffect flanger;
    flanger.prepare(k_sr, 64);
    FxSettings s = chorus_settings();
    s.flanger_mix = 1.0f;
    s.chorus_drift = 1.0f;
    s.chorus_tone = 4000.0f;
    s.flanger_damp = 3000.0f;
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 20000; ++i) {
        s.chorus_voice_count = std::uint8_t(1 + (i / 1000) % 4);
        const float x = std::sin(0.01f * float(i));
        chorus.process({x, -x}, s);
        flanger.process({x, -x}, s);
    }
    chorus.reset();
    flanger.reset();
    EXPECT_EQ(scope.count(), 0u);
}

// The settled block path reads four samples at a time after their writes; every sample must
// still be what process gives one at a time: each voice count, with drift and tone, from a
// ring still filling, and with delays at the ring's end (where the reads go one by one).
TEST(Chorus, BlocksMatchSampleBySample) {
    struct Case {
        std::uint8_t voices;
        float delay_ms;
        float depth_ms;
        float drift;
        float tone;
        std::uint8_t triangle;
    };
    const Case cases[] = {
        {1, 7.0f, 3.0f, 0.0f, 20000.0f, 0},
        {2, 12.0f, 5.0f, 0.7f, 6000.0f, 0},
        {3, 4.0f, 2.0f, 1.0f, 20000.0f, 1},
        {4, 20.0f, 8.0f, 0.3f, 9000.0f, 0},
        {2, 25.0f, 15.0f, 1.0f, 20000.0f, 0},
        {4, 24.5f, 15.0f, 0.0f, 3000.0f, 1},
        // Beyond the parameter's range: the swing crosses the end of the ring.
        {4, 44.0f, 1.0f, 0.0f, 20000.0f, 0},
        {1, 44.3f, 0.9f, 0.0f, 20000.0f, 1},
    };
    constexpr std::size_t k_sizes[] = {1, 3, 64, 7, 256, 2, 129, 5};
    for (const Case& c : cases) {
        FxSettings s = chorus_settings();
        s.chorus_voice_count = c.voices;
        s.chorus_delay = c.delay_ms;
        s.chorus_depth = c.depth_ms;
        s.chorus_drift = c.drift;
        s.chorus_tone = c.tone;
        s.chorus_triangle = c.triangle;
        s.chorus_rate = 2.5f;
        s.chorus_mix = 0.6f;
        ChorusEffect blocks, samples;
        blocks.prepare(k_sr, 256);
        samples.prepare(k_sr, 256);
        std::size_t at = 0;
        for (int round = 0; round < 20; ++round) {
            for (const std::size_t n : k_sizes) {
                std::vector<float> l(n), r(n);
                for (std::size_t i = 0; i < n; ++i) {
                    l[i] = std::sin(0.05f * float(at + i));
                    r[i] = 0.5f * std::sin(0.13f * float(at + i) + 0.4f);
                }
                blocks.process_block(l.data(), r.data(), n, &s, 0);
                for (std::size_t i = 0; i < n; ++i, ++at) {
                    const StereoSample y =
                        samples.process({std::sin(0.05f * float(at)), 0.5f * std::sin(0.13f * float(at) + 0.4f)}, s);
                    ASSERT_EQ(l[i], y.left) << int(c.voices) << " " << c.delay_ms << " " << at;
                    ASSERT_EQ(r[i], y.right) << int(c.voices) << " " << c.delay_ms << " " << at;
                }
            }
        }
    }
}

// The LFO phase wrap is p - floor(p) bit for bit, on either side of the integer shortcut.
TEST(Chorus, PhaseWrapEqualsFloorForm) {
    const double phases[] = {0.0,
                             0.25,
                             0.999999999999,
                             1.0,
                             1.5,
                             2.75,
                             -0.25,
                             -1.0,
                             -3.125,
                             1e-300,
                             0x1p52 - 0.5,
                             0x1p52,
                             0x1p60,
                             -0x1p60,
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double p : phases) {
        const double expected = p - std::floor(p);
        const double got = fx_lfo_wrap(p);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << p;
        } else {
            EXPECT_EQ(got, expected) << p;
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << p;
        }
    }
}

// The flanger's two reads side by side are DelayLine::read bit for bit: in rings still filling
// (taps older than the first write read 0), across the wrap of the write position, at the
// clamps and for NaN.
TEST(Flanger, PairReadEqualsSingleReads) {
    DelayLine a(40), b(40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float delays[][2] = {{1.0f, 1.5f},   {2.25f, 3.999f},  {0.2f, -4.0f},  {nan, 36.5f},
                               {37.0f, 80.0f}, {12.125f, 29.7f}, {33.3f, 34.9f}, {0.999f, 8.5f}};
    // Old contents that a clear leaves in place but must read as 0.
    for (int i = 0; i < 57; ++i) {
        a.write(7.0f);
        b.write(-3.0f);
    }
    a.clear();
    b.clear();
    for (int writes = 0; writes < 130; ++writes) {
        for (const auto& d : delays) {
            const lanes::F4 y = delay_pair_read(a, b, d[0], d[1]);
            ASSERT_EQ(lanes::lane0(y), a.read(d[0])) << writes << " " << d[0];
            ASSERT_EQ(lanes::lane1(y), b.read(d[1])) << writes << " " << d[1];
        }
        a.write(std::sin(0.37f * float(writes)));
        b.write(std::cos(0.23f * float(writes)) - 0.5f);
    }
}

// The LFO sine is the float sine correctly rounded (the float library's own is off by one unit
// in the last place for about one phase in a hundred), and the pair form gives the same values.
TEST(Flanger, LfoSineIsCorrectlyRounded) {
    int misrounded = 0;
    for (int i = -200000; i <= 300000; ++i) {
        const float p = float(i) * 1e-5f + 1.37e-7f * float(i % 7);
        const float x = 2.0f * std::numbers::pi_v<float> * p;
        const float got = fx_lfo_sine(p);
        misrounded += got != static_cast<float>(std::sin(static_cast<double>(x)));
        const float library = std::sin(x);
        ASSERT_LE(std::fabs(got - library), std::nextafter(std::fabs(library), 2.0f) - std::fabs(library)) << p;
        float a, b;
        fx_lfo_sine_pair(p, 0.5f - p, a, b);
        ASSERT_EQ(a, got) << p;
        ASSERT_EQ(b, fx_lfo_sine(0.5f - p)) << p;
    }
    EXPECT_LE(misrounded, 2);
    // Phases far out and non-finite ones go to the library.
    for (const float p :
         {3.0e5f, -7.5e6f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const float expected = std::sin(2.0f * std::numbers::pi_v<float> * p);
        float a, b;
        fx_lfo_sine_pair(0.25f, p, a, b);
        EXPECT_EQ(a, 1.0f);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(b));
        } else {
            EXPECT_EQ(b, expected) << p;
        }
    }
}

// The chorus's sine and cosine pair: the sine as fx_lfo_sine, the cosine within one unit in the
// last place of the library's (and nearly always equal to the correctly rounded cosine); the
// four-phase form gives the same values.
TEST(Chorus, LfoSineCosineMatchTheLibrary) {
    int misrounded = 0;
    for (int i = 0; i < 400000; i += 4) {
        alignas(16) float p[4];
        for (int k = 0; k < 4; ++k) p[k] = float(i + k) * 2.5e-6f + 1.1e-7f * float((i + k) % 5);
        alignas(16) float s[4];
        alignas(16) float c[4];
        fx_lfo_sine_cosine4(p, s, c);
        for (int k = 0; k < 4; ++k) {
            float s1, c1;
            fx_lfo_sine_cosine(p[k], s1, c1);
            ASSERT_EQ(s[k], s1) << p[k];
            ASSERT_EQ(c[k], c1) << p[k];
            ASSERT_EQ(s1, fx_lfo_sine(p[k])) << p[k];
            const float x = 2.0f * std::numbers::pi_v<float> * p[k];
            const float library = std::cos(x);
            ASSERT_LE(std::fabs(c1 - library), std::nextafter(std::fabs(library), 2.0f) - std::fabs(library)) << p[k];
            misrounded += c1 != static_cast<float>(std::cos(static_cast<double>(x)));
        }
    }
    EXPECT_LE(misrounded, 4);
}
