// The chain's transitions heard on a 220 Hz sine: an order change of running effects and a Mix
// rising from 0 must not step the output by more than the signal itself steps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "karvel/src/effects/chain/fx_chain.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

using K = EffectKind;
constexpr float k_rate = 48000.0f;
constexpr int k_block = 64;

float sine(int n) { return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * static_cast<float>(n) / k_rate); }

// The largest sample-to-sample step of the left output over [from, to).
float largest_step(const std::vector<float>& y, int from, int to) {
    float worst = 0.0f;
    for (int n = from + 1; n < to; ++n)
        worst = std::fmax(worst, std::fabs(y[static_cast<std::size_t>(n)] - y[static_cast<std::size_t>(n - 1)]));
    return worst;
}

struct ChainRun {
    FxChain chain{k_rate, k_block};
    std::vector<float> out;
    int n = 0;

    void blocks(int count, const FxBlockInputs& in, const FxSettings& s) {
        blocks_with(count, in, [&](int) { return s; });
    }
    // Settings of each sample from `at`.
    template <typename Settings>
    void blocks_with(int count, const FxBlockInputs& in, Settings&& at) {
        for (int b = 0; b < count; ++b) {
            chain.update_order(in);
            float left[k_block];
            float right[k_block];
            FxSettings s[k_block];
            for (int i = 0; i < k_block; ++i) {
                left[i] = right[i] = sine(n + i);
                s[i] = at(n + i);
            }
            chain.process_block(left, right, k_block, s);
            out.insert(out.end(), left, left + k_block);
            n += k_block;
        }
    }
};

FxBlockInputs inputs(std::initializer_list<K> on, std::array<std::int32_t, 8> slots) {
    FxBlockInputs in;
    for (K k : on) in.on[index_of(k)] = true;
    in.slots = slots;
    return in;
}

TEST(FxChainTransitions, ReorderingRunningEffectsIsAsSmoothAsTheSignal) {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.filter_cutoff = 800.0f;
    s.filter_res = 0.6f;
    s.dist_mix = 1.0f;
    s.dist_drive = 12.0f;
    s.dist_shape = 1;
    ChainRun run;
    run.blocks(1, inputs({}, {1, 2, 3, 4, 5, 6, 7, 8}), s);
    run.blocks(150, inputs({K::Filter, K::Distortion}, {1, 2, 3, 4, 5, 6, 7, 8}), s);
    const int steady_end = run.n;
    const float ordinary = largest_step(run.out, steady_end - 4800, steady_end);
    // The rack's drag: several order edits in a row, one per block, ending with Distortion
    // before Filter.
    run.blocks(1, inputs({K::Filter, K::Distortion}, {2, 2, 3, 4, 5, 6, 7, 8}), s);
    run.blocks(1, inputs({K::Filter, K::Distortion}, {2, 1, 3, 4, 5, 6, 7, 8}), s);
    run.blocks(1, inputs({K::Filter, K::Distortion}, {2, 1, 0, 4, 5, 6, 7, 8}), s);
    run.blocks(1, inputs({K::Filter, K::Distortion}, {2, 1, 3, 4, 5, 6, 7, 8}), s);
    run.blocks(100, inputs({K::Filter, K::Distortion}, {2, 1, 3, 4, 5, 6, 7, 8}), s);
    EXPECT_EQ(run.chain.order()[0], K::Distortion);
    EXPECT_EQ(run.chain.order()[1], K::Filter);
    EXPECT_FALSE(run.chain.order_pending());
    EXPECT_EQ(run.chain.crossfade(K::Filter), 1.0f);
    EXPECT_EQ(run.chain.crossfade(K::Distortion), 1.0f);
    const float across = largest_step(run.out, steady_end - 64, run.n);
    EXPECT_GT(ordinary, 0.005f);
    EXPECT_LE(across, 1.5f * ordinary) << "ordinary step " << ordinary;
}

TEST(FxChainTransitions, EffectsThatStayInPlaceKeepRunningThroughAReorder) {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.eq_mix = 1.0f;
    ChainRun run;
    run.blocks(1, inputs({}, {1, 2, 3, 4, 5, 6, 7, 8}), s);
    run.blocks(20, inputs({K::Filter, K::Eq}, {1, 2, 3, 4, 5, 6, 7, 8}), s);
    // Chorus and Flanger swap; neither runs, so the order is taken at once and nothing fades.
    run.blocks(1, inputs({K::Filter, K::Eq}, {1, 2, 4, 3, 5, 6, 7, 8}), s);
    EXPECT_EQ(run.chain.order()[2], K::Flanger);
    EXPECT_FALSE(run.chain.order_pending());
    EXPECT_EQ(run.chain.crossfade(K::Filter), 1.0f);
    EXPECT_EQ(run.chain.crossfade(K::Eq), 1.0f);
    // The EQ moves to the front: one of the two fades out, the other keeps running.
    run.blocks(1, inputs({K::Filter, K::Eq}, {7, 1, 2, 4, 3, 5, 6, 8}), s);
    EXPECT_TRUE(run.chain.order_pending());
    EXPECT_NE(run.chain.held_for_order(K::Eq), run.chain.held_for_order(K::Filter));
    const K held = run.chain.held_for_order(K::Eq) ? K::Eq : K::Filter;
    const K kept = held == K::Eq ? K::Filter : K::Eq;
    EXPECT_EQ(run.chain.crossfade(kept), 1.0f);
    EXPECT_LT(run.chain.crossfade(held), 1.0f);
    run.blocks(20, inputs({K::Filter, K::Eq}, {7, 1, 2, 4, 3, 5, 6, 8}), s);
    EXPECT_EQ(run.chain.order()[0], K::Eq);
    EXPECT_FALSE(run.chain.order_pending());
    EXPECT_EQ(run.chain.crossfade(K::Eq), 1.0f);
    EXPECT_EQ(run.chain.crossfade(K::Filter), 1.0f);
}

// Mix taken from 0 to 0.5 as its 20 ms smoother does, for every effect with a Mix test.
TEST(FxChainTransitions, MixRisingFromZeroKeepsTheDrySignal) {
    for (const K kind : {K::Filter, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}) {
        const FxSettings s = FxSettings::DEFAULTS;  // every Mix 0
        const FxBlockInputs on = inputs({kind}, {1, 2, 3, 4, 5, 6, 7, 8});
        ChainRun run;
        run.blocks(1, inputs({}, {1, 2, 3, 4, 5, 6, 7, 8}), s);
        // Running at Mix 0.5, taken down to 0 (automation or an LFO through 0), held there,
        // then brought back up.
        int fall = 40 * k_block;
        int rise = 80 * k_block;
        auto mix_at = [&](int n) {
            if (n < fall) return 0.5f;
            if (n < rise) return 0.5f * std::fmax(0.0f, 1.0f - static_cast<float>(n + 1 - fall) / 960.0f);
            return 0.5f * std::fmin(1.0f, static_cast<float>(n + 1 - rise) / 960.0f);
        };
        const auto settings_at = [&](int n) {
            FxSettings m = s;
            tarnel_test::mix_field(m, kind) = mix_at(n);
            return m;
        };
        run.blocks_with(80, on, settings_at);
        const float ordinary = largest_step(run.out, rise - 1200, rise);
        run.blocks_with(15, on, settings_at);
        const float across = largest_step(run.out, rise - 1, rise + 960);
        EXPECT_LE(across, 1.25f * ordinary) << effect_kind_name(kind) << ", ordinary step " << ordinary;
        // The first samples after the rise are still essentially the dry sine.
        for (int n = rise; n < rise + 8; ++n)
            EXPECT_NEAR(run.out[static_cast<std::size_t>(n)], sine(n), 0.02f) << effect_kind_name(kind) << " @ " << n;
    }
}

}  // namespace
}  // namespace karvel::effects
