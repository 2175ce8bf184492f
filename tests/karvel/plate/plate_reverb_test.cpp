/*
 * Checks the plate reverb through its fields and its output: line lengths and tap positions at
 * several sample rates, the gains that follow from a size, what a reset clears and the timing of
 * one tank half. Construction fixes what depends on the sample rate; update_coeffs then turns a
 * reverb time and a damping coefficient into gains, so the tests that run samples call it first.
 * The last test drives the left half directly with the gains in plate.tank.
 */
#include "karvel/src/effects/plate/plate_reverb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "karvel/src/effects/reverb/reverb_law.h"

namespace karvel::effects {
namespace {

TEST(PlateReverb, LengthsAndTapsAtTheReferenceRateEqualTheTuning) {
    const PlateReverb plate(29761.0f);
    EXPECT_EQ(plate.left.modulated.delay, 672u);
    // A modulated line needs room beyond its delay: 4 spare samples, the excursion of 16 and 2
    // more, 694 in all. A plain line gets only the 4.
    EXPECT_EQ(plate.left.modulated.ring.length(), 672u + 4 + 16 + 2);
    EXPECT_EQ(plate.left.delay_a.delay, 4453u);
    EXPECT_EQ(plate.left.allpass2.line.delay, 1800u);
    EXPECT_EQ(plate.left.delay_b.delay, 3720u);
    EXPECT_EQ(plate.right.modulated.delay, 908u);
    EXPECT_EQ(plate.right.delay_a.delay, 4217u);
    EXPECT_EQ(plate.right.allpass2.line.delay, 2656u);
    EXPECT_EQ(plate.right.delay_b.delay, 3163u);
    EXPECT_EQ(plate.right.delay_b.ring.length(), 3163u + 4);
    const std::size_t inputs[] = {142, 107, 379, 277};
    // These values are exact in binary, so they can be compared without a tolerance.
    const float coefficients[] = {0.75f, 0.75f, 0.625f, 0.625f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plate.input_allpasses[i].line.delay, inputs[i]);
        EXPECT_EQ(plate.input_allpasses[i].coefficient, coefficients[i]);
    }
    const std::uint64_t left[] = {266, 2974, 1913, 1996, 1990, 187, 1066};
    const std::uint64_t right[] = {353, 3627, 1228, 2673, 2111, 335, 121};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(plate.left_taps[i].position, left[i]);
        EXPECT_EQ(plate.right_taps[i].position, right[i]);
    }
    EXPECT_FLOAT_EQ(plate.excursion, 16.0f);
}

TEST(PlateReverb, ScalesFromTheReferenceRate) {
    const PlateReverb plate(44100.0f);
    EXPECT_EQ(plate.left.modulated.delay, 996u);
    EXPECT_EQ(plate.left.modulated.ring.length(), 1026u);  // 996 + 4 + ceil(23.7089) + 2
    EXPECT_EQ(plate.left.delay_a.delay, 6598u);            // round(4453 * 44100 / 29761)
    EXPECT_EQ(plate.left_taps[0].position, 394u);          // round(266 * 1.48180...)
    // 121 * 1.48180 is about 179.3.
    EXPECT_EQ(plate.right_taps[6].position, 179u);
    EXPECT_NEAR(plate.excursion, 23.7089f, 1e-3f);
    // Tiny rates keep every line at least two samples long.
    const PlateReverb tiny(100.0f);
    // 107 * 100 / 29761 is about 0.36, which would round to 0.
    EXPECT_EQ(tiny.input_allpasses[1].line.delay, 2u);
    EXPECT_EQ(tiny.right_taps[6].position, 2u);
}

TEST(PlateReverb, GainsAtSizeZeroAndOne) {
    struct Case {
        float size;
        double g;
        float allpass;
        double output_gain;
    };
    // The allpass values fit g + 0.15 held at 0.5: 0.17584 gives 0.32584, while 0.84045 would give
    // 0.99045 and ends at 0.5.
    const Case cases[] = {
        {0.0f, 0.17584, 0.32584f, 1.0 / std::sqrt(1.1032)},
        {1.0f, 0.84045, 0.5f, 1.0 / std::sqrt(3.652)},
    };
    for (const Case& c : cases) {
        PlateReverb plate(48000.0f);
        const float a = damping_coefficient(0.5, 48000.0);
        plate.update_coeffs(plate_reverb_time(c.size), a);
        EXPECT_NEAR(plate.tank.decay, c.g, 2e-5) << c.size;
        EXPECT_EQ(plate.tank.cross_decay, plate.tank.decay);
        // At size 0 the eighth power is about 9e-7, below the tolerance, so the size 1 row, near
        // 0.249, is what tests the exponent.
        EXPECT_NEAR(plate.tank.raw_share, std::pow(c.g, 8.0), 1e-5) << c.size;
        EXPECT_EQ(plate.tank.damping, a);
        EXPECT_NEAR(plate.left.allpass2.coefficient, c.allpass, 2e-5f) << c.size;
        EXPECT_EQ(plate.right.allpass2.coefficient, plate.left.allpass2.coefficient);
        EXPECT_NEAR(plate.output_gain, c.output_gain, 1e-6) << c.size;
    }
}

TEST(PlateReverb, ResetSilencesTheTankButKeepsTheModulationRunning) {
    PlateReverb plate(48000.0f);
    plate.update_coeffs(plate_reverb_time(0.8), 0.2f);
    for (int i = 0; i < 20000; ++i) plate.process(i == 0 ? 1.0f : 0.0f, 0.0f);
    // Unless a tail still sounds here, the zero checks after the reset would prove nothing.
    ASSERT_NE(plate.process(0.0f, 0.0f).left, 0.0f);
    const float sine = plate.oscillator.sine;
    plate.reset();
    EXPECT_EQ(plate.oscillator.sine, sine);
    // At 48 kHz the lines of either half add up to less than 17700 samples, so 20000 give anything
    // left in them time to come out.
    for (int i = 0; i < 20000; ++i) {
        const StereoSample out = plate.process(0.0f, 0.0f);
        ASSERT_EQ(out.left, 0.0f);
        ASSERT_EQ(out.right, 0.0f);
    }
}

TEST(PlateReverb, TankHalfDelaysAndDampsAsTheLoopPrescribes) {
    // The allpasses pass part of their input at once, so an impulse into one half first
    // leaves it after delay A and delay B, scaled by the modulated allpass (0.7), the loop
    // gain and allpass 2 (-r).
    PlateReverb plate(29761.0f);
    plate.update_coeffs(plate_reverb_time(0.5), 0.0f);
    PlateTankHalf& half = plate.left;
    const std::size_t total = half.delay_a.delay + half.delay_b.delay;
    // Stays 0 if no output arrives within the loop, and the comparison with total then fails.
    std::size_t first = 0;
    float value = 0.0f;
    for (std::size_t n = 0; n < total + 10; ++n) {
        value = plate_tank_half(half, n == 0 ? 1.0f : 0.0f, 0.0f, plate.tank);
        if (value != 0.0f) {
            first = n;
            break;
        }
    }
    EXPECT_EQ(first, total);
    EXPECT_NEAR(value, -half.allpass2.coefficient * plate.tank.decay * 0.7f, 1e-6f);
    EXPECT_EQ(half.output, value);
}

}  // namespace
}  // namespace karvel::effects
