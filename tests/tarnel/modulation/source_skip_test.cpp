// A modulation source that no slot reads is brought up to date many samples at a time; it must
// land exactly where sample-by-sample stepping lands.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/lfo.h"
#include "tests/support/non_finite.h"

using namespace tarnel::modulation;

namespace {

using tarnel_test::k_nan;

struct AdsrCase {
    const char* name;
    AdsrStage stage;
    float level;
    bool released;
    float attack, decay, sustain, release, sample_rate;
    std::uint32_t samples;
};

// Every stage, the hand-overs between them within one skip, and the guarded inputs.
const AdsrCase k_adsr_cases[] = {
    {"attack into decay into sustain", AdsrStage::Attack, 0.0f, false, 0.01f, 0.05f, 0.4f, 0.3f, 48000.0f, 6000},
    {"attack only part way", AdsrStage::Attack, 0.2f, false, 0.5f, 0.2f, 0.4f, 0.3f, 48000.0f, 300},
    {"decay with a tiny step", AdsrStage::Decay, 1.0f, false, 0.01f, 50.0f, 0.999f, 0.3f, 44100.0f, 5000},
    {"sustain follows", AdsrStage::Sustain, 0.3f, false, 0.01f, 0.2f, 0.7f, 0.3f, 48000.0f, 77},
    {"release from attack", AdsrStage::Attack, 0.4f, true, 0.01f, 0.2f, 0.7f, 0.02f, 48000.0f, 3000},
    {"release from sustain part way", AdsrStage::Sustain, 0.7f, true, 0.01f, 0.2f, 0.7f, 1.5f, 96000.0f, 1000},
    {"idle", AdsrStage::Idle, 0.0f, true, 0.01f, 0.2f, 0.7f, 0.3f, 48000.0f, 500},
    {"shortest times", AdsrStage::Attack, 0.0f, false, 0.0f, -1.0f, 0.5f, 0.0f, 44100.0f, 40},
    {"NaN settings", AdsrStage::Attack, 0.0f, false, k_nan, k_nan, k_nan, k_nan, 48000.0f, 100},
    {"unusable rate", AdsrStage::Decay, 0.9f, false, 0.01f, 0.2f, 0.5f, 0.3f, 0.0f, 3},
    {"no samples", AdsrStage::Attack, 0.5f, true, 0.01f, 0.2f, 0.5f, 0.3f, 48000.0f, 0},
};

TEST(SourceSkip, AdsrLandsWhereSampleSteppingLands) {
    for (const AdsrCase& c : k_adsr_cases) {
        Adsr stepped;
        stepped.stage = c.stage;
        stepped.level = c.level;
        Adsr skipped = stepped;
        for (std::uint32_t i = 0; i < c.samples; ++i)
            stepped.next(c.released, c.attack, c.decay, c.sustain, c.release, c.sample_rate);
        skipped.skip(c.released, c.attack, c.decay, c.sustain, c.release, c.sample_rate, c.samples);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(skipped.level), std::bit_cast<std::uint32_t>(stepped.level)) << c.name;
        EXPECT_EQ(skipped.stage, stepped.stage) << c.name;
    }
}

// Skipping in pieces of any size gives the same as one skip: the engine catches up at every
// event, so the pieces fall anywhere.
TEST(SourceSkip, AdsrPiecesAddUp) {
    Adsr whole;
    whole.start();
    Adsr pieces = whole;
    whole.skip(false, 0.003f, 0.01f, 0.25f, 0.1f, 48000.0f, 2000);
    for (std::uint32_t n : {1u, 7u, 130u, 64u, 1798u}) pieces.skip(false, 0.003f, 0.01f, 0.25f, 0.1f, 48000.0f, n);
    EXPECT_EQ(pieces.level, whole.level);
    EXPECT_EQ(pieces.stage, whole.stage);
}

TEST(SourceSkip, LfoLandsWhereSampleSteppingLands) {
    struct Case {
        std::uint8_t shape;
        std::uint64_t phase;
        std::uint64_t increment;
        std::uint32_t samples;
    };
    const Case cases[] = {
        {lfo_shape::sine, 0, lfo_increment(5.5f, 48000.0f), 10000},
        {lfo_shape::sample_hold, 0, lfo_increment(20.0f, 44100.0f), 9000},  // four wraps, four draws
        {lfo_shape::sample_hold, ~std::uint64_t{0} - 5, 3, 10},             // a wrap on the second step
        {lfo_shape::sample_hold, 12345, ~std::uint64_t{0}, 1000},           // a wrap on nearly every step
        {lfo_shape::saw, 1, lfo_increment(0.05f, 96000.0f), 48000},
        {lfo_shape::sample_hold, 7, 0, 500},  // rate 0: never wraps
        {lfo_shape::square, 99, lfo_increment(13.0f, 48000.0f), 0},
    };
    for (const Case& c : cases) {
        Lfo stepped;
        stepped.phase = c.phase;
        stepped.random_state = 0x12345678u;
        stepped.held = 0.25f;
        Lfo skipped = stepped;
        for (std::uint32_t i = 0; i < c.samples; ++i) stepped.advance(c.increment, c.shape);
        skipped.skip(c.increment, c.shape, c.samples);
        EXPECT_EQ(skipped.phase, stepped.phase) << int(c.shape) << " " << c.samples;
        EXPECT_EQ(skipped.random_state, stepped.random_state) << int(c.shape) << " " << c.samples;
        EXPECT_EQ(skipped.held, stepped.held) << int(c.shape) << " " << c.samples;
    }
}

// next() is advance() then value(): the value shown for a source read at block end is the one
// the sample produced.
TEST(SourceSkip, LfoValueIsWhatNextGave) {
    for (std::uint8_t shape = 0; shape < 7; ++shape) {
        Lfo a;
        a.random_state = 99;
        Lfo b = a;
        const std::uint64_t increment = lfo_increment(9.0f, 48000.0f);
        for (int i = 0; i < 20000; i += 1) {
            const float t = static_cast<float>(i) / 48000.0f;
            const float v = a.next(increment, shape, 0.1f, t);
            b.advance(increment, shape);
            ASSERT_EQ(b.value(shape, 0.1f, t), v) << int(shape) << " at " << i;
        }
    }
}

}  // namespace

// The sine LFO is the sine of its phase angle to within one unit in the last place (the
// library's own sine is no closer), at every 7th of its 2^24 phase positions.
TEST(LfoSine, WithinOneUnitInTheLastPlace) {
    const std::uint64_t step = std::uint64_t{7} << 40;
    Lfo lfo;
    double worst = 0.0;
    for (std::uint32_t i = 0; i < (1u << 24) / 7; ++i) {
        const float value = lfo.next(step, lfo_shape::sine, 0.0f, 0.0f);
        const float p = static_cast<float>(lfo.phase >> 40) * 0x1p-24f;
        const double exact = std::sin(static_cast<double>(6.2831855f * p));
        const double ulp = std::fmax(std::ldexp(1.0, std::ilogb(exact) - 23), 0x1p-149);
        worst = std::fmax(worst, std::fabs(value - exact) / ulp);
    }
    EXPECT_LE(worst, 1.0);
}
