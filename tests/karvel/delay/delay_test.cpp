/*
 * Runs the delay effect on impulses, square waves and noise and checks when echoes arrive, how
 * loud they are and how type and time changes fade or glide. The early tests set the mix to 1 and
 * feed one impulse into a fresh effect, so an output index is the echo's age in samples. State
 * carries over from call to call, so a test that changes a setting first processes one sample to
 * fix the starting point. Later tests take the plain one-sample calls as the reference and require
 * the paired, run and block forms to give the same samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/one_pole.h"
#include "karvel/src/effects/delay/bbd_line.h"
#include "karvel/src/effects/delay/delay.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

using namespace karvel::effects;

namespace {

constexpr float k_sr = 48000.0f;

// Full mix lets the tests read echo levels straight from the output. Time is in seconds: 0.25 at
// 48 kHz is 12000 samples. Fields not set here keep their defaults, so a test of the cuts sets
// them itself.
FxSettings delay_settings(DelayType type, float time, float fb) {
    FxSettings s;
    s.delay_mix = 1.0f;
    s.delay_type = static_cast<std::uint8_t>(type);
    s.delay_time = time;
    s.delay_fb = fb;
    return s;
}

// The impulse goes in at index 0 and silence after it, so out[k] is the response k samples later.
// The effect must come in fresh: its first sample takes the time at once, while a used one would
// glide to it and shift the echo.
std::vector<StereoSample> run_impulse(DelayEffect& fx, const FxSettings& s, std::size_t n, StereoSample first) {
    std::vector<StereoSample> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = fx.process(i == 0 ? first : StereoSample{}, s);
    return out;
}

// Comparing bits is stricter than comparing floats: 0 and -0 count as different, and a NaN matches
// a NaN of the same bits.
std::uint32_t float_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

DelayEffect make() {
    DelayEffect fx;
    fx.prepare(k_sr, 64);
    return fx;
}

}  // namespace

// Opposite signs on the two sides show that neither channel leaks into the other. With no
// feedback, a single sample may differ from zero, and the 100 samples after it must be silent
// again.
TEST(Delay, EchoArrivesAtTheSampleItsTimeGives) {
    struct Case {
        float time;
        std::size_t at;
    };
    // Times whose sample count is exact in single precision.
    for (const Case c : {Case{0.25f, 12000}, Case{0.0625f, 3000}, Case{0.5f, 24000}, Case{2.5f, 120000}}) {
        DelayEffect fx = make();
        const auto out = run_impulse(fx, delay_settings(DelayType::Digital, c.time, 0.0f), c.at + 100, {1.0f, -1.0f});
        for (std::size_t i = 1; i < out.size(); ++i) {
            ASSERT_EQ(out[i].left, i == c.at ? 1.0f : 0.0f) << c.time << " at " << i;
            ASSERT_EQ(out[i].right, i == c.at ? -1.0f : 0.0f) << c.time << " at " << i;
        }
    }
}

// Only the left side gets the impulse. Its mono sum, (1 + 0) / 2 = 0.5, sounds on the left after
// 4800 samples, then each crossing halves it with the feedback of 0.5: 0.25 right, 0.125 left,
// 0.0625 right.
TEST(Delay, PingPongAlternates) {
    DelayEffect fx = make();
    const std::size_t t = 4800;
    const auto out = run_impulse(fx, delay_settings(DelayType::PingPong, 0.1f, 0.5f), 4 * t + 10, {1.0f, 0.0f});
    EXPECT_EQ(out[t].left, 0.5f);  // the mono sum
    EXPECT_EQ(out[t].right, 0.0f);
    EXPECT_EQ(out[2 * t].left, 0.0f);
    EXPECT_EQ(out[2 * t].right, 0.25f);
    EXPECT_EQ(out[3 * t].left, 0.125f);
    EXPECT_EQ(out[3 * t].right, 0.0f);
    EXPECT_EQ(out[4 * t].right, 0.0625f);
    // Sums every sample that is not a multiple of the delay. Absolute values keep stray samples of
    // opposite sign from cancelling, so a total of exactly 0 means silence between the echoes.
    double elsewhere = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (i % t != 0) elsewhere += std::fabs(out[i].left) + std::fabs(out[i].right);
    EXPECT_EQ(elsewhere, 0.0);
}

// 0.00001 s would be 0.48 samples; it must act as 1 ms, 48 samples, over the whole output. The
// last check has a tolerance because 0.001 has no exact float, so the delay can lie a hair off 48
// samples.
TEST(Delay, ShortestTimeIsOneMillisecond) {
    DelayEffect a = make(), b = make();
    const auto tiny = run_impulse(a, delay_settings(DelayType::Digital, 0.00001f, 0.0f), 200, {1.0f, 1.0f});
    const auto ms = run_impulse(b, delay_settings(DelayType::Digital, 0.001f, 0.0f), 200, {1.0f, 1.0f});
    EXPECT_EQ(tiny, ms);
    EXPECT_NEAR(ms[48].left, 1.0f, 1e-4f);
}

TEST(Delay, FeedbackRepeatsAndIsLimited) {
    DelayEffect a = make();
    // 0.01 s is 480 samples, so the repeats fall at 480, 960 and 1440 with levels 1, 0.5 and 0.25.
    // The first is at full level: feedback scales only what goes round again.
    const auto out = run_impulse(a, delay_settings(DelayType::Digital, 0.01f, 0.5f), 2000, {1.0f, 1.0f});
    EXPECT_EQ(out[480].left, 1.0f);
    EXPECT_EQ(out[960].left, 0.5f);
    EXPECT_EQ(out[1440].left, 0.25f);
    // Above 0.95 acts as 0.95; a non-finite value as 0.
    DelayEffect b = make(), c = make();
    const auto high = run_impulse(b, delay_settings(DelayType::Digital, 0.01f, 7.0f), 2000, {1.0f, 1.0f});
    const auto top = run_impulse(c, delay_settings(DelayType::Digital, 0.01f, 0.95f), 2000, {1.0f, 1.0f});
    EXPECT_EQ(high, top);
    DelayEffect d = make();
    const auto nan_fb = run_impulse(d, delay_settings(DelayType::Digital, 0.01f, NAN), 2000, {1.0f, 1.0f});
    // Index 960 is the second repeat, the first one that feedback has scaled, so it is where a
    // feedback of 0 shows.
    EXPECT_EQ(nan_fb[960].left, 0.0f);
}

// Feedback is 0 here, yet the first echo is already filtered, so one trip through the line
// includes the filter. For 2000 Hz at 48 kHz the expected start is 1 - exp(-0.2618), about 0.23.
TEST(Delay, LoopFilterShapesEachTrip) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Digital, 0.01f, 0.0f);
    s.delay_hcut = 2000.0f;
    const auto out = run_impulse(fx, s, 1000, {1.0f, 1.0f});
    // One pass of a one-pole low-pass: the echo starts at a = 1 - exp(-2 pi 2000 / sr).
    EXPECT_NEAR(out[480].left, 1.0f - std::exp(-2.0f * 3.14159265f * 2000.0f / k_sr), 1e-5f);
    EXPECT_EQ(out[479].left, 0.0f);
}

TEST(Delay, TimeGlidesAtHalfASecondPerSecond) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Digital, 0.3f, 0.0f);
    // This first sample sets the glide's start at 0.3 s. Without it the effect would take 1.3 s at
    // once and there would be no glide to measure.
    fx.process({}, s);
    EXPECT_EQ(fx.glided_time(), 0.3f);
    s.delay_time = 1.3f;
    for (int i = 0; i < 48000; ++i) fx.process({}, s);
    // One second at half a second per second moves the time from 0.3 to 0.8; the full way of 1 s
    // takes 96000 samples.
    EXPECT_NEAR(fx.glided_time(), 0.8f, 1e-3f);
    int more = 0;
    // The loop waits for exact equality, so the glide has to land on its target and not hover
    // around it. The count limit ends the loop if it never does.
    while (fx.glided_time() != 1.3f && more < 96000) {
        fx.process({}, s);
        ++more;
    }
    // NOLINTNEXTLINE(bugprone-integer-division): 2 s, up to float rounding of the steps
    EXPECT_NEAR(48000 + more, 96000, 96000 / 100);
    // A non-finite time holds the glide; a time below 1 ms counts as 1 ms.
    s.delay_time = NAN;
    fx.process({}, s);
    EXPECT_EQ(fx.glided_time(), 1.3f);
    // After a reset the first sample takes the setting at once.
    fx.reset();
    // The reset matters: gliding from 1.3 s down to 1 ms would take about 2.6 s, but the very next
    // sample must already show 0.001.
    s.delay_time = 0.0f;
    fx.process({}, s);
    EXPECT_EQ(fx.glided_time(), 0.001f);
}

TEST(Delay, TapeFadesInOver200ms) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Digital, 0.3f, 0.3f);
    // One Digital sample pins the tape gain at 0, so the change of type that follows has to fade
    // in and cannot start at full gain.
    fx.process({}, s);
    EXPECT_EQ(fx.tape_gain(), 0.0f);
    s.delay_type = static_cast<std::uint8_t>(DelayType::Tape);
    for (int i = 0; i < 4800; ++i) fx.process({0.1f, 0.1f}, s);
    EXPECT_NEAR(fx.tape_gain(), 0.5f, 1e-3f);
    // 200 ms is 9600 samples. The two loops give 9610, ten to spare for rounding in the gain
    // steps, after which the gain must be exactly 1.
    for (int i = 0; i < 4810; ++i) fx.process({0.1f, 0.1f}, s);
    EXPECT_EQ(fx.tape_gain(), 1.0f);
}

TEST(Delay, BbdSwitchStopsAndClearsTheRingPath) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Digital, 0.1f, 0.0f);
    // Fill the rings with an impulse, then switch to BBD before the echo comes.
    fx.process({1.0f, 1.0f}, s);
    s.delay_type = static_cast<std::uint8_t>(DelayType::Bbd);
    int steps = 0;
    // The rings have to keep running for as long as the fade is under way, because they still
    // supply part of the output. They may stop only on the sample after the BBD gain reaches 1.
    while (fx.bbd_gain() < 1.0f && steps < 2000) {
        EXPECT_TRUE(fx.ring_path_active());
        fx.process({}, s);
        ++steps;
    }
    EXPECT_NEAR(steps, 960, 2);  // 20 ms
    fx.process({}, s);
    EXPECT_FALSE(fx.ring_path_active());
    // Back to Digital before the old echo is due: the rings are cleared, nothing comes out.
    s.delay_type = static_cast<std::uint8_t>(DelayType::Digital);
    float late = 0.0f;
    // The impulse went in at sample 0, so its echo is due at 4800. About 962 samples have passed
    // by now and 4800 more reach beyond that point, so an echo left in the rings would show up
    // here.
    for (int i = 0; i < 4800; ++i) {
        const auto y = fx.process({}, s);
        // Output counts only once the BBD gain is back at 0, so what the BBD path adds during the
        // fade is not mistaken for an old echo.
        if (fx.bbd_gain() == 0.0f) late = std::max(late, std::fabs(y.left));
    }
    EXPECT_EQ(late, 0.0f);
    EXPECT_FALSE(fx.bbd_path_active());
}

TEST(Delay, PingPongRoutingHoldsWhileBbdPlays) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::PingPong, 0.1f, 0.3f);
    fx.process({}, s);
    s.delay_type = static_cast<std::uint8_t>(DelayType::Bbd);
    // 1000 samples outlast the 960-sample fade, so the ping-pong gain is read when BBD has taken
    // over completely. Changing to BBD must not start a fade of the routing.
    for (int i = 0; i < 1000; ++i) fx.process({}, s);
    EXPECT_EQ(fx.ping_pong_gain(), 1.0f);
}

TEST(Delay, BbdEchoIsFilteredAndNearItsTime) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Bbd, 0.1f, 0.0f);
    const auto out = run_impulse(fx, s, 9600, {1.0f, 1.0f});
    std::size_t peak = 1;
    // Starts at 1 to leave out the sample where the impulse goes in. The peak must fall after
    // 4800, the nominal 0.1 s, and less than 1 ms (48 samples) late.
    for (std::size_t i = 1; i < out.size(); ++i)
        if (std::fabs(out[i].left) > std::fabs(out[peak].left)) peak = i;
    EXPECT_GT(peak, 4800u);
    EXPECT_LT(peak, 4800u + 48u);                // the anti-alias filters add well under a millisecond
    EXPECT_LT(std::fabs(out[peak].left), 0.5f);  // low-passed at 800 Hz
}

TEST(Delay, BbdFeedbackStaysBoundedWithAMovingTime) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Bbd, 0.05f, 0.95f);
    float peak = 0.0f;
    for (int i = 0; i < 5 * 48000; ++i) {
        // The time swings between 0.05 and 1.05 s, at up to 2.4 s per second, which is faster than
        // the glide follows. The line is thus read at a moving time nearly throughout, with
        // feedback at its limit and an input of 50.
        s.delay_time = 0.05f + 0.5f * (1.0f + std::sin(float(i) * 1e-4f));
        const float x = (i / 100) % 2 ? 50.0f : -50.0f;
        const auto y = fx.process({x, -x}, s);
        ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
        peak = std::max(peak, std::fabs(y.left));
    }
    EXPECT_LT(peak, 5.0f);  // the write saturates at 1/1.5
}

// At 0.05 s an echo returns every 2400 samples, so 5000 samples cover two of them and any wet
// signal in the output would break the exact match.
TEST(Delay, NonFiniteMixPassesTheDrySignal) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Tape, 0.05f, 0.5f);
    s.delay_mix = NAN;
    for (int i = 0; i < 5000; ++i) {
        const float x = std::sin(0.1f * float(i));
        ASSERT_EQ(fx.process({x, -x}, s), (StereoSample{x, -x}));
    }
}

TEST(Delay, Harness) {
    for (DelayType type : {DelayType::Digital, DelayType::PingPong, DelayType::Tape, DelayType::Bbd}) {
        tarnel_test::HarnessOptions opt;
        opt.base = delay_settings(type, 0.003f, 0.9f);
        opt.base.delay_lcut = 200.0f;
        opt.base.delay_hcut = 5000.0f;
        // A NaN mix is not skipped, since a comparison with NaN is false; infinite and huge finite
        // ones are.
        opt.skip_settings = [](const FxSettings& s) { return std::fabs(s.delay_mix) > 1e6f; };
        DelayEffect a, b;
        tarnel_test::expect_finite_with_extreme_settings(a, opt);
        tarnel_test::expect_recovers_from_hostile_input(a, opt);
        // The BBD lines' noise generators run on through a reset.
        opt.reset_keeps_per_sample_state = type == DelayType::Bbd;
        tarnel_test::expect_reset_deterministic(a, b, opt);
    }
}

TEST(Delay, ProcessDoesNotAllocate) {
    DelayEffect fx = make();
    FxSettings s = delay_settings(DelayType::Digital, 0.05f, 0.5f);
    // The vectors are built before the scope opens, so their own allocations are not counted.
    std::vector<FxSettings> block(64, s);
    std::vector<float> left(64), right(64);
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 20000; ++i) {
        // Each type lasts 2000 samples, longer than the 960-sample BBD fade, so paths also stop
        // and restart inside the counted part.
        s.delay_type = std::uint8_t((i / 2000) % 4);  // every path and its fades
        s.delay_time = 0.02f + 0.2f * float(i % 3000) / 3000.0f;
        fx.process({std::sin(0.01f * float(i)), 0.0f}, s);
    }
    // The block paths, the time moving every sample.
    for (int i = 0; i < 20000; i += 64) {
        for (int j = 0; j < 64; ++j) {
            block[j] = s;
            block[j].delay_type = std::uint8_t((i / 2000) % 4);
            block[j].delay_time = 0.02f + 0.2f * float((i + j) % 3000) / 3000.0f;
            left[j] = std::sin(0.01f * float(i + j));
            right[j] = 0.0f;
        }
        // The final 1 moves on one settings entry per sample, so each of the 64 samples gets its
        // own time.
        fx.process_block(left.data(), right.data(), 64, block.data(), 1);
    }
    fx.reset();
    fx.process({1.0f, 1.0f}, s);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(Delay, BbdPairMatchesTwoSingleLines) {
    // Three pairs of lines get the same input: one through the pair call, one as single lines, one
    // through the run call. Lines that must agree are prepared with identical arguments, and left
    // and right differ in the last one.
    BbdLine pair_l, pair_r, single_l, single_r, run_l, run_r;
    for (BbdLine* l : {&pair_l, &single_l, &run_l}) l->prepare(k_sr, 2.5f, 0x1234ABCDu);
    for (BbdLine* l : {&pair_r, &single_r, &run_r}) l->prepare(k_sr, 2.5f, 0x9E3779B9u);
    // The run goes in pieces of 37 samples; time and feedback move every sample, now and then
    // to values the lines limit or do not take.
    constexpr int k_piece = 37;
    float run_time[k_piece], run_fb[k_piece], run_xl[k_piece], run_xr[k_piece], want_l[k_piece], want_r[k_piece];
    for (int i = 0; i < 20000; ++i) {
        float time = 0.02f + 0.1f * float(i % 5000) / 5000.0f;
        if (i % 1500 == 7) time = i % 2 ? NAN : 9.0f;
        float fb = 0.7f + 0.3f * std::sin(0.001f * float(i));
        if (i % 900 == 4) fb = i % 2 ? -INFINITY : NAN;
        float xl = std::sin(0.02f * float(i));
        float xr = (i % 333 == 0) ? 1.0f : 0.0f;
        const int j = i % k_piece;
        run_time[j] = time;
        run_fb[j] = fb;
        run_xl[j] = xl;
        run_xr[j] = xr;
        // The single lines must go first: process_pair overwrites xl and xr with its output. The
        // run's input is stored above for the same reason.
        const float yl = single_l.process(xl, time, fb, 0.6f, 0.01f);
        const float yr = single_r.process(xr, time, fb, 0.6f, 0.01f);
        BbdLine::process_pair(pair_l, pair_r, xl, xr, time, fb, 0.6f, 0.01f);
        ASSERT_EQ(xl, yl) << i;
        ASSERT_EQ(xr, yr) << i;
        want_l[j] = yl;
        want_r[j] = yr;
        // The run call also works in place, over a full piece at once, so its output is compared
        // with the 37 stored results only when the piece is complete.
        if (j == k_piece - 1) {
            BbdLine::process_pair_run(run_l, run_r, run_xl, run_xr, k_piece, run_time, run_fb, 0.6f, 0.01f);
            for (int k = 0; k < k_piece; ++k) {
                ASSERT_EQ(float_bits(run_xl[k]), float_bits(want_l[k])) << i;
                ASSERT_EQ(float_bits(run_xr[k]), float_bits(want_r[k])) << i;
            }
        }
    }
}

TEST(Delay, FourCoefficientsFollowExpm1WithinAMillionth) {
    // The bucket-brigade filters' design: every frequency of the clamp range at the usual rates
    // against the exact rule in double precision, and against one_pole_coeff itself.
    for (const float sr : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        double worst = 0.0;
        // Steps of 0.05 % cover the range evenly in pitch. The factors push lanes past both
        // clamps: at f = 10 two lanes lie below 10 Hz, and at the top 1.2 f lies above 0.45 sr.
        for (float f = 10.0f; f <= 0.45f * sr; f *= 1.0005f) {
            alignas(16) float a[4];
            lanes::store(a, one_pole_coeffs(lanes::set(f, 0.85f * f, 0.7f * f, 1.2f * f), sr));
            const float fs[4] = {f, 0.85f * f, 0.7f * f, 1.2f * f};
            for (int k = 0; k < 4; ++k) {
                const double g = std::clamp(double(fs[k]), 10.0, 0.45 * double(sr));
                // expm1 keeps full precision where 1 - exp(-x) would lose digits: at 10 Hz and 192
                // kHz x is only about 0.0003.
                const double exact = -std::expm1(-2.0 * std::numbers::pi * g / double(sr));
                worst = std::max(worst, std::fabs(double(a[k]) / exact - 1.0));
                ASSERT_NEAR(a[k], one_pole_coeff(fs[k], sr), 1e-6f * one_pole_coeff(fs[k], sr)) << sr << " " << fs[k];
            }
        }
        EXPECT_LT(worst, 1e-6) << sr;
    }
    // The clamp and the NaN rule of one_pole_coeff.
    alignas(16) float a[4];
    // 1 Hz rises to 10 and 30000 falls to 0.45 * 48000 = 21600. NaN stays NaN in its own lane, and
    // minus infinity clamps to 10 like the first lane.
    lanes::store(a, one_pole_coeffs(lanes::set(1.0f, 30000.0f, NAN, -INFINITY), 48000.0f));
    EXPECT_EQ(a[0], lanes::lane0(one_pole_coeffs(lanes::splat(10.0f), 48000.0f)));
    EXPECT_EQ(a[1], lanes::lane0(one_pole_coeffs(lanes::splat(21600.0f), 48000.0f)));
    EXPECT_TRUE(std::isnan(a[2]));
    EXPECT_EQ(a[3], a[0]);
}

namespace {

// Settings that move every sample: a wobbling time (gliding, then following a slow sweep,
// then holding, then not finite), feedback and mix (now and then out of range or not finite),
// a cut change, a BBD spell that stops and clears the rings (a Digital one on a BBD echo), a
// Tape spell and their fades.
std::vector<FxSettings> moving_delay_settings(DelayType type, std::size_t n, float sr) {
    // The order of the assignments below matters, as later ones replace earlier ones: the jump to
    // 9 s, for instance, also lands inside the held and the NaN stretches.
    std::vector<FxSettings> s(n, delay_settings(type, 0.05f, 0.6f));
    for (std::size_t i = 0; i < n; ++i) {
        const float x = float(i) / sr;
        FxSettings& r = s[i];
        r.delay_time = 0.002f + 0.002f * std::sin(40.0f * x) + 0.0005f * float(i % 7);
        // The sweep's slope is at most 0.0002 * 3 = 0.0006 s per second, far below the glide's
        // 0.5, so the glide can catch up and then track it.
        if (i > n / 4) r.delay_time = 0.006f + 0.0002f * std::sin(3.0f * x);  // within the glide's pace
        if (i > n / 3 && i < n / 2) r.delay_time = 0.01f;
        if (i > n / 2 && i < n / 2 + 500) r.delay_time = NAN;
        if (i % 1000 == 999) r.delay_time = 9.0f;
        r.delay_fb = 0.5f + 0.45f * std::sin(7.0f * x);
        if (i % 101 == 3) {
            const float odd[4] = {NAN, -0.3f, 3.0f, INFINITY};
            // i / 101 grows by one at each hit, so the four odd values take turns.
            r.delay_fb = odd[(i / 101) % 4];
        }
        r.delay_mix = 0.5f + 0.5f * std::cos(5.0f * x);
        if (i % 97 == 5) r.delay_mix = i % 2 == 0 ? INFINITY : NAN;
        r.delay_hcut = i < n / 5 ? 20000.0f : 3000.0f;
        r.delay_lcut = i < 2 * n / 3 ? 20.0f : 150.0f;
        // About 1500 samples, longer than the 960-sample fade at 48 kHz, so the path left behind
        // really stops before the type changes back.
        if (i > n / 8 && i < n / 8 + 1500)
            r.delay_type = static_cast<std::uint8_t>(type == DelayType::Bbd ? DelayType::Digital : DelayType::Bbd);
        if (i > 3 * n / 4 && i < 3 * n / 4 + 2000) r.delay_type = static_cast<std::uint8_t>(DelayType::Tape);
    }
    return s;
}

}  // namespace

TEST(Delay, BlocksOfMovingSettingsGiveTheSamplesOfProcessBitForBit) {
    // 48 kHz; 8 kHz, where the ring wraps within the run; 2 kHz, where the shortest time
    // reads taps of the same four samples.
    for (const float sr : {48000.0f, 8000.0f, 2000.0f}) {
        for (const DelayType type : {DelayType::Digital, DelayType::PingPong, DelayType::Bbd}) {
            const std::size_t n = sr < 10000.0f ? 60000 : 40000;
            const auto settings = moving_delay_settings(type, n, sr);
            // Noise, so that every tap counts.
            std::vector<float> in_l(n), in_r(n);
            std::uint32_t noise = 12345u;
            for (std::size_t i = 0; i < n; ++i) {
                noise = noise * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly; scaled by 2^-24 and shifted they give noise
                // from -0.5 up to just under 0.5.
                in_l[i] = float(noise >> 8) * 0x1p-24f - 0.5f;
                in_r[i] = i % 5 == 0 ? 0.0f : -in_l[i] * 0.5f;
            }
            // A reset (the rings forget what they hold) at a sample every block size starts at.
            const std::size_t reset_at = 7 * 256 * 11;
            DelayEffect ref;
            ref.prepare(sr, 256);
            std::vector<StereoSample> expected(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (i == reset_at) ref.reset();
                expected[i] = ref.process({in_l[i], in_r[i]}, settings[i]);
            }
            for (const std::size_t block : {1u, 7u, 64u, 256u}) {
                DelayEffect fx;
                fx.prepare(sr, 256);
                std::vector<float> l = in_l, r = in_r;
                for (std::size_t at = 0; at < n; at += block) {
                    if (at == reset_at) fx.reset();
                    // Works in place on fresh copies of the input. The last block may be short:
                    // 40000 samples in sevens leave 2.
                    fx.process_block(l.data() + at, r.data() + at, std::min(block, n - at), settings.data() + at, 1);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(float_bits(l[i]), float_bits(expected[i].left)) << sr << " " << block << " at " << i;
                    ASSERT_EQ(float_bits(r[i]), float_bits(expected[i].right)) << sr << " " << block << " at " << i;
                }
                // Equal output could still hide a different inner state, so the glide must also
                // end at the same time.
                EXPECT_EQ(fx.glided_time(), ref.glided_time());
            }
        }
    }
}
