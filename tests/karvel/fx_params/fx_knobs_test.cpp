/*
 * Checks what is derived from one FxParams tree: the knob lists, modulation targets and pad
 * assignments, the edits that rewrite the effect order, and the effect chain's reading of slots
 * and switches. Several checks compare addresses as well as values, so a knob bound to the wrong
 * parameter fails even if both hold the same number. A slot holds an effect's index plus one, or 0
 * when empty, and an edit carries a normalized value that the slot's own to_plain turns back. The
 * trees are const, yet set_plain and set_normalized still change their values.
 */
#include <gtest/gtest.h>

#include <set>

#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/params/fx/fx_knobs.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/params/fx/fx_order_edits.h"

namespace karvel::params::fx {
namespace {

using K = EffectKind;

TEST(FxKnobs, ListsAndModIndices) {
    const FxParams p;
    // Ordered by effects::index_of. The counts add up to 50, the number of described fields that
    // SpansMatchTheParameters expects.
    const std::size_t counts[] = {3, 8, 8, 7, 5, 5, 10, 4};
    const FxModTargets targets = fx_mod_targets(p);
    std::set<int> seen;
    for (K k : effects::k_all_effect_kinds) {
        const auto list = fx_knob_list(p, k);
        EXPECT_EQ(list.size(), counts[effects::index_of(k)]);
        EXPECT_EQ(list.size(), fx_knob_count(k));
        for (const FxKnob& knob : list) {
            ASSERT_NE(knob.parameter, nullptr);
            // Knobs without a modulation index are skipped. A repeated index makes insert return
            // false, and the ASSERT_LT stops the test before an index past the end reaches
            // targets. With the count of 23 after the loop, this shows that each target belongs to
            // exactly one knob.
            if (knob.fx_mod_index != k_no_fx_mod_index) {
                EXPECT_TRUE(seen.insert(knob.fx_mod_index).second);
                ASSERT_LT(knob.fx_mod_index, 23);
                EXPECT_EQ(targets[knob.fx_mod_index], knob.parameter) << knob.label;
            }
        }
    }
    EXPECT_EQ(seen.size(), 23u);
    const auto eq = fx_knob_list(p, K::Eq);
    EXPECT_EQ(eq[3].label, "Low gain");
    EXPECT_EQ(eq[3].parameter, &p.eq.lgain);
    EXPECT_EQ(eq[3].fx_mod_index, 19);
    EXPECT_EQ(fx_knob_list(p, K::Flanger)[0].parameter, &p.flanger.delay);
}

TEST(FxKnobs, ModTargetsMatchSettingsFields) {
    const FxParams p;
    const FxModTargets targets = fx_mod_targets(p);
    EXPECT_EQ(targets[0], &p.filter.cutoff);
    EXPECT_EQ(targets[13], &p.delay.time);
    EXPECT_EQ(targets[22], &p.eq.hgain);
    effects::FxSettings s;
    EXPECT_EQ(fx_mod_field(s, 13), &s.delay_time);
    EXPECT_EQ(fx_mod_field(s, 20), &s.eq_mfreq);
    EXPECT_EQ(fx_mod_field(s, 23), nullptr);
    // Every target's default equals the default record's field.
    for (std::size_t i = 0; i < k_fx_mod_target_count; ++i) {
        // fx_mod_field returns a pointer into the record it is given, so the named copy keeps that
        // field alive for the comparison. Here i stays below 23, the index that gives null above.
        effects::FxSettings d = effects::FxSettings::DEFAULTS;
        EXPECT_EQ(targets[i]->default_value(), *fx_mod_field(d, i)) << i;
    }
}

// The descriptions' spans and fallbacks are the parameters' ranges and defaults.
TEST(FxFields, SpansMatchTheParameters) {
    const FxParams p;
    std::size_t fields = 0;
    // Each description D arrives as a template argument. D.group is a member pointer that picks
    // the group in the tree, and f.param picks the parameter inside that group. The final count
    // catches a description or field that the visit leaves out.
    visit_fx_descriptions([&]<const auto & D>() {
        const auto& group = p.*D.group;
        for (const auto& f : D.fields) {
            const FloatParameter& param = group.*f.param;
            EXPECT_EQ(f.lo, param.range().min()) << f.label;
            EXPECT_EQ(f.hi, param.range().max()) << f.label;
            EXPECT_EQ(f.fallback(), param.default_value()) << f.label;
            ++fields;
        }
    });
    EXPECT_EQ(fields, 50u);
}

TEST(FxKnobs, PadPairs) {
    const FxParams p;
    const std::pair<std::size_t, std::size_t> first_two{0, 1};
    for (K k : effects::k_all_effect_kinds) EXPECT_EQ(fx_pad_pair(p, k), first_two);

    // Pad choices past the last knob are limited to it, and a y equal to x moves on to the next
    // knob, wrapping at the end. Rotary has 4 knobs, so 9 and 9 become 3 and 3, then 3 and 0. Eq
    // has 10, so 4 and 4 become 4 and 5 without wrapping.
    p.pads[7].x.set_plain(9);
    p.pads[7].y.set_plain(9);
    EXPECT_EQ(fx_pad_pair(p, K::Rotary), (std::pair<std::size_t, std::size_t>{3, 0}));
    p.pads[0].x.set_plain(2);
    p.pads[0].y.set_plain(2);
    EXPECT_EQ(fx_pad_pair(p, K::Filter), (std::pair<std::size_t, std::size_t>{2, 0}));
    p.pads[6].x.set_plain(4);
    p.pads[6].y.set_plain(4);
    EXPECT_EQ(fx_pad_pair(p, K::Eq), (std::pair<std::size_t, std::size_t>{4, 5}));
}

TEST(FxOrderEdits, Updates) {
    const FxParams p;
    const K order[] = {K::Reverb, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Eq, K::Rotary};
    const auto edits = fx_order_updates(p, order);
    ASSERT_EQ(edits.size(), 8u);
    // Index plus one for each effect in the order: Reverb has index 5 and gives 6, Filter has
    // index 0 and gives 1.
    const int expected[] = {6, 1, 2, 3, 4, 5, 7, 8};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(edits[i].param, ParamRef(p.slots[i].kind));
        EXPECT_EQ(p.slots[i].kind.to_plain(edits[i].normalized), expected[i]);
    }
    // An empty order still yields one edit per slot, each writing 0. Eight empty slots then read
    // as the identity order, so no effect drops out of the chain.
    const auto empty = fx_order_updates(p, {});
    ASSERT_EQ(empty.size(), 8u);
    std::array<std::int32_t, 8> values{};
    for (std::size_t i = 0; i < 8; ++i) values[i] = p.slots[i].kind.to_plain(empty[i].normalized);
    EXPECT_EQ(values, (std::array<std::int32_t, 8>{}));
    EXPECT_EQ(effects::fx_order_from_slots(values), effects::k_identity_fx_order);

    // Applied, the edits give the order back.
    for (const ParamEdit& e : edits) e.param.set_normalized(e.normalized);
    EXPECT_EQ(fx_slot_values(p)[0], K::Reverb);
    EXPECT_EQ(fx_slot_values(p)[6], K::Eq);
}

TEST(FxOrderEdits, Defaults) {
    const FxParams p(effects::FxSettings::DEFAULTS, {3, 2, 1, 0, 4, 5, 6, 7});
    p.chorus.sync.set_plain(5);
    p.reverb.pre.set_plain(0.1f);
    const auto edits = fx_order_defaults(p);
    // Eight slot kinds, three sync choices and the reverb pre-delay. The edits carry defaults
    // whatever the current values are, so an untouched tree gives 12 as well.
    ASSERT_EQ(edits.size(), 12u);
    EXPECT_EQ(p.slots[0].kind.to_plain(edits[0].normalized), 4);  // this tree's own default
    EXPECT_EQ(edits[8].param, ParamRef(p.chorus.sync));
    EXPECT_EQ(edits[8].normalized, 0.0f);
    EXPECT_EQ(edits[9].param, ParamRef(p.flanger.sync));
    EXPECT_EQ(edits[10].param, ParamRef(p.delay.sync));
    EXPECT_EQ(edits[11].param, ParamRef(p.reverb.pre));
    EXPECT_EQ(edits[11].normalized, 0.0f);
    EXPECT_EQ(fx_order_defaults(FxParams()).size(), 12u);
}

TEST(FxOrderEdits, FloatParamUpdateClamps) {
    const FxParams p;
    EXPECT_FLOAT_EQ(float_param_update(p.filter.mix, 0.25f).normalized, 0.25f);
    EXPECT_FLOAT_EQ(float_param_update(p.filter.mix, 7.0f).normalized, 1.0f);
    EXPECT_EQ(float_param_update(p.delay.time, 2.0f).param, ParamRef(p.delay.time));
}

TEST(FxChainFromParams, BlockStartReadsSlotsSwitchesAndPublishesRotors) {
    const FxParams p;
    // Slot value 8 is Rotary, which now also sits in the last slot by default, while Filter is in
    // none. The chain must still put Rotary first.
    p.slots[0].kind.set_plain(8);
    p.distortion.on.set_plain(true);
    EXPECT_EQ(effects::fx_params_latency(p), 31u);  // known before the chain reads the switches
    effects::FxChain chain(48000.0f, 256);
    chain.update_order(p);
    EXPECT_EQ(chain.order()[0], K::Rotary);
    EXPECT_TRUE(chain.on(K::Distortion));
    EXPECT_FALSE(chain.on(K::Filter));
    EXPECT_EQ(chain.latency(), 31u);
    const effects::RotorPhases phases = chain.rotor_phases();
    EXPECT_EQ(p.rotary_feed.horn_phase(), static_cast<float>(phases.horn));
    EXPECT_EQ(p.rotary_feed.drum_phase(), static_cast<float>(phases.drum));
    // fx_params_latency sees the switch at once, while the chain is asked only after update_order
    // has read the tree again.
    p.distortion.on.set_plain(false);
    EXPECT_EQ(effects::fx_params_latency(p), 0u);
    chain.update_order(p);
    EXPECT_EQ(effects::fx_latency(chain), 0u);
}

}  // namespace
}  // namespace karvel::params::fx
