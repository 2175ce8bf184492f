/*
 * Drives the EQ effect with settings that stay still, switch, move every sample or are hostile,
 * and checks its output against the design functions, against itself run in blocks, or for being
 * finite. Filter memory and band fades carry over from one process call to the next, so the order
 * and number of calls within a test are part of what it expects. The slot accessors expose each
 * band's descriptor, fade and coefficients, which the output alone would not show. Tests that
 * compare two runs give each its own effect, so both start from the same state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/effects/eq/eq_effect.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

using namespace karvel::effects;

namespace {

constexpr float k_sr = 48000.0f;

// RMS gain in dB of a sine through the EQ once its bands have faded in and settled.
double sine_gain_db(const EqSettings& s, double freq, float mix = 1.0f) {
    EqEffect eq(k_sr);
    const int n = 48000;
    double in_sq = 0.0;
    double out_sq = 0.0;
    for (int i = 0; i < n; ++i) {
        const float x = 0.5f * float(std::sin(2.0 * std::numbers::pi * freq * i / k_sr));
        const auto y = eq.process({x, x}, s, mix);
        // The first half second is left out of both sums. It covers the 480-sample fade-in and the
        // filters' ringing, and what remains holds whole cycles of the frequencies used here.
        if (i >= n / 2) {
            in_sq += double(x) * x;
            out_sq += double(y.left) * y.left;
        }
    }
    // Both sums cover the same samples, so the count cancels, and 10 log10 of squares needs no
    // square root: a gain of 2 gives a ratio of 4, or 6.02 dB.
    return 10.0 * std::log10(out_sq / in_sq);
}

}  // namespace

TEST(EqEffect, AllBandsOffPassesClampedInput) {
    EqEffect eq(k_sr);
    const EqSettings flat{};
    // At Mix 0.5 an unclamped dry part would give 0.5 * 150 + 0.5 * 100 = 125 instead of 100.
    auto y = eq.process({150.0f, -0.25f}, flat, 0.5f);
    EXPECT_EQ(y.left, 100.0f);  // clamped in the dry part as well as the wet
    EXPECT_EQ(y.right, -0.25f);
    // Non-finite input is replaced by 0, not clamped to the limit: infinity gives 0, not 100.
    y = eq.process({NAN, INFINITY}, flat, 1.0f);
    EXPECT_EQ(y.left, 0.0f);
    EXPECT_EQ(y.right, 0.0f);
}

TEST(EqEffect, NonFiniteMixCountsAsZero) {
    EqSettings s{};
    // With an 18 dB band running, even a small share of wet signal would break the exact equality
    // below.
    s.mid_gain = 18.0f;
    for (float mix : {NAN, -INFINITY, -1.0f}) {
        EqEffect eq(k_sr);
        for (int i = 0; i < 1000; ++i) {
            const float x = float(std::sin(i * 0.13));
            const auto y = eq.process({x, -x}, s, mix);
            ASSERT_EQ(y.left, x) << mix;
            ASSERT_EQ(y.right, -x) << mix;
        }
    }
}

TEST(EqEffect, SteadyStateFollowsTheDesign) {
    EqSettings s{};
    s.mid_freq = 1000.0f;
    s.mid_gain = 12.0f;
    s.mid_q = 1.0f;
    EXPECT_NEAR(sine_gain_db(s, 1000.0), 12.0, 0.02);
    EXPECT_NEAR(sine_gain_db(s, 1000.0, 0.0f), 0.0, 1e-6);

    EqSettings cut{};
    cut.low_cut = 200.0f;
    cut.high_cut = 4000.0f;
    // One point between the cuts and one an octave outside each, so the passband and both slopes
    // are compared.
    for (double f : {100.0, 1000.0, 8000.0}) {
        EXPECT_NEAR(sine_gain_db(cut, f), eq_response_db(cut, f, k_sr), 0.05) << f;
    }
}

TEST(EqEffect, BandsFadeInAndOutOver10ms) {
    EqEffect eq(k_sr);
    EqSettings s{};
    s.high_gain = 6.0f;
    eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_EQ(eq.slot_band(3).kind, EqBandKind::high_shelf);
    // The first call already takes one fade step. At 48 kHz, 10 ms is 480 samples, so each step is
    // 1/480.
    EXPECT_NEAR(eq.slot_fade(3), 1.0 / 480.0, 1e-9);
    // Brings the total to 479 calls, one short of the full fade; the next call must land on
    // exactly 1.
    for (int i = 1; i < 479; ++i) eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_LT(eq.slot_fade(3), 1.0);
    eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_EQ(eq.slot_fade(3), 1.0);

    // Switched off: keeps its design while it fades out, then the slot empties.
    s.high_gain = 0.0f;
    for (int i = 0; i < 240; ++i) eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_EQ(eq.slot_band(3).kind, EqBandKind::high_shelf);
    EXPECT_NEAR(eq.slot_fade(3), 0.5, 1e-6);
    // Turned on again mid-fade: resumes from the current fade.
    s.high_gain = 3.0f;
    eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_NEAR(eq.slot_fade(3), 0.5 + 1.0 / 480.0, 1e-6);
    // The new gain is taken at once, although the fade continues from where it was.
    EXPECT_EQ(eq.slot_band(3).gain, 3.0f);
    s.high_gain = 0.0f;
    // The fade stands at about 241 steps, so 260 calls empty the slot with some to spare.
    for (int i = 0; i < 260; ++i) eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_EQ(eq.slot_band(3).kind, EqBandKind::off);
    EXPECT_EQ(eq.slot_fade(3), 0.0);

    // Reset empties everything; the next sample fades the band in from 0 again.
    s.high_gain = 6.0f;
    for (int i = 0; i < 600; ++i) eq.process({0.0f, 0.0f}, s, 1.0f);
    eq.reset();
    EXPECT_EQ(eq.slot_band(3).kind, EqBandKind::off);
    eq.process({0.0f, 0.0f}, s, 1.0f);
    EXPECT_NEAR(eq.slot_fade(3), 1.0 / 480.0, 1e-9);
}

// Settings that move every sample (Mid Freq and Gain as under modulation, the cuts and
// shelves too), bands switching on and off mid-block with their fades, a changing Mix, the
// odd NaN setting and hostile input samples: blocks of records of any length give bit for
// bit what process gives sample by sample.
TEST(EqEffect, BlocksOfMovingSettingsMatchSampleBySample) {
    constexpr std::size_t n = 12000;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<FxSettings> records(n);
    std::vector<float> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = float(i);
        left[i] = 0.5f * std::sin(0.03f * t) + 0.1f * std::sin(1.1f * t);
        right[i] = 0.4f * std::sin(0.017f * t);
        const float hostile[] = {nan, std::numeric_limits<float>::infinity(), 150.0f, -150.0f, -0.0f};
        // Since 577 leaves 2 when divided by 5, successive hits step through all five hostile
        // values: -150, NaN, 150, -0, infinity.
        if (i % 577 == 3) left[i] = hostile[i % 5];
        if (i % 613 == 5) right[i] = hostile[(i + 2) % 5];
        FxSettings& s = records[i];
        // Full Mix for the first and last 3000 samples, and between them a Mix drifting within 0.2
        // to 0.8.
        s.eq_mix = i / 3000 % 3 == 0 ? 1.0f : 0.5f + 0.3f * std::sin(0.001f * t);
        s.eq_lcut = i / 2500 % 2 ? 60.0f + 20.0f * std::sin(0.002f * t) : 20.0f;
        s.eq_lfreq = 150.0f;
        s.eq_lgain = i / 1700 % 2 ? 4.0f : 0.0f;
        s.eq_mfreq = 1000.0f + 800.0f * std::sin(0.003f * t);
        // The gain is 0 from sample 4100 to 8199, long enough for the peak to fade out and empty
        // its slot. No switching period in these settings is a multiple of 64, so changes also
        // fall inside the 64 and 256 blocks.
        s.eq_mgain = i / 4100 % 3 == 1 ? 0.0f : 6.0f * std::sin(0.0007f * t);
        s.eq_mq = i / 900 % 2 ? 1.5f : 1.0f;
        s.eq_hfreq = 5000.0f + 1000.0f * std::sin(0.0011f * t);
        s.eq_hgain = i / 2900 % 2 ? -5.0f : 3.0f * float(i / 6000 % 2);
        s.eq_hcut = i / 3300 % 2 ? 9000.0f + 3000.0f * std::sin(0.0013f * t) : 20000.0f;
        if (i % 997 == 500) s.eq_mfreq = nan;
        if (i % 1999 == 700) s.eq_mix = nan;
        // A NaN gain turns the shelf off for one sample. At 2399, where its gain is 4, the fade
        // starts down and must turn back on the next sample.
        if (i % 1499 == 900) s.eq_lgain = nan;
    }
    std::vector<float> want_l(n), want_r(n);
    EqEffect single(k_sr);
    for (std::size_t i = 0; i < n; ++i) {
        const StereoSample y = single.process({left[i], right[i]}, records[i]);
        want_l[i] = y.left;
        want_r[i] = y.right;
    }
    for (const std::size_t block : {1u, 64u, 100u, 256u}) {
        // A fresh effect for each block length, because leftover fades or filter memory would
        // spoil the comparison with the reference.
        EqEffect blocks(k_sr);
        std::vector<float> l = left, r = right;
        // The last block may be short: with 64, 187 blocks cover 11968 samples and 32 remain.
        for (std::size_t at = 0; at < n; at += block)
            blocks.process_block(l.data() + at, r.data() + at, std::min(block, n - at), records.data() + at, 1);
        for (std::size_t i = 0; i < n; ++i) {
            // Comparing bits also tells -0 from 0, which float equality would let through.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(want_l[i])) << block << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(want_r[i])) << block << " " << i;
        }
    }
}

// Whatever moves, one setting at a time or several at once, every band runs exactly the
// design the curve display draws for it: the terms a moving band keeps from its last design
// (shelf frequency, peak gain and Q) are never stale, and the bands that did not move keep
// their coefficients.
TEST(EqEffect, MovingBandsRunTheDisplayedDesign) {
    EqEffect eq(k_sr);
    EqSettings s{};
    s.low_cut = 50.0f;
    s.low_gain = 3.0f;
    s.mid_gain = -4.0f;
    s.high_gain = 2.0f;
    s.high_cut = 12000.0f;
    const auto moves = [](EqSettings& m, int step) {
        const float w = std::sin(0.37f * float(step));
        // Each case holds for 40 steps and comes round twice in 480, so every kind of move also
        // follows a different one and meets the terms it left behind.
        switch (step / 40 % 6) {
            case 0: m.mid_freq = 1000.0f + 600.0f * w; break;
            case 1: m.mid_gain = -4.0f + 3.0f * w; break;
            case 2: m.mid_q = 1.0f + 0.5f * w; break;
            case 3: m.low_freq = 120.0f + 40.0f * w; break;
            case 4: m.high_gain = 2.0f + 1.5f * w; break;
            default:
                m.mid_freq = 2000.0f + 900.0f * w;
                m.mid_q = 2.0f - w;
                m.low_gain = 3.0f * w;
                break;
        }
    };
    std::array<BiquadCoeffs, k_eq_band_count> before{};
    for (int step = 0; step < 480; ++step) {
        const EqSettings was = s;
        moves(s, step);
        eq.process({0.1f, -0.1f}, s, 1.0f);
        const auto was_bands = eq_band_descriptors(was);
        const auto bands = eq_band_descriptors(s);
        for (int i = 0; i < k_eq_band_count; ++i) {
            // An empty slot has no design to compare.
            if (eq.slot_band(i).kind == EqBandKind::off) continue;
            ASSERT_EQ(eq.slot_coeffs(i), design_eq_band(eq.slot_band(i), k_sr)) << "step " << step << " slot " << i;
            // Step 0 is skipped because nothing has been stored in before yet. Equality is exact,
            // so a band whose descriptor is unchanged must not drift through redesign.
            if (step > 0 && bands[i] == was_bands[i]) {
                ASSERT_EQ(eq.slot_coeffs(i), before[i]) << "step " << step << " slot " << i;
            }
            before[i] = eq.slot_coeffs(i);
        }
    }
}

TEST(EqEffect, ExtremesStayFinite) {
    EqEffect eq(k_sr);
    EqSettings s{};
    const float hostile[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, 5.0f};
    unsigned seed = 1;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned wraparound makes this a repeatable sequence. Separate bits choose the value and
        // the field, and settings persist, so hostile values pile up across bands.
        seed = seed * 1664525u + 1013904223u;
        const float v = hostile[(seed >> 16) % 7];
        switch ((seed >> 8) % 9) {
            case 0: s.low_cut = v; break;
            case 1: s.low_freq = v; break;
            case 2: s.low_gain = v; break;
            case 3: s.mid_freq = v; break;
            case 4: s.mid_gain = v; break;
            case 5: s.mid_q = v; break;
            case 6: s.high_freq = v; break;
            case 7: s.high_gain = v; break;
            default: s.high_cut = v; break;
        }
        // Multiplier and increment are both odd, so the low bit flips each time and the input
        // alternates between -100 and 100, the limits of the input clamp.
        const float x = (seed & 1) ? 100.0f : -100.0f;
        const auto y = eq.process({x, -x}, s, (seed & 2) ? 1.0f : NAN);
        ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << i;
    }
}

TEST(EqEffect, Harness) {
    tarnel_test::HarnessOptions opt;
    opt.base.eq_mix = 1.0f;
    opt.base.eq_lcut = 80.0f;
    opt.base.eq_mgain = 9.0f;
    opt.base.eq_hcut = 9000.0f;
    EqEffect a, b;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    // By now a has been through the two checks above while b is unused, so they start with
    // different histories.
    tarnel_test::expect_reset_deterministic(a, b, opt);
}

TEST(EqEffect, ProcessDoesNotAllocate) {
    EqEffect eq(k_sr);
    EqSettings s{};
    s.low_cut = 60.0f;
    s.high_cut = 9000.0f;
    // Opened after the effect is built, so allocations in its constructor are not counted.
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 5000; ++i) {
        s.mid_gain = float(i % 100) * 0.1f;  // redesigns every sample
        // Switches every 1000 samples, longer than the 480-sample fade, so the slot fills and
        // empties completely while allocations are counted.
        s.low_gain = (i / 1000) % 2 ? 3.0f : 0.0f;
        eq.process({0.3f, -0.3f}, s, 1.0f);
    }
    eq.reset();
    EXPECT_EQ(scope.count(), 0u);
}
