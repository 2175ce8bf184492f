// Raw bank units to the envelope parameter scale, and the end-step repair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tarnel/src/presets/envelope_conversion.h"

namespace tarnel::presets {
namespace {

struct ConversionCase {
    EnvelopeKind kind;
    bool rate;  // rate or level
    float raw;
    std::int32_t expected;
};

// Fractions act like the nearest whole raw value, halves going up: 0.49 gives 0, 0.5 gives 1, and
// 63.5 gives the same 60 as 64. Input outside the raw range takes the result of the nearer end,
// and NaN gives 0 where it is tested.
TEST(EnvelopeConversion, GoldenValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto O = EnvelopeKind::Dco;
    constexpr auto W = EnvelopeKind::Dcw;
    constexpr auto A = EnvelopeKind::Dca;
    // The scales differ by kind. A DCO level drops at 64: 63 stays 63, but 64 gives 60 and 127
    // gives 123. A DCA level loses 28 and stops at 0, so 98 gives 70. DCA rates reach 106, while
    // the other rates end at 99.
    const std::vector<ConversionCase> cases = {
        // DCO rate
        {O, true, -5, 0},
        {O, true, 0, 0},
        {O, true, 0.49f, 0},
        {O, true, 0.5f, 1},
        {O, true, 1, 1},
        {O, true, 126, 99},
        {O, true, 127, 99},
        {O, true, 128, 99},
        {O, true, nan, 0},
        {O, true, 12, 10},
        // DCO level
        {O, false, 63, 63},
        {O, false, 63.5f, 60},
        {O, false, 64, 60},
        {O, false, 127, 123},
        {O, false, 1e10f, 123},
        {O, false, -5, 0},
        {O, false, nan, 0},
        // DCW rate
        {W, true, 8, 0},
        {W, true, 9, 1},
        {W, true, 64, 47},
        {W, true, 126, 99},
        {W, true, 127, 99},
        {W, true, -1e30f, 0},
        {W, true, 1e30f, 99},
        // DCW level
        {W, false, 1, 1},
        {W, false, 51, 40},
        {W, false, 126, 99},
        {W, false, 127, 99},
        {W, false, 0, 0},
        // DCA rate
        {A, true, 113, 95},
        {A, true, 118, 99},
        {A, true, 119, 99},
        {A, true, 120, 100},
        {A, true, 127, 106},
        {A, true, 500, 106},
        {A, true, 0, 0},
        // DCA level
        {A, false, 27, 0},
        {A, false, 28, 0},
        {A, false, 29, 1},
        {A, false, 98, 70},
        {A, false, 127, 99},
        {A, false, -5, 0},
        {A, false, 3e9f, 99},
    };
    for (const auto& c : cases) {
        const std::int32_t got = c.rate ? convert_stage_rate(c.kind, c.raw) : convert_stage_level(c.kind, c.raw);
        EXPECT_EQ(got, c.expected) << "kind " << int(c.kind) << (c.rate ? " rate " : " level ") << c.raw;
    }
}

// The index isn't checked, so the list must not be longer than the stage array. A shorter list
// leaves the remaining stages at their defaults.
QvEnvelope raw_envelope(std::initializer_list<QvStage> stages, std::uint8_t sustain, std::uint8_t end) {
    QvEnvelope e;
    std::size_t i = 0;
    for (const QvStage& s : stages) e.stages[i++] = s;
    e.sustain_step = sustain;
    e.end_step = end;
    return e;
}

TEST(EnvelopeConversion, InitPresetEnvelopes) {
    QvEnvelope dco = raw_envelope({{12, 0}, {12, 0}, {12, 0}, {12, 0}, {12, 0}, {12, 0}, {12, 0}, {12, 0}}, 0, 0);
    QvEnvelope dcw = raw_envelope({{121, 126}, {85, 51}, {19, 51}, {91, 0}, {67, 0}, {67, 0}, {67, 0}, {67, 0}}, 2, 3);
    QvEnvelope dca = raw_envelope({{113, 127}, {83, 98}, {11, 98}, {83, 0}, {59, 0}, {59, 0}, {59, 0}, {59, 0}}, 2, 3);
    // Converts in place and must leave the step numbers alone. The kind has to match the envelope:
    // a converted rate of 70 comes from raw 91 in DCW but from raw 83 in DCA.
    convert_envelope_scale(dco, EnvelopeKind::Dco);
    convert_envelope_scale(dcw, EnvelopeKind::Dcw);
    convert_envelope_scale(dca, EnvelopeKind::Dca);
    EXPECT_EQ(dco, raw_envelope({{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}}, 0, 0));
    EXPECT_EQ(dcw, raw_envelope({{95, 99}, {65, 40}, {10, 40}, {70, 0}, {50, 0}, {50, 0}, {50, 0}, {50, 0}}, 2, 3));
    EXPECT_EQ(dca, raw_envelope({{95, 99}, {70, 70}, {10, 70}, {70, 0}, {50, 0}, {50, 0}, {50, 0}, {50, 0}}, 2, 3));
}

TEST(EnvelopeConversion, EndStepNeverBeforeSustain) {
    struct Case {
        std::uint8_t sustain, end, expected;
    };
    // An end step before the sustain step is raised to it, so 5 and 2 end at 5. The repair doesn't
    // limit either step to the last stage: 9 and 255 stay, and code that indexes stages with them
    // must clamp.
    for (const Case c : {Case{5, 2, 5}, Case{9, 0, 9}, Case{2, 3, 3}, Case{0, 0, 0}, Case{255, 7, 255}}) {
        QvEnvelope e;
        e.sustain_step = c.sustain;
        e.end_step = c.end;
        repair_end_step(e);
        EXPECT_EQ(e.end_step, c.expected);
        EXPECT_EQ(e.sustain_step, c.sustain);
    }
}

}  // namespace
}  // namespace tarnel::presets
