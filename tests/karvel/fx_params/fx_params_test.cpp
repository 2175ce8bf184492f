/*
 * Pins down the effect parameter tree: defaults built from a settings record and an order, the
 * flat listing with its ids, names, groups and flags, and the conversion between values and text.
 * The text helpers pass plain values straight to a parameter's formatter or parser, so those tests
 * never change the tree. Ids and list positions are compared literally, so adding, moving or
 * renaming a parameter means updating the expected rows.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/fx/fx_text.h"

namespace karvel::params::fx {
namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// Formats a given plain value without storing it in the parameter; the unit is left off unless
// asked for.
std::string text(const FloatParameter& p, float plain, bool unit = false) { return p.plain_text(plain, unit); }

// Parses to normalized and converts back to plain, so results show the parameter's range limits as
// well as the parsing. Rejected text stays nullopt, which callers replace with a number that fails
// their comparison.
std::optional<float> typed(const FloatParameter& p, std::string_view t) {
    const std::optional<float> n = p.text_to_normalized(t);
    if (!n) return std::nullopt;
    return p.to_plain(*n);
}

TEST(FxParams, DefaultsFromTheDefaultRecord) {
    const FxParams p;
    for (EffectKind k : effects::k_all_effect_kinds) EXPECT_FALSE(p.on_switch(k).value()) << int(k);
    const std::array<std::string, 8> mixes = {"Filter Mix", "Dist Mix",   "Chorus Mix", "Flanger Mix",
                                              "Delay Mix",  "Reverb Mix", "EQ Mix",     "Rotary Mix"};
    for (EffectKind k : effects::k_all_effect_kinds) EXPECT_EQ(p.mix(k).name(), mixes[effects::index_of(k)]);
    EXPECT_FLOAT_EQ(p.filter.cutoff.value(), 2000.0f);
    EXPECT_EQ(p.filter.cutoff.display_text(), "2.0 kHz");
    EXPECT_EQ(p.filter.res.display_text(), "0.20");
    EXPECT_EQ(p.chorus.voices.value(), 2);
    EXPECT_EQ(p.rotary.speed.value(), 1);
    EXPECT_EQ(p.rotary.speed.display_text(), "Slow");
    for (const EnumParameter* sync : {&p.chorus.sync, &p.flanger.sync, &p.delay.sync}) {
        EXPECT_EQ(sync->value(), 0);
        EXPECT_EQ(sync->display_text(), "Hz");
        // Choice 0 is the free rate in Hz, which leaves 1 to 12 for the synced choices.
        EXPECT_EQ(sync->variant_count(), 13);
    }
    for (std::size_t n = 0; n < 8; ++n) {
        // Slots default to index plus one because 0 is kept for an empty slot. Pads start on an
        // effect's first two knobs.
        EXPECT_EQ(p.slots[n].kind.value(), static_cast<std::int32_t>(n + 1));
        EXPECT_EQ(p.pads[n].x.value(), 0);
        EXPECT_EQ(p.pads[n].y.value(), 1);
    }
    EXPECT_EQ(p.rotary_feed.horn_phase(), 0.0f);
    EXPECT_EQ(p.rotary_feed.drum_phase(), 0.0f);
    EXPECT_FLOAT_EQ(p.delay.time.value(), 0.3f);
    EXPECT_FLOAT_EQ(p.reverb.pre.value(), 0.0f);
    EXPECT_FLOAT_EQ(p.rotary.spread.value(), 120.0f);
}

TEST(FxParams, OnSwitchFollowsTheRecordsMix) {
    FxSettings s = FxSettings::DEFAULTS;
    s.dist_mix = 0.5f;
    // A NaN mix must leave the effect off, while 0.5 switches it on. The brake byte of 7 below
    // counts as true, as it is not zero.
    s.eq_mix = k_nan;
    s.rotary_brake = 7;
    s.filter_mode = 3;
    s.chorus_voice_count = 4;
    const FxParams p(s, k_identity_order_bytes);
    EXPECT_TRUE(p.distortion.on.value());
    EXPECT_FALSE(p.eq.on.value());
    EXPECT_FALSE(p.filter.on.value());
    EXPECT_TRUE(p.rotary.brake.value());
    EXPECT_EQ(p.filter.mode.display_text(), "Notch");
    EXPECT_EQ(p.chorus.voices.value(), 4);
}

TEST(FxParams, SlotDefaultsComeFromTheOrder) {
    const FxParams p(FxSettings::DEFAULTS, {7, 6, 5, 4, 3, 2, 1, 0});
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(p.slots[n].kind.value(), static_cast<std::int32_t>(8 - n));
    // Order bytes gain one to become slot values, and 255 wraps to 0, an empty slot. The slots
    // then hold 0, 2, 3 up to 8, so fx_slot_values starts with Distortion and puts the missing
    // Filter last.
    const FxParams wrapped(FxSettings::DEFAULTS, {255, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(wrapped.slots[0].kind.value(), 0);
    EXPECT_EQ(fx_slot_values(wrapped)[0], EffectKind::Distortion);
    EXPECT_EQ(fx_slot_values(wrapped)[7], EffectKind::Filter);
}

TEST(FxParams, ListingAsTheSynthTreeSeesIt) {
    const FxParams p;
    const ParamList list = nest_group(p.list_params(), "fx_", "Effects");
    // 70 effect parameters, then 8 slot kinds at 70 to 77, then 16 pad choices from 78 on. The
    // pads alternate x and y, so the y of pad 8 sits at 78 + 2 * 7 + 1 = 93.
    ASSERT_EQ(list.size(), 94u);
    EXPECT_EQ(list[0].id, "fx_filter_on");
    EXPECT_EQ(list[0].group, "Effects/Filter");
    EXPECT_EQ(list[70].id, "fx_kind_1");
    EXPECT_EQ(list[70].group, "Effects/FX order 1");
    EXPECT_EQ(list[70].param.name(), "FX Slot 1");
    EXPECT_EQ(list[77].id, "fx_kind_8");
    EXPECT_EQ(list[78].id, "fx_x_1");
    EXPECT_EQ(list[79].id, "fx_y_1");
    EXPECT_EQ(list[79].param.name(), "FX Pad Y");
    EXPECT_EQ(list[93].id, "fx_y_8");
    EXPECT_EQ(list[93].group, "Effects/FX pad 8");

    std::set<std::string> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(ids.insert(list[i].id).second) << list[i].id;
        const ParamHostFlags flags = list[i].param.flags();
        // Only the effect parameters are offered openly to the host. Slots and pads stay in the
        // list but are hidden and cannot be automated.
        if (i < 70) {
            EXPECT_EQ(flags.bits, 0u) << list[i].id;
        } else {
            EXPECT_TRUE(flags.is_hidden()) << list[i].id;
            EXPECT_FALSE(flags.is_automatable()) << list[i].id;
        }
    }
    // Spot checks across the groups, with their display names.
    struct Row {
        std::size_t index;
        const char* id;
        const char* name;
        const char* group;
    };
    // The indices depend on everything listed earlier: a parameter added to Filter would shift all
    // of these rows by one.
    for (const Row& r : {Row{5, "fx_dist_on", "Dist On", "Effects/Distortion"},
                         Row{21, "fx_chorus_voices", "Chorus Voices", "Effects/Chorus"},
                         Row{36, "fx_flanger_damp", "Flanger Damp", "Effects/Flanger"},
                         Row{40, "fx_delay_time", "Delay Time", "Effects/Delay"},
                         Row{51, "fx_reverb_pre", "Reverb Pre-delay", "Effects/Reverb"},
                         Row{52, "fx_eq_on", "EQ On", "Effects/EQ"}, Row{63, "fx_rotary_on", "Rotary On", "Effects/Rotary"},
                         Row{69, "fx_rotary_mix", "Rotary Mix", "Effects/Rotary"}}) {
        EXPECT_EQ(list[r.index].id, r.id);
        EXPECT_EQ(list[r.index].param.name(), r.name);
        EXPECT_EQ(list[r.index].group, r.group);
    }
}

// "Off" appears only at the exact end of the range, and only for cuts that have it: 19999.9 on the
// EQ high cut reads "20.0 kHz", as does a full 20000 on the flanger damp. The change to kHz
// follows rounding, so 999.4 stays "999 Hz" while 999.5 becomes "1.0 kHz".
TEST(FxParams, CutTexts) {
    const FxParams p;
    struct Case {
        const FloatParameter* param;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {&p.eq.lcut, 20.0f, "Off"},
        {&p.eq.lcut, 20.4f, "20 Hz"},
        {&p.eq.hcut, 20000.0f, "Off"},
        {&p.eq.hcut, 19999.9f, "20.0 kHz"},
        {&p.chorus.tone, 20000.0f, "Off"},
        {&p.chorus.tone, 19999.9f, "20.0 kHz"},
        {&p.flanger.damp, 20000.0f, "20.0 kHz"},
        {&p.delay.hcut, 20000.0f, "20.0 kHz"},
        {&p.eq.mfreq, 999.4f, "999 Hz"},
        {&p.eq.mfreq, 999.5f, "1.0 kHz"},
        {&p.eq.lcut, k_nan, ""},
    };
    for (const Case& c : cases) {
        if (std::isnan(c.value)) {
            EXPECT_NE(text(*c.param, c.value), "Off");  // NaN is never "Off"
        } else {
            EXPECT_EQ(text(*c.param, c.value), c.text) << c.param->name() << " " << c.value;
        }
    }
    EXPECT_EQ(p.chorus.tone.display_text(), "Off");
    EXPECT_EQ(p.eq.lcut.display_text(), "Off");
}

TEST(FxParams, CutParsing) {
    const FxParams p;
    // The word is matched whole, ignoring case and surrounding spaces. It means the end of the
    // range where the cut does nothing: 20 for the low cut, 20000 for the high cut.
    for (const char* t : {"off", "OFF", " Off ", "oFf"}) {
        EXPECT_FLOAT_EQ(typed(p.eq.lcut, t).value_or(-1.0f), 20.0f) << t;
        EXPECT_FLOAT_EQ(typed(p.eq.hcut, t).value_or(-1.0f), 20000.0f) << t;
    }
    EXPECT_FALSE(typed(p.eq.lcut, "of").has_value());
    EXPECT_FALSE(typed(p.eq.lcut, "offf").has_value());
    EXPECT_NEAR(typed(p.eq.hcut, "2.5 kHz").value_or(0.0f), 2500.0f, 0.5f);
}

// The parameter holds seconds but is shown and typed in milliseconds, so 0.012 reads "12".
TEST(FxParams, PreDelayInMilliseconds) {
    const FxParams p;
    EXPECT_EQ(text(p.reverb.pre, 0.012f), "12");
    EXPECT_EQ(text(p.reverb.pre, 0.012f, true), "12 ms");
    // The unit is optional and may even be repeated, but it must be lower case and follow a
    // number.
    for (const char* t : {"12 ms", "12ms", "12msms", " 12 "})
        EXPECT_NEAR(typed(p.reverb.pre, t).value_or(-1.0f), 0.012f, 1e-6f) << t;
    EXPECT_FALSE(typed(p.reverb.pre, "12 MS").has_value());
    EXPECT_FALSE(typed(p.reverb.pre, "ms").has_value());
    // 400 ms is 0.4 s, which is limited to the 0.25 s maximum instead of being rejected.
    EXPECT_FLOAT_EQ(typed(p.reverb.pre, "400").value_or(-1.0f), 0.25f);
    EXPECT_EQ(ms_text_to_seconds("nan"), std::nullopt);
}

TEST(FxParams, OtherValueTexts) {
    const FxParams p;
    EXPECT_EQ(p.rotary.brake.plain_text(true), "On");
    EXPECT_EQ(p.rotary.brake.plain_text(false), "Off");
    // Asking for the unit adds nothing to a voice count.
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(p.chorus.voices.plain_text(v, true), std::to_string(v));
    EXPECT_EQ(text(p.chorus.phase, 90.0f, true), "90.00°");
    EXPECT_EQ(text(p.distortion.pres, 3.0f, true), "3.00 dB");
    EXPECT_EQ(text(p.delay.time, 0.3f, true), "0.300 s");
    EXPECT_EQ(text(p.rotary.dist, 0.6f, true), "0.60 m");
    EXPECT_EQ(text(p.chorus.rate, 0.6f, true), "0.60 Hz");
    EXPECT_EQ(text(p.eq.lgain, -3.0f, true), "-3.00 dB");
    EXPECT_EQ(p.delay.type.display_text(), "Digital");
    // The variant id is a separate string from the display text.
    EXPECT_EQ(p.delay.type.variant_id(1), "pingpong");
}

}  // namespace
}  // namespace karvel::params::fx
