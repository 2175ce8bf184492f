/*
 * Tests what the chain does around its effects: their order, switching with 10 ms fades, rate
 * limits, reset, latency, reverb pre-delay and freedom from allocation. Switches and slots enter
 * once per block through update_order; audio and settings follow through process or process_block.
 * For each effect the chain keeps a switch, a pending just_on flag, a cross-fade of the output and
 * a ramp of the input, and these tests read them back between samples. Several tests begin with an
 * update that has nothing on, because an effect already on in the first update does not count as
 * switched on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/effects/chain/sample_rate.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/non_finite.h"

namespace karvel::effects {
namespace {

using K = EffectKind;
using tarnel_test::k_inf;
using tarnel_test::k_nan;

TEST(FxOrder, FromSlots) {
    struct Case {
        std::vector<std::int32_t> slots;
        FxOrder order;
    };
    // Values 1 to 8 name the effects in default order, and anything else is ignored. The first
    // mention of an effect places it, repeats are dropped, and effects not named follow in default
    // order: {3, 3, 1, 9, ...} gives Chorus, Filter, then Distortion, Flanger and the rest. The
    // last case shows that entries past the eighth are still read.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, k_identity_fx_order},
        {{0, 0, 0, 0, 0, 0, 0, 0}, k_identity_fx_order},
        {{}, k_identity_fx_order},
        {{8, 8, 8, 8, 8, 8, 8, 8}, {K::Rotary, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq}},
        {{3, 3, 1, 9, 0, 0, 0, 0}, {K::Chorus, K::Filter, K::Distortion, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}},
        {{-1, 15, 6, 16, 1, -7, 255, 2},
         {K::Reverb, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Eq, K::Rotary}},
        {{8, 7, 6, 5, 4, 3, 2, 1}, {K::Rotary, K::Eq, K::Reverb, K::Delay, K::Flanger, K::Chorus, K::Distortion, K::Filter}},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5},
         {K::Distortion, K::Delay, K::Filter, K::Chorus, K::Flanger, K::Reverb, K::Eq, K::Rotary}},
    };
    for (const Case& c : cases) EXPECT_EQ(fx_order_from_slots(c.slots), c.order);
}

FxBlockInputs switches(std::initializer_list<K> on) {
    FxBlockInputs in;
    for (K k : on) in.on[index_of(k)] = true;
    return in;
}

// The default mix is 0, and the chain skips a switched-on filter at that mix, so tests that need
// it running start from these settings.
FxSettings filter_wanted() {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.filter_cutoff = 20000.0f;
    return s;
}

TEST(FxChain, SampleRateIsSanitisedBeforeAnythingIsSized) {
    struct Case {
        float in, out;
    };
    // Two rules apply: a rate that is not finite or not above 0 becomes 48000, while a finite
    // positive one is limited to 8000 to 768000.
    for (Case c : {Case{44100.0f, 44100.0f}, Case{192000.0f, 192000.0f}, Case{k_nan, 48000.0f}, Case{k_inf, 48000.0f},
                   Case{-k_inf, 48000.0f}, Case{-44100.0f, 48000.0f}, Case{0.0f, 48000.0f}, Case{1.0f, 8000.0f},
                   Case{1.0e12f, 768000.0f}, Case{std::numeric_limits<float>::max(), 768000.0f}}) {
        FxChain chain(c.in, 512);
        EXPECT_EQ(chain.sample_rate(), c.out) << c.in;
    }
    // The smallest positive float is still a positive rate, so it is raised to the lower limit and
    // not replaced by 48000 as 0 is.
    EXPECT_EQ(sanitize_fx_sample_rate(std::numeric_limits<float>::denorm_min()), 8000.0f);
    EXPECT_EQ(FxChain{}.sample_rate(), 44100.0f);
}

// Every unit is rebuilt by prepare: a chain that has played at one rate and is prepared for
// another sounds exactly like a chain newly built at the second rate.
TEST(FxChain, PreparingAgainLeavesNothingOfThePreviousRateOrHistory) {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    s.dist_drive = 4.0f;
    s.eq_mgain = 6.0f;
    s.reverb_type = 1;
    s.rotary_speed = 2;
    FxBlockInputs all_on;
    all_on.on.fill(true);
    all_on.reverb_predelay_s = 0.02f;
    // Plays pseudo-random noise through the chain and returns the output, each block as 64 left
    // and then 64 right samples. The seed is a copy, so equal seeds give equal input in separate
    // calls.
    const auto play = [&](FxChain& chain, std::uint32_t seed, int blocks) {
        std::vector<float> out;
        float left[64];
        float right[64];
        for (int b = 0; b < blocks; ++b) {
            chain.update_order(all_on);
            for (int i = 0; i < 64; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, which a float holds exactly, so the sample lies from
                // -0.5 to just under 0.5 with no rounding.
                left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                right[i] = -0.5f * left[i];
            }
            chain.process_block(left, right, 64, {&s, 1});
            out.insert(out.end(), left, left + 64);
            out.insert(out.end(), right, right + 64);
        }
        return out;
    };
    FxChain played(44100.0f, 64);
    // This run fills delay lines, filter states and fades at the first rate, with a seed of its
    // own. Anything that survives prepare would set the later output apart from the fresh chain's.
    play(played, 7u, 200);
    played.prepare(96000.0f, 64);
    FxChain fresh(96000.0f, 64);
    const std::vector<float> again = play(played, 11u, 100);
    const std::vector<float> expected = play(fresh, 11u, 100);
    // Searching for the first mismatch makes a failure report one position instead of thousands of
    // differing samples.
    std::size_t first_difference = 0;
    while (first_difference < expected.size() && again[first_difference] == expected[first_difference]) ++first_difference;
    EXPECT_EQ(first_difference, expected.size());
}

// Switched off in one block and on in the next: cross-fade and input ramp both take 10 ms.
void expect_fade_in(float sample_rate, int samples_to_full) {
    FxChain chain(sample_rate, 512);
    // An empty update comes first so that the next one is a real change from off to on.
    chain.update_order(switches({}));
    chain.update_order(switches({K::Filter}));
    ASSERT_TRUE(chain.just_on(K::Filter));
    const FxSettings s = filter_wanted();
    const float step = 1.0f / (0.01f * sample_rate);
    for (int n = 0; n <= samples_to_full + 1; ++n) {
        // The ramp is read before the call because a sample is scaled by the ramp as it stood,
        // while the cross-fade moves first. In sample n the fade is (n + 1) / 480 and the ramp n /
        // 480 at 48 kHz, so the fade is full in sample 479 and the ramp from sample 480.
        const float ramp_before = chain.input_ramp(K::Filter);
        chain.process({1.0f, 1.0f}, s);
        const float fade = chain.crossfade(K::Filter);
        if (n == 0) {
            EXPECT_FLOAT_EQ(fade, step);
            EXPECT_EQ(ramp_before, 0.0f);  // the first sample feeds silence
        }
        if (n == 1) {
            EXPECT_FLOAT_EQ(ramp_before, step);
        }
        if (n < samples_to_full - 1) {
            EXPECT_LT(fade, 1.0f) << n;
        } else {
            EXPECT_EQ(fade, 1.0f) << "fade reaches 1 in sample " << samples_to_full - 1;
        }
        if (n < samples_to_full) {
            EXPECT_LT(ramp_before, 1.0f) << n;
        } else {
            EXPECT_EQ(ramp_before, 1.0f) << "full input from sample " << samples_to_full;
        }
    }
    // Processing the effect has used up the pending switch-on.
    EXPECT_FALSE(chain.just_on(K::Filter));
}

TEST(FxChain, CrossFadeAndInputRampTakeTenMilliseconds) {
    // The second argument is 0.01 times the rate, the number of samples in 10 ms.
    expect_fade_in(48000.0f, 480);
    expect_fade_in(44100.0f, 441);
}

TEST(FxChain, OnWhenTheFirstBlockArrivesStartsAtFullCrossFadeWithRampedInput) {
    FxChain chain(48000.0f, 512);
    // There is no earlier update in which the filter was off, so this is no switch-on and no
    // cross-fade from the dry signal follows.
    chain.update_order(switches({K::Filter}));
    EXPECT_FALSE(chain.just_on(K::Filter));
    FxSettings s = filter_wanted();
    s.filter_mix = 1.0f;
    const StereoSample y0 = chain.process({1.0f, -1.0f}, s);
    EXPECT_EQ(chain.crossfade(K::Filter), 1.0f);
    // Full cross-fade of an effect fed silence: the output starts from silence too.
    EXPECT_EQ(y0, (StereoSample{0.0f, 0.0f}));
}

TEST(FxChain, DistortionCrossFadesFromItsDryInputAndReportsLatency) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({K::Distortion}));
    // The latency follows the switch at once, before a sample has been processed.
    EXPECT_EQ(chain.latency(), 31u);
    EXPECT_EQ(fx_latency(chain), 31u);
    FxSettings s = FxSettings::DEFAULTS;  // dist_mix 0: still processed
    chain.process({0.5f, 0.5f}, s);
    EXPECT_TRUE(chain.active(K::Distortion));
    // Distortion fades in even when it is on in the first update, unlike the filter in the test
    // before.
    EXPECT_FLOAT_EQ(chain.crossfade(K::Distortion), 1.0f / 480.0f);

    chain.update_order(switches({}));
    EXPECT_EQ(chain.latency(), 0u);
    // Fading out keeps it processed until the fade reaches 0.
    chain.process({0.5f, 0.5f}, s);
    // One sample had raised the fade to 1/480, so one sample of fading out brings it back to 0 and
    // processing stops.
    EXPECT_FALSE(chain.active(K::Distortion));
    EXPECT_EQ(chain.crossfade(K::Distortion), 0.0f);
}

TEST(FxChain, OnWithMixZeroIsBitIdenticalAndUntouched) {
    FxChain chain(48000.0f, 512);
    // Distortion is left out because it runs even at mix 0 and would delay the signal.
    chain.update_order(switches({K::Filter, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}));
    const FxSettings s = FxSettings::DEFAULTS;
    for (int n = 0; n < 100; ++n) {
        const StereoSample in{std::sin(0.3f * static_cast<float>(n)), 0.25f};
        EXPECT_EQ(chain.process(in, s), in);
    }
    for (K k : k_all_effect_kinds) EXPECT_FALSE(chain.active(k));
    EXPECT_EQ(chain.filter().channel(0).s1, 0.0f);
}

TEST(FxChain, RaisingTheMixLaterRestartsWithTheOutputFadingInOverTheDrySignal) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({}));
    chain.update_order(switches({K::Filter}));
    FxSettings s = FxSettings::DEFAULTS;
    chain.process({1.0f, 1.0f}, s);  // mix 0: not wanted, just_on stays
    // A mix of 0 leaves the switch-on pending, so the fade starts only when the filter is first
    // wanted.
    EXPECT_TRUE(chain.just_on(K::Filter));
    s = filter_wanted();
    chain.process({1.0f, 1.0f}, s);
    EXPECT_FLOAT_EQ(chain.crossfade(K::Filter), 1.0f / 480.0f);  // the switch-on is still pending

    for (int n = 0; n < 1000; ++n) chain.process({1.0f, 1.0f}, s);
    s.filter_mix = 0.0f;
    chain.process({1.0f, 1.0f}, s);
    // Lowering the mix to 0 stops the filter in the same sample, with no fade out.
    EXPECT_FALSE(chain.active(K::Filter));
    s.filter_mix = 1.0f;
    s.filter_cutoff = 100.0f;
    // The restarted filter counts for 1/480 of the output and the dry input for 479/480, about
    // 0.998, which is why the result stays above 0.99 although a 100 Hz filter has barely begun to
    // respond. Its input needs no ramp because the cross-fade already hides the start.
    const StereoSample y = chain.process({1.0f, 1.0f}, s);
    EXPECT_TRUE(chain.active(K::Filter));
    EXPECT_FLOAT_EQ(chain.crossfade(K::Filter), 1.0f / 480.0f);
    EXPECT_EQ(chain.input_ramp(K::Filter), 1.0f);   // fed its whole input
    EXPECT_NE(chain.filter().channel(0).s1, 0.0f);  // reset, then fed the input
    EXPECT_GT(y.left, 0.99f);                       // the dry signal is still there
    for (int n = 0; n < 600; ++n) chain.process({1.0f, 1.0f}, s);
    EXPECT_EQ(chain.crossfade(K::Filter), 1.0f);
}

TEST(FxChain, SwitchingOffAndOnWithinTheFadeResumesWithoutReset) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({}));
    chain.update_order(switches({K::Filter}));
    const FxSettings s = filter_wanted();
    for (int n = 0; n < 600; ++n) chain.process({1.0f, 1.0f}, s);
    ASSERT_EQ(chain.crossfade(K::Filter), 1.0f);
    chain.update_order(switches({}));
    for (int n = 0; n < 100; ++n) chain.process({1.0f, 1.0f}, s);
    // A hundred samples of fading out leave 380/480, about 0.79.
    EXPECT_NEAR(chain.crossfade(K::Filter), 1.0f - 100.0f / 480.0f, 1e-4f);
    const float s2 = chain.filter().channel(0).s2;
    EXPECT_NE(s2, 0.0f);
    chain.update_order(switches({K::Filter}));
    chain.process({1.0f, 1.0f}, s);
    // The fade turns round where it was and gains one step, to 381/480. A restart would have shown
    // 1/480 here and cleared the state.
    EXPECT_NEAR(chain.crossfade(K::Filter), 1.0f - 99.0f / 480.0f, 1e-4f);
    EXPECT_EQ(chain.input_ramp(K::Filter), 1.0f);
    EXPECT_NE(chain.filter().channel(0).s2, 0.0f);
}

TEST(FxChain, NanMixKeepsTheEffectProcessed) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({K::Eq, K::Filter}));
    FxSettings s = FxSettings::DEFAULTS;
    s.eq_mix = k_nan;
    s.filter_mix = -k_inf;
    chain.process({0.1f, 0.1f}, s);
    // A mix at or below 0 stops an effect. NaN fails that comparison and keeps the equaliser
    // running, while minus infinity meets it and stops the filter.
    EXPECT_TRUE(chain.active(K::Eq));
    EXPECT_FALSE(chain.active(K::Filter));
}

TEST(FxChain, SwitchOnDetection) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({K::Delay}));
    EXPECT_FALSE(chain.just_on(K::Delay));  // on from the start
    chain.update_order(switches({}));
    EXPECT_FALSE(chain.just_on(K::Delay));
    chain.update_order(switches({K::Delay}));
    EXPECT_TRUE(chain.just_on(K::Delay));
    // No sample was processed since the last update, so a second update with the same switches
    // must not lose the pending start.
    chain.update_order(switches({K::Delay}));
    EXPECT_TRUE(chain.just_on(K::Delay));  // stays raised until processed
    // Switching off before any processing cancels the pending start.
    chain.update_order(switches({}));
    EXPECT_FALSE(chain.just_on(K::Delay));
}

TEST(FxChain, OrderComesFromTheSlots) {
    FxChain chain(48000.0f, 512);
    FxBlockInputs in = switches({});
    in.slots = {3, 3, 1, 9, 0, 0, 0, 0};
    chain.update_order(in);
    EXPECT_EQ(chain.order()[0], K::Chorus);
    EXPECT_EQ(chain.order()[1], K::Filter);
    EXPECT_EQ(chain.order()[7], K::Rotary);
}

TEST(FxChain, ResetKeepsSwitchesOrderAndPendingSwitchOn) {
    FxChain chain(48000.0f, 512);
    chain.update_order(switches({}));
    FxBlockInputs in = switches({K::Filter, K::Eq});
    // Slot value 7 is the equaliser, so it moves ahead of the filter and shows whether reset
    // restores the default order.
    in.slots = {7, 1, 0, 0, 0, 0, 0, 0};
    chain.update_order(in);
    FxSettings s = filter_wanted();
    // After 50 samples the filter is partway through its fade and has used its switch-on, while
    // the equaliser at mix 0 has not. Reset is thus tried on both conditions.
    for (int n = 0; n < 50; ++n) chain.process({1.0f, 1.0f}, s);
    chain.reset();
    for (K k : k_all_effect_kinds) {
        EXPECT_FALSE(chain.active(k));
        EXPECT_EQ(chain.crossfade(k), 0.0f);
        EXPECT_EQ(chain.input_ramp(k), 0.0f);
    }
    EXPECT_EQ(chain.filter().channel(0).s1, 0.0f);
    EXPECT_TRUE(chain.on(K::Filter));
    EXPECT_TRUE(chain.just_on(K::Eq));  // mix 0 so far: still pending
    EXPECT_EQ(chain.order()[0], K::Eq);
    // Back at full cross-fade at once, the input ramping from silence.
    EXPECT_EQ(chain.process({1.0f, 1.0f}, s), (StereoSample{0.0f, 0.0f}));
    // With the filter's switch-on already used, it restarts as if on from the first block: full
    // cross-fade over a silent input.
    EXPECT_EQ(chain.crossfade(K::Filter), 1.0f);
}

TEST(FxChain, AudioPathDoesNotAllocate) {
    FxChain chain(48000.0f, 512);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    // Counting begins after the chain is built, so memory taken during construction does not
    // count. Switching, fades, steady running, reset and the restart after it all fall within the
    // scope.
    tarnel_test::AllocationScope scope;
    chain.update_order(switches({}));
    chain.update_order(switches({K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}));
    for (int n = 0; n < 2000; ++n) chain.process({std::sin(0.01f * static_cast<float>(n)), 0.0f}, s);
    chain.reset();
    for (int n = 0; n < 100; ++n) chain.process({0.5f, 0.5f}, s);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace karvel::effects

namespace karvel::effects {
namespace {

TEST(FxChain, ReverbPreDelayIsSetOncePerBlock) {
    FxChain chain(48000.0f, 512);
    FxBlockInputs in;
    struct Case {
        float seconds;
        std::uint64_t samples;
    };
    // The pre-delay is capped at a quarter second, 0.25 * 48000 = 12000 samples, or at the
    // reverb's own maximum if that is smaller. NaN and infinity land on this cap and negative
    // times on 0; 0.012 s gives 576.
    const std::uint64_t quarter = std::min<std::uint64_t>(12000, chain.reverb().max_predelay());
    for (Case c :
         {Case{0.012f, 576}, Case{0.3f, quarter}, Case{-0.1f, 0}, Case{0.25f, quarter},
          Case{std::numeric_limits<float>::quiet_NaN(), quarter}, Case{std::numeric_limits<float>::infinity(), quarter}}) {
        in.reverb_predelay_s = c.seconds;
        // The target is set by the update alone; no audio needs to run before it can be read.
        chain.update_order(in);
        EXPECT_EQ(chain.reverb().predelay_target, c.samples) << c.seconds;
    }
}

}  // namespace
}  // namespace karvel::effects

namespace karvel::effects {
namespace {

// The reported latency is what the distortion really delays: a small impulse peaks 31
// samples later, wet or dry.
TEST(FxChain, ReportedLatencyMatchesTheDistortionsDelay) {
    for (float mix : {0.0f, 1.0f}) {
        FxChain chain(48000.0f, 64);
        FxBlockInputs in;
        in.on[index_of(EffectKind::Distortion)] = true;
        chain.update_order(in);
        FxSettings s = FxSettings::DEFAULTS;
        s.dist_mix = mix;
        s.dist_tone = 1.0f;
        // Silence for 2000 samples outlasts the 480-sample fades, so the impulse meets an effect
        // at full level.
        for (int n = 0; n < 2000; ++n) chain.process({0.0f, 0.0f}, s);
        int peak_at = -1;
        float peak = 0.0f;
        for (int n = 0; n < 200; ++n) {
            // At 0.01 the impulse is small, so the distortion hardly bends it and the peak
            // position shows the delay.
            const StereoSample y = chain.process({n == 0 ? 0.01f : 0.0f, 0.0f}, s);
            // The strict comparison keeps the earliest of equal peaks, and an output that stays
            // silent leaves peak_at at -1, which fails the check.
            if (std::fabs(y.left) > peak) {
                peak = std::fabs(y.left);
                peak_at = n;
            }
        }
        EXPECT_EQ(peak_at, static_cast<int>(chain.latency())) << "mix " << mix;
    }
}

}  // namespace
}  // namespace karvel::effects
