/*
 * Routes source values through modulation slots and checks the sums that arrive at the
 * destinations. A slot multiplies its source, flipped if asked, by an optional via source and by
 * an amount, and adds the product to one destination. The tests start with single slots whose sums
 * can be worked out by hand, then compare the matrix with a plain slot-by-slot calculation over
 * random slot sets. Slots can be evaluated directly or first turned into a route list, which the
 * engine's partial pass also reads. The remaining tests cover the text shown for an amount and the
 * filling of the source values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "tarnel/src/modulation/mod_amount_text.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/modulation/mod_source_values.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/non_finite.h"

using namespace tarnel::modulation;

namespace {
using tarnel_test::k_nan;

// The other slots keep their default values, which must add nothing, or the single-slot sums below
// would be off.
ModSlots one_slot(ModSlotSnapshot slot) {
    ModSlots slots{};
    slots[0] = slot;
    return slots;
}

// Fills the fields directly instead of going through make_mod_slot, so a bad destination or a NaN
// amount reaches the matrix unfiltered. The via here is a zero-based source index, while
// make_mod_slot takes it one higher with 0 for none.
ModSlotSnapshot route(std::uint8_t source, std::uint8_t dest, float amount, std::uint8_t via = k_mod_via_none,
                      bool flip = false, bool bypass = false) {
    ModSlotSnapshot s;
    s.source = source;
    s.destination = dest;
    s.amount = amount;
    s.via = via;
    s.flip = flip;
    s.bypass = bypass;
    return s;
}

// The xorshift stream the random slot sets are drawn from: whole numbers, and floats in [-1, 1).
struct SlotDraws {
    // Must start non-zero, since the three shifts turn 0 into 0 again.
    std::uint32_t x;
    std::uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    // The factor is 2^-31, which maps the signed 32-bit range onto one unit either side of zero.
    float unit() { return static_cast<float>(static_cast<std::int32_t>(next())) * 4.656612873e-10f; }
};
}  // namespace

TEST(ModMatrix, DefaultRouteModWheelToVibratoDepth) {
    ModSourceValues values{};
    values[mod_source::mod_wheel] = 1.0f;
    const ModSums sums = mod_matrix_sums(values, one_slot(make_mod_slot(0.3f, 6, 8, 0, false, false)));
    // The sum is a fraction of the full range; on a depth setting of 0 to 99, 0.3 comes to 29.7.
    EXPECT_FLOAT_EQ(sums[mod_dest::vib_depth] * 99.0f, 29.7f);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (i != mod_dest::vib_depth) {
            EXPECT_EQ(sums[i], 0.0f) << i;
        }
    }
}

TEST(ModMatrix, FlipAndVia) {
    ModSourceValues values{};
    values[mod_source::lfo1] = -0.5f;
    values[mod_source::velocity] = 0.5f;
    values[mod_source::env1] = 0.25f;
    struct Case {
        ModSlotSnapshot slot;
        float sum;
    };
    // A flip depends on the source's polarity. The bipolar LFO at -0.5 becomes (-0.5 + 1) / 2 =
    // 0.25, and the unipolar velocity at 0.5 becomes 2 x 0.5 - 1 = 0. The last row multiplies
    // amount 0.5, flipped LFO 0.25 and via 0.25 to 0.03125.
    const Case cases[] = {
        {route(mod_source::lfo1, mod_dest::pitch, 1.0f), -0.5f},
        {route(mod_source::lfo1, mod_dest::pitch, 1.0f, k_mod_via_none, true), 0.25f},     // (LFO + 1) / 2
        {route(mod_source::velocity, mod_dest::pitch, 1.0f, k_mod_via_none, true), 0.0f},  // 2v - 1
        {route(mod_source::velocity, mod_dest::pitch, -1.0f), -0.5f},                      // -1 inverts
        {route(mod_source::velocity, mod_dest::pitch, 1.0f, mod_source::env1), 0.125f},    // via scales
        // The via source is never flipped; the flipped main source is scaled by it.
        {route(mod_source::lfo1, mod_dest::pitch, 0.5f, mod_source::env1, true), 0.5f * 0.25f * 0.25f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(mod_matrix_sums(values, one_slot(c.slot))[mod_dest::pitch], c.sum);

    // A via of Env 1 holds the route at zero before the envelope starts.
    values[mod_source::env1] = 0.0f;
    EXPECT_EQ(mod_matrix_sums(values, one_slot(route(mod_source::velocity, 1, 1.0f, mod_source::env1)))[1], 0.0f);
}

TEST(ModMatrix, SilentSlots) {
    ModSourceValues values{};
    // With the sources at 1, a slot that is wrongly let through shows up as a non-zero sum.
    values.fill(1.0f);
    const ModSlotSnapshot silent[] = {
        route(mod_source::mod_wheel, mod_dest::amp, 1.0f, k_mod_via_none, false, true),  // bypassed
        route(mod_source::mod_wheel, mod_dest::none, 1.0f),
        route(mod_source::mod_wheel, mod_dest::amp, 0.0f),
        route(mod_source::mod_wheel, mod_dest::amp, k_nan),
        route(mod_source::mod_wheel, mod_dest::amp, std::numeric_limits<float>::infinity()),
        route(mod_source::mod_wheel, 33, 1.0f),  // not a destination
        route(mod_source::mod_wheel, 200, 1.0f),
    };
    // The whole result is checked because the sums array has an entry 33, which a slot with that
    // unknown destination must not touch.
    for (const auto& slot : silent) {
        const ModSums sums = mod_matrix_sums(values, one_slot(slot));
        for (float s : sums) EXPECT_EQ(s, 0.0f);
    }
}

TEST(ModMatrix, SlotsAddUpAndSumsStartAtZero) {
    ModSourceValues values{};
    values[mod_source::mod_wheel] = 1.0f;
    values[mod_source::breath] = 0.5f;
    ModSlots slots{};
    slots[0] = route(mod_source::mod_wheel, mod_dest::first_fx, 0.75f);
    slots[3] = route(mod_source::breath, mod_dest::first_fx, 1.0f);
    slots[7] = route(mod_source::mod_wheel, mod_dest::last_fx, -2.0f);  // not clamped here
    ModSums sums;
    // Stale values go in on purpose: the function has to clear the array before adding, or 9 would
    // remain in the unrouted entries. The slots in use are not neighbours, so an empty slot must
    // not end the walk. The first destination gets 0.75 x 1 + 1 x 0.5 = 1.25.
    sums.fill(9.0f);
    mod_matrix_sums(values, slots, sums);
    EXPECT_FLOAT_EQ(sums[mod_dest::first_fx], 1.25f);
    EXPECT_FLOAT_EQ(sums[mod_dest::last_fx], -2.0f);
    EXPECT_EQ(sums[0], 0.0f);
    EXPECT_EQ(sums[63], 0.0f);
}

TEST(ModMatrix, SlotSnapshotRules) {
    struct Case {
        std::int32_t src, dst, via;
        std::uint8_t source, destination, via_out;
    };
    // The via number is one higher than the source index it selects: 13 selects source 12 and 1
    // selects source 0. 0, -1 and 14 select none. A source or destination outside its range
    // becomes 0, and destination 0 adds nothing.
    const Case cases[] = {
        {6, 8, 0, 6, 8, k_mod_via_none},    {12, 32, 13, 12, 32, 12},           {0, 1, 1, 0, 1, 0},
        {13, 33, 14, 0, 0, k_mod_via_none}, {-1, -1, -1, 0, 0, k_mod_via_none},
    };
    for (const auto& c : cases) {
        const ModSlotSnapshot s = make_mod_slot(0.5f, c.src, c.dst, c.via, true, false);
        EXPECT_EQ(s.source, c.source);
        EXPECT_EQ(s.destination, c.destination);
        EXPECT_EQ(s.via, c.via_out);
        EXPECT_EQ(s.flip, 1);
        EXPECT_EQ(s.bypass, 0);
        EXPECT_EQ(s.amount, 0.5f);
    }
}

TEST(ModMatrix, SourcePolarity) {
    // The table is in source index order. It matters because the polarity decides which flip
    // formula a slot uses; an unknown index counts as unipolar.
    const bool bipolar[k_mod_source_count] = {false, false, true, true,  false, true, false,
                                              true,  false, true, false, false, false};
    for (std::uint8_t s = 0; s < k_mod_source_count; ++s) EXPECT_EQ(mod_source_is_bipolar(s), bipolar[s]) << int(s);
    EXPECT_FALSE(mod_source_is_bipolar(13));
}

TEST(ModMatrix, SumsDoNotAllocate) {
    ModSourceValues values{};
    ModSlots slots{};
    slots[0] = route(mod_source::lfo1, mod_dest::pitch, 0.5f);
    ModSums sums;
    // Declared after the setup so that only the loop is counted.
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 1000; ++i) mod_matrix_sums(values, slots, sums);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(ModAmountText, PitchAndOtherDestinations) {
    struct Case {
        bool pitch;
        float amount;
        const char* text;
    };
    // A pitch amount of 1 is 12 semitones, so 0.05 is 0.6 semitones and is shown as 60 cents; from
    // one semitone up the text changes to st. The sign is chosen after rounding: -0.0001 is -0.12
    // cents, which rounds to 0 and must read "+0 ct".
    const Case cases[] = {
        {true, 0.05f, "+60 ct"},   {true, 0.5f, "+6.0 st"}, {true, -0.05f, "-60 ct"},  {true, 1.0f, "+12.0 st"},
        {true, -0.25f, "-3.0 st"}, {true, 0.0f, "+0 ct"},   {true, -0.0001f, "+0 ct"}, {true, 1.0f / 12.0f, "+1.0 st"},
        {false, 0.3f, "+0.30"},    {false, 0.5f, "+0.50"},  {false, -1.0f, "-1.00"},   {false, 0.0f, "+0.00"},
        {false, -0.001f, "+0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(mod_amount_text(c.pitch, c.amount), c.text) << c.amount;
}

TEST(ModMatrix, RoutesMatchTheSlotRulesBitForBit) {
    // The per-sample route list (flip folded into a scale and offset) against the rules written
    // out slot by slot, over many random slot sets and source values.
    SlotDraws draw{0x12345678};
    // Both lambdas draw from the same stream by reference.
    auto next = [&draw] { return draw.next(); };
    auto unit = [&draw] { return draw.unit(); };
    for (int trial = 0; trial < 2000; ++trial) {
        ModSlots slots{};
        for (auto& s : slots) {
            // The ranges run past the valid ones on purpose: sources 13 and 14, destinations 33 to
            // 35 and via 14 pass through the snapshot rules. C++ leaves the order in which the
            // arguments draw open, which does no harm because both calculations start from the
            // finished slots.
            s = make_mod_slot(next() % 5 == 0 ? 0.0f : unit(), static_cast<std::int32_t>(next() % 15),
                              static_cast<std::int32_t>(next() % 36), static_cast<std::int32_t>(next() % 15),
                              next() % 2 == 0, next() % 6 == 0);
        }
        ModSourceValues values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mod_source_is_bipolar(static_cast<std::uint8_t>(i)) ? unit() : (unit() + 1.0f) * 0.5f;

        ModSums expected{};
        for (const auto& s : slots) {
            // The reference adds in slot order. Float addition depends on its order, and the
            // comparison below has no tolerance, so the matrix must add in the same order.
            if (s.bypass || s.destination == 0 || s.amount == 0.0f) continue;
            float p = values[s.source];
            if (s.flip) p = mod_source_is_bipolar(s.source) ? (p + 1.0f) / 2.0f : 2.0f * p - 1.0f;
            if (s.via != k_mod_via_none) p = p * values[s.via];
            expected[s.destination] += s.amount * p;
        }
        const ModSums sums = mod_matrix_sums(values, slots);
        for (std::size_t d = 0; d < sums.size(); ++d) ASSERT_EQ(sums[d], expected[d]) << trial << " dest " << d;
    }
}

// The engine's pass works out the sums outside the voice (vibrato rate, effects) to the bit as
// the whole matrix does, a -0 product included, and leaves every other entry alone: random slot
// sets, several slots on one destination, sources at 0.
TEST(ModMatrix, EngineSumsMatchTheWholeMatrixOnTheirDestinations) {
    SlotDraws draw{0x9e3779b9u};
    auto next = [&draw] { return draw.next(); };
    auto unit = [&draw] { return draw.unit(); };
    for (int trial = 0; trial < 2000; ++trial) {
        ModSlots slots{};
        for (auto& s : slots) {
            // Destinations 7..12 mostly: voice, vibrato and effect destinations, often shared.
            const auto destination = static_cast<std::int32_t>(next() % 4 == 0 ? next() % 33 : 7 + next() % 6);
            s = make_mod_slot(unit(), static_cast<std::int32_t>(next() % 13), destination,
                              static_cast<std::int32_t>(next() % 15), next() % 2 == 0, next() % 8 == 0);
        }
        ModSourceValues values{};
        // A source at 0 times a negative amount gives -0, the case the bit comparison below is
        // meant to catch.
        for (float& v : values) v = next() % 4 == 0 ? 0.0f : unit();
        const ModRoutes routes = mod_routes(slots);
        ModSums whole{};
        mod_matrix_sums(values, routes, whole);
        ModSums engine;
        // 7 marks entries the engine pass has not written.
        engine.fill(7.0f);
        engine_mod_matrix_sums(values, routes, engine);
        for (std::size_t d = 0; d < engine.size(); ++d) {
            bool routed = false;
            for (std::uint8_t i = 0; i < routes.count; ++i) routed = routed || routes.routes[i].destination == d;
            // Two conditions must hold for a write: some route targets the entry, and the entry
            // lies at vib_rate or above. An unrouted entry is not even cleared, so a caller cannot
            // take it for 0.
            const float want = routed && d >= mod_dest::vib_rate ? whole[d] : 7.0f;
            // Comparing bits tells -0 from +0, which == treats as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(engine[d]), std::bit_cast<std::uint32_t>(want)) << trial << " dest " << d;
        }
    }
}

TEST(ModSourceValues, VoiceAndVoicelessPasses) {
    ModControllers c;
    c.mod_wheel = 1.0f;
    c.pitch_bend = -0.5f;
    c.pedal_latch = 0.25f;
    VoiceModSources s;
    s.env1 = 0.5f;
    s.lfo2 = -0.75f;
    s.velocity = 0.8f;
    s.note = 90;
    s.random = -0.3f;
    const ModSourceValues v = voice_mod_source_values(s, c);
    // The entries are in source index order. Note 90 becomes (90 - 60) / 60 = 0.5.
    const float expected[k_mod_source_count] = {0.5f,  0.0f, 0.0f,  -0.75f, 0.8f, 0.5f, 1.0f,
                                                -0.5f, 0.0f, -0.3f, 0.0f,   0.0f, 0.25f};
    for (std::size_t i = 0; i < k_mod_source_count; ++i) EXPECT_EQ(v[i], expected[i]) << i;

    // Without a voice, LFO and envelope routes to the effects give 0 while the wheel still acts.
    ModSlots slots{};
    slots[0] = route(mod_source::lfo1, mod_dest::first_fx, 1.0f);
    slots[1] = route(mod_source::env1, mod_dest::first_fx, 1.0f);
    slots[2] = route(mod_source::mod_wheel, mod_dest::first_fx + 1, 0.5f);
    // The voiceless values carry the controllers only, so the wheel route gives 0.5 x 1 and the
    // other two give 0.
    const ModSums sums = mod_matrix_sums(voiceless_mod_source_values(c), slots);
    EXPECT_EQ(sums[mod_dest::first_fx], 0.0f);
    EXPECT_EQ(sums[mod_dest::first_fx + 1], 0.5f);

    EXPECT_EQ(key_track_value(0), -1.0f);
    EXPECT_EQ(key_track_value(60), 0.0f);
    // Note 127 lies 67 keys above the centre, more than the 60 below it, yet the value ends at 1.
    EXPECT_EQ(key_track_value(127), 1.0f);
}
