#include <gtest/gtest.h>

#include <cmath>

#include "karvel/src/effects/chain/fx_chain.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

// The whole chain with every effect switched on, as one unit for the shared harness.
struct AllOnChain {
    FxChain chain;
    void prepare(float sample_rate, std::size_t max_block) {
        chain.prepare(sample_rate, max_block);
        FxBlockInputs in;
        in.on.fill(true);
        in.reverb_predelay_s = 0.01f;
        chain.update_order(in);
    }
    void reset() noexcept { chain.reset(); }
    StereoSample process(StereoSample in, const FxSettings& s) noexcept { return chain.process(in, s); }
};

FxSettings all_wanted() {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    s.eq_mgain = 6.0f;
    return s;
}

// Mixes are applied as given by several effects, so a mix that is itself absurd may spoil
// the output; everything else must not.
bool absurd_mix(const FxSettings& s) {
    for (float m :
         {s.filter_mix, s.dist_mix, s.chorus_mix, s.flanger_mix, s.delay_mix, s.reverb_mix, s.eq_mix, s.rotary_mix}) {
        if (!(std::fabs(m) < 1.0e6f)) return true;
    }
    return false;
}

TEST(FxChainHarness, ExtremesStayFiniteAndResetIsDeterministic) {
    tarnel_test::HarnessOptions opt;
    opt.base = all_wanted();
    opt.samples_per_case = 64;
    opt.recovery_samples = 2048;
    opt.skip_settings = absurd_mix;
    AllOnChain a, b;
    tarnel_test::expect_finite_with_extreme_settings(a, opt);
    tarnel_test::expect_recovers_from_hostile_input(a, opt);
    // The rotors and the reverb's modulation run on through a reset.
    tarnel_test::expect_reset_deterministic(a, b, opt, [](AllOnChain& from, AllOnChain& to) {
        to.chain.rotary().horn = from.chain.rotary().horn;
        to.chain.rotary().drum = from.chain.rotary().drum;
        to.chain.reverb().hall.oscillators = from.chain.reverb().hall.oscillators;
        to.chain.reverb().plate.oscillator = from.chain.reverb().plate.oscillator;
    });
}

}  // namespace
}  // namespace karvel::effects
