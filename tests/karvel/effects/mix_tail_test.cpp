#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "karvel/src/effects/chain/fx_chain.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

// The chain tests each effect's own Mix: every kind reads and sets its field and no other; a
// value naming no effect reads 0 and sets nothing.
TEST(MixTail, EachKindReadsAndSetsItsOwnMixField) {
    for (const EffectKind kind : k_all_effect_kinds) {
        FxSettings s = FxSettings::DEFAULTS;
        set_effect_mix(s, kind, 0.25f);
        EXPECT_EQ(effect_mix(s, kind), 0.25f) << effect_kind_name(kind);
        FxSettings expected = FxSettings::DEFAULTS;
        tarnel_test::mix_field(expected, kind) = 0.25f;
        EXPECT_EQ(s, expected) << effect_kind_name(kind);
    }
    const auto none = static_cast<EffectKind>(k_effect_count);
    FxSettings s = FxSettings::DEFAULTS;
    s.rotary_mix = s.filter_mix = 1.0f;
    const FxSettings before = s;
    set_effect_mix(s, none, 0.25f);
    EXPECT_EQ(s, before);
    EXPECT_EQ(effect_mix(s, none), 0.0f);
}

// A non-finite Mix counts as 0: the effects that end in the plain dry/wet tail give back
// their input exactly, and none of the eight lets NaN reach the output.
TEST(MixTail, NonFiniteMixGivesTheDrySignal) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const EffectKind kind : k_all_effect_kinds) {
        for (const float mix : {nan, inf, -inf}) {
            FxChain chain(48000.0f, 64);
            FxSettings s = FxSettings::DEFAULTS;
            s.filter_cutoff = 500.0f;
            s.delay_time = 0.001f;  // wet signal present from the first samples
            tarnel_test::mix_field(s, kind) = mix;
            const bool plain_tail = kind == EffectKind::Filter || kind == EffectKind::Chorus ||
                                    kind == EffectKind::Flanger || kind == EffectKind::Delay || kind == EffectKind::Reverb;
            for (int i = 0; i < 2000; ++i) {
                const StereoSample in{0.5f * std::sin(0.05f * static_cast<float>(i)), (i % 7 == 0) ? 0.8f : -0.1f};
                const StereoSample out = chain.process_effect(kind, in, s);
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right))
                    << effect_kind_name(kind) << " mix " << mix << " sample " << i;
                if (plain_tail) {
                    ASSERT_EQ(out, in) << effect_kind_name(kind) << " mix " << mix << " sample " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace karvel::effects
