/*
 * Exercises the four parameter kinds, the common reference that wraps them, and the lists that
 * give them ids and groups. A write arrives as a plain value, a normalized value, text or an id;
 * it is clamped into the range, and a modulation offset is then added in normalized units to give
 * the effective value. The unmodulated value is kept apart, so taking the offset away restores it.
 * In these checks the setters return whether the effective value changed, and a refused write
 * leaves the state alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>

#include "karvel/src/params/model/gain.h"
#include "karvel/src/params/model/param_list.h"
#include "karvel/src/params/model/param_ref.h"

namespace karvel::params {
namespace {

constexpr std::array<std::string_view, 4> k_names = {"Saw", "Square", "Pulse", "Sine"};
constexpr std::array<std::string_view, 4> k_ids = {"saw", "sqr", "pls", "sin"};

TEST(FloatParameter, ConstructionAndTextWithUnit) {
    FloatParameter p = FloatParameter("Portamento Time", 0.1f, ValueRange::skewed(0.005f, 5.0f, 0.25f))
                           .with_unit(" s/oct")
                           .with_value_to_text(fixed_decimals_text(2))
                           .with_smoother(SmoothingKind::linear(20.0f));
    EXPECT_EQ(p.value(), 0.1f);
    EXPECT_EQ(p.unmodulated_value(), 0.1f);
    // The skew is a power of the linear position: (0.095 / 4.995) ^ 0.25 is about 0.3714.
    EXPECT_NEAR(p.normalized_value(), 0.37136f, 1e-5f);
    EXPECT_EQ(p.display_text(), "0.10 s/oct");
    EXPECT_EQ(p.value_text(p.default_normalized(), false), "0.10");
    // Surrounding spaces and a repeated unit are both stripped before the number is parsed, so
    // text that had the unit appended twice still reads as 2.5.
    EXPECT_NEAR(*p.text_to_normalized(" 2.5 s/oct s/oct "), p.to_normalized(2.5f), 1e-7f);
    EXPECT_EQ(p.text_to_normalized("nan"), std::nullopt);
    EXPECT_EQ(p.text_to_normalized("inf s/oct"), std::nullopt);
    EXPECT_EQ(p.text_to_normalized("fast"), std::nullopt);
    EXPECT_EQ(*p.text_to_normalized("-3"), 0.0f);  // clamped by the range
}

TEST(FloatParameter, SetPlainClampsIntoTheRangeAndRejectsNonFinite) {
    FloatParameter p("Amt", 0.0f, ValueRange::linear(-1.0f, 1.0f));
    EXPECT_TRUE(p.set_plain(3.0f));  // a saved state from elsewhere: clamped
    EXPECT_EQ(p.value(), 1.0f);
    EXPECT_EQ(p.unmodulated_value(), 1.0f);
    EXPECT_EQ(p.unmodulated_normalized_value(), 1.0f);
    EXPECT_TRUE(p.set_plain(-1.5f));
    EXPECT_EQ(p.value(), -1.0f);
    EXPECT_FALSE(p.set_plain(NAN));
    EXPECT_FALSE(p.set_plain(INFINITY));
    EXPECT_EQ(p.value(), -1.0f);
    EXPECT_TRUE(p.set_normalized(0.25f));
    EXPECT_EQ(p.value(), -0.5f);
    // A reversed range clamps into its underlying bounds.
    FloatParameter r("Rev", 2.0f, ValueRange::reversed(ValueRange::linear(1.0f, 4.0f)));
    EXPECT_TRUE(r.set_plain(9.0f));
    EXPECT_EQ(r.value(), 4.0f);
    // 4.0 is the upper bound of the inner range, and reversal puts that bound at normalized 0.
    EXPECT_EQ(r.unmodulated_normalized_value(), 0.0f);
}

TEST(FloatParameter, ModulationOffsetWorksInNormalizedUnits) {
    FloatParameter p("Amt", 0.0f, ValueRange::linear(-1.0f, 1.0f));
    // The base 0.0 sits at normalized 0.5; adding 0.25 gives 0.75, which maps back to plain 0.5.
    EXPECT_TRUE(p.set_modulation_offset(0.25f));
    EXPECT_FLOAT_EQ(p.value(), 0.5f);
    EXPECT_FLOAT_EQ(p.normalized_value(), 0.75f);
    EXPECT_EQ(p.unmodulated_value(), 0.0f);
    // The offset of 0.25 is still in force, so the sum is 1.25 before the clamp, while the
    // unmodulated value is exactly the top.
    EXPECT_TRUE(p.set_normalized(1.0f));
    EXPECT_EQ(p.value(), 1.0f);  // clamped at the top
    EXPECT_EQ(p.unmodulated_value(), 1.0f);
    // False means the effective value did not move, not that the call was refused: the new offset
    // is stored all the same.
    EXPECT_FALSE(p.set_modulation_offset(0.0f));  // no modulation: 1.0 already
    EXPECT_EQ(p.modulation_offset(), 0.0f);
    EXPECT_EQ(p.value(), 1.0f);
}

// Whatever sends it (a host, a control, a state), a non-finite number leaves every kind of
// parameter exactly as it was: value, normalized forms and modulation offset.
TEST(ParamRef, NonFiniteWritesNeverMoveAParameter) {
    FloatParameter f("Amt", 0.3f, ValueRange::linear(-1.0f, 1.0f));
    IntParameter i("Octave", 2, IntValueRange::linear(-3, 3));
    BoolParameter b("Porta", true);
    EnumParameter e("Wave", 2, k_names, k_ids);
    const ParamRef refs[] = {ParamRef(f), ParamRef(i), ParamRef(b), ParamRef(e)};
    for (const ParamRef& r : refs) {
        // Start from a nonzero offset so that a bad write which cleared it would show up. The bool
        // is exempt because 1.0 - 0.2 = 0.8 still reads as on, so its effective value does not
        // change and the call may return false.
        ASSERT_TRUE(r.set_modulation_offset(-0.2f) || r.kind() == ParamKind::bool_kind) << r.name();
    }
    struct Snapshot {
        float value, normalized, unmodulated, unmodulated_normalized;
        // Float equality also catches a NaN that got into a field, since NaN compares unequal to
        // itself.
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [](const ParamRef& r) {
        return Snapshot{r.plain_value(), r.normalized_value(), r.unmodulated_plain_value(),
                        r.unmodulated_normalized_value()};
    };
    for (const float bad : {NAN, -NAN, INFINITY, -INFINITY}) {
        for (const ParamRef& r : refs) {
            const Snapshot before = snapshot(r);
            EXPECT_FALSE(r.set_normalized(bad)) << r.name() << " " << bad;
            EXPECT_FALSE(r.set_plain(bad)) << r.name() << " " << bad;
            EXPECT_FALSE(r.set_modulation_offset(bad)) << r.name() << " " << bad;
            EXPECT_TRUE(snapshot(r) == before) << r.name() << " " << bad;
        }
    }
    EXPECT_EQ(f.modulation_offset(), -0.2f);
    EXPECT_EQ(i.modulation_offset(), -0.2f);
}

TEST(FloatParameter, StepSizeSnapsAndPicksDecimals) {
    FloatParameter p = FloatParameter("Stepped", 0.0f, ValueRange::linear(0.0f, 10.0f)).with_step_size(0.25f);
    EXPECT_EQ(p.to_plain(0.513f), 5.25f);           // 5.13 -> 5.25
    // 5.25 lies exactly halfway between 5.2 and 5.3 and is expected to go to the even digit.
    EXPECT_EQ(p.value_text(0.513f, false), "5.2");  // a 0.25 step shows one decimal
    FloatParameter q = FloatParameter("Plain", 0.0f, ValueRange::linear(0.0f, 1.0f)).with_unit(" m");
    EXPECT_EQ(q.value_text(0.1f, true), "0.1 m");
}

TEST(IntParameter, TextAndClamping) {
    IntParameter p = IntParameter("Detune Note", 0, IntValueRange::linear(-11, 11)).with_unit(" st");
    EXPECT_EQ(p.display_text(), "0 st");
    // Steps count the gaps between values: -11 to 11 holds 23 values and so 22 steps.
    EXPECT_EQ(p.step_count(), 22);
    EXPECT_FLOAT_EQ(*p.text_to_normalized("+3 st"), p.to_normalized(3));
    EXPECT_EQ(*p.text_to_normalized("-40"), 0.0f);
    EXPECT_EQ(p.text_to_normalized("3.5"), std::nullopt);
    // A number that does not fit 32 bits is refused as text, whereas -40 above parses and is then
    // clamped.
    EXPECT_EQ(p.text_to_normalized("99999999999"), std::nullopt);
    EXPECT_TRUE(p.set_plain(500));
    EXPECT_EQ(p.value(), 11);
    EXPECT_TRUE(p.set_plain(INT32_MIN));
    EXPECT_EQ(p.value(), -11);
}

TEST(BoolParameter, TextAndModulation) {
    BoolParameter p("Portamento", false);
    EXPECT_EQ(p.display_text(), "Off");
    EXPECT_EQ(*p.text_to_normalized(" TRUE "), 1.0f);
    EXPECT_EQ(*p.text_to_normalized("On"), 1.0f);
    // An unmatched word such as "yes" reads as off here; it does not return nullopt as bad text
    // does for the other kinds.
    EXPECT_EQ(*p.text_to_normalized("yes"), 0.0f);
    EXPECT_EQ(p.default_normalized(), 0.0f);
    EXPECT_TRUE(p.set_normalized(0.7f));
    EXPECT_TRUE(p.value());
    EXPECT_EQ(p.value_text(1.0f, true), "On");
    // The stored state is the bool itself, so the base is 1.0 and not the 0.7 that was written:
    // 1.0 - 0.6 = 0.4, which reads as off.
    EXPECT_TRUE(p.set_modulation_offset(-0.6f));
    EXPECT_FALSE(p.value());
    EXPECT_FLOAT_EQ(p.normalized_value(), 0.4f);
    EXPECT_TRUE(p.unmodulated_value());
}

TEST(EnumParameter, VariantsIdsAndBadInput) {
    EnumParameter p("L1 Wave", 0, k_names, k_ids);
    EXPECT_EQ(p.step_count(), 3);
    // Three steps span the four variants: 0.5 * 3 = 1.5, which rounds up to index 2.
    EXPECT_EQ(p.to_plain(0.5f), 2);
    EXPECT_EQ(p.display_text(), "Saw");
    EXPECT_EQ(p.text_to_normalized("saw"), std::nullopt);  // display names are case-sensitive
    EXPECT_FLOAT_EQ(*p.text_to_normalized(" Pulse "), 2.0f / 3.0f);
    // "Saw" is a display name and the id is "saw". The failed lookup must leave the current
    // variant in place.
    EXPECT_FALSE(p.set_from_id("Saw"));
    EXPECT_EQ(p.value(), 0);
    EXPECT_TRUE(p.set_from_id("sin"));
    EXPECT_EQ(p.value(), 3);
    EXPECT_EQ(p.variant_id(p.value()), "sin");
    p.set_plain(99);  // out of range from a saved state: clamped
    EXPECT_EQ(p.value(), 3);
    p.set_plain(-5);
    EXPECT_EQ(p.value(), 0);
    EXPECT_EQ(p.variant_name(1000), "Sine");
    EXPECT_EQ(p.variant_name(-1), "Saw");
    // value_text takes a normalized input, so 7.0 is clamped to 1.0 and gives the last variant;
    // NaN falls to the first.
    EXPECT_EQ(p.value_text(7.0f, true), "Sine");
    EXPECT_EQ(p.value_text(NAN, true), "Saw");

    EnumParameter clamped("X", 12, k_names, k_ids);
    EXPECT_EQ(clamped.default_value(), 3);
}

TEST(ParamRef, ForwardsEveryKind) {
    FloatParameter f = FloatParameter("Gain", 1.0f, gain_value_range(12.0f))
                           .with_unit(" dB")
                           .with_value_to_text(gain_db_text(1))
                           .with_text_to_value(db_text_to_gain);
    IntParameter i("Octave", 0, IntValueRange::linear(-3, 3));
    BoolParameter b = BoolParameter("Preset Lock", false).with_flags(ParamHostFlags::not_automatable);
    EnumParameter e("Wave", 1, k_names, k_ids);

    // The references are const, yet their setters still write to the parameters behind them, which
    // must therefore outlive them.
    const ParamRef rf(f), ri(i), rb(b), re(e);
    EXPECT_EQ(rf.kind(), ParamKind::float_kind);
    EXPECT_EQ(ri.kind(), ParamKind::int_kind);
    EXPECT_EQ(rb.kind(), ParamKind::bool_kind);
    EXPECT_EQ(re.kind(), ParamKind::enum_kind);
    EXPECT_EQ(rf.step_count(), std::nullopt);
    EXPECT_EQ(ri.step_count(), 6);
    EXPECT_EQ(rb.step_count(), 1);
    EXPECT_EQ(re.step_count(), 3);
    EXPECT_FALSE(rb.flags().is_automatable());
    EXPECT_EQ(re.int_max(), 3);

    EXPECT_EQ(rf.value_text(1.0f, true), "12.0 dB");
    EXPECT_EQ(rf.value_text(rf.default_normalized(), false), "0.0");
    EXPECT_NEAR(*rf.text_to_normalized("-6"), 0.7078f, 1e-4f);
    // "-inf" parses to a gain of 0, below the bottom of the range at -60 dB, so it clamps to
    // normalized 0. That position then displays as -60.0 dB, not as -inf.
    EXPECT_EQ(*rf.text_to_normalized("-inf"), 0.0f);
    EXPECT_EQ(rf.value_text(0.0f, true), "-60.0 dB");
    EXPECT_EQ(rf.text_to_normalized("nan"), std::nullopt);

    // A plain float sent to an int parameter is rounded, not truncated: 2.6 becomes 3.
    EXPECT_TRUE(ri.set_plain(2.6f));
    EXPECT_EQ(i.value(), 3);
    EXPECT_EQ(ri.unmodulated_plain_value(), 3.0f);
    EXPECT_TRUE(rb.set_plain(1.0f));
    EXPECT_TRUE(b.value());
    EXPECT_EQ(re.display_text(), "Square");
    // The preview snaps to a variant without writing: 0.4 * 3 = 1.2, so index 1, which is 1/3.
    EXPECT_FLOAT_EQ(re.preview_normalized(0.4f), 1.0f / 3.0f);
    EXPECT_EQ(ParamRef(f), rf);
    EXPECT_FALSE(rf == ri);

    // Resetting moves the smoother straight to the parameter's present value, so the first next()
    // returns it with no ramp from zero.
    ri.smoother_reset();
    EXPECT_EQ(i.smoothed().next(), 3);
    rf.smoother_reset();
    EXPECT_EQ(f.smoothed().next(), 1.0f);
}

TEST(ParamList, NestingComposesIdsAndGroups) {
    FloatParameter amt("Mod 3 Amt", 0.0f, ValueRange::linear(-1.0f, 1.0f));
    BoolParameter flip("Mod 3 Flip", false);
    std::array<ParamList, 3> slots;
    // The slots share the same two parameters on purpose; just the composed ids and groups are
    // under test.
    for (auto& s : slots) s = ParamList{{"amt", ParamRef(amt), ""}, {"flip", ParamRef(flip), ""}};
    // nest_array appends a slot number counted from 1 and puts it into the title; nest_group then
    // prefixes the id and joins its own title in front with a slash. Entry 4 is the first item of
    // the third slot: 2 * 2 + 0.
    const ParamList nested = nest_group(nest_array(slots, "Mod slot {}"), "mod_", "Mod matrix");
    ASSERT_EQ(nested.size(), 6u);
    EXPECT_EQ(nested[0].id, "mod_amt_1");
    EXPECT_EQ(nested[4].id, "mod_amt_3");
    EXPECT_EQ(nested[4].group, "Mod matrix/Mod slot 3");
    EXPECT_EQ(nested[5].id, "mod_flip_3");

    const ParamList top = nest_group(ParamList{{"rate", ParamRef(amt), ""}}, "lfo1_", "LFO 1");
    EXPECT_EQ(top[0].id, "lfo1_rate");
    EXPECT_EQ(top[0].group, "LFO 1");
}

}  // namespace
}  // namespace karvel::params
