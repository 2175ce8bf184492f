#include "karvel/src/effects/reverb/reverb_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "karvel/src/effects/reverb/reverb_law.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_harness.h"

namespace karvel::effects {
namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

FxSettings wet_settings(std::uint8_t type, float size = 0.5f) {
    FxSettings s = FxSettings::DEFAULTS;
    s.reverb_type = type;
    s.reverb_size = size;
    s.reverb_mix = 1.0f;
    return s;
}

std::vector<StereoSample> impulse_response(ReverbEffect& reverb, const FxSettings& s, std::size_t n) {
    std::vector<StereoSample> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        out[i] = reverb.process({x, x}, s);
    }
    return out;
}

TEST(ReverbTunings, HallLinesArePrimesAndCoverTheModulation) {
    const HallReverb at44(44100.0f);
    const std::size_t base[] = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(at44.line_lengths[k], base[k]);

    const HallReverb hall(48000.0f);
    const std::size_t expected[] = {1307, 1481, 1697, 1847, 2039, 2207, 2459, 2617};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(hall.line_lengths[k], expected[k]);
        EXPECT_EQ(hall.lines[k].length(), expected[k] + 13 + 4);  // ceil(0.00025f * 48000) = 13
    }
    EXPECT_EQ(hall.allpasses[0].line.delay, 229u);  // round(210 * 48000 / 44100)
    EXPECT_EQ(smallest_prime_at_least(1306), 1307u);
    EXPECT_EQ(smallest_prime_at_least(0), 2u);
}

TEST(ReverbTunings, HallMixesWithTheNaturalOrderHadamardMatrix) {
    // With unity loop gain and no damping, one sample in line k comes back as column k of the
    // Hadamard matrix (times 1/sqrt(8)); outputs are rows 1 and 2.
    HallReverb hall(48000.0f);
    hall.coeffs.fill({1.0f, 1.0f, 0.0f});
    hall.output_gain = 1.0f;
    hall.modulation_depth = 0.0f;
    // Put 1 at the read position of line 5 only.
    hall.lines[5].write(1.0f);
    for (std::size_t i = 1; i < hall.line_lengths[5]; ++i) hall.lines[5].write(0.0f);
    const StereoSample y = hall.process(0.0f, 0.0f);
    const float scale = 0.35355338f;
    EXPECT_FLOAT_EQ(y.left, -scale);  // h_1 = (-1)^popcount(1 & 5) = -1
    EXPECT_FLOAT_EQ(y.right, scale);  // h_2: popcount(2 & 5) = 0
}

TEST(ReverbTunings, RoomRightSideIsTheLeftPlus23AndScales) {
    const RoomReverb ref(44100.0f);
    EXPECT_EQ(ref.comb_delay(0, 0), 1116u);
    EXPECT_EQ(ref.comb_delay(1, 7), 1640u);
    EXPECT_EQ(ref.allpass_delay(0, 3), 225u);
    EXPECT_EQ(ref.allpass_delay(1, 0), 579u);
    EXPECT_EQ(ref.comb_ring_length(0, 0), 1120u);
    const RoomReverb room(96000.0f);
    EXPECT_EQ(room.comb_delay(0, 0), 2429u);  // round(1116 * 96000 / 44100)
    EXPECT_EQ(room.comb_delay(1, 0), 2479u);  // round(1139 * ...)
}

TEST(ReverbLaw, TimesCutoffsAndLoopGains) {
    EXPECT_NEAR(room_reverb_time(0.0), 0.605, 0.005);
    EXPECT_NEAR(room_reverb_time(0.6), 1.52, 0.01);
    EXPECT_NEAR(room_reverb_time(1.0), 10.7, 0.05);
    EXPECT_DOUBLE_EQ(hall_reverb_time(0.0), 1.0);
    EXPECT_DOUBLE_EQ(hall_reverb_time(1.0), 12.0);
    EXPECT_NEAR(plate_reverb_time(1.0), 8.0, 1e-12);
    EXPECT_NEAR(damping_coefficient(0.0, 48000.0), std::exp(-2.0 * std::numbers::pi * 20000.0 / 48000.0), 1e-7);
    EXPECT_NEAR(damping_coefficient(1.0, 48000.0), std::exp(-2.0 * std::numbers::pi * 1000.0 / 48000.0), 1e-7);
    // A line of N samples loses 60 dB in T seconds.
    const LoopCoeffs c = loop_coeffs(4800, 48000.0, 2.0, 0.25f);
    EXPECT_NEAR(std::pow(c.g, 20.0f), 0.001f, 1e-5f);
    EXPECT_NEAR(c.m, std::pow(c.g, 4.0f), 1e-6f);
    EXPECT_EQ(c.a, 0.25f);
    // Output gains are finite and positive over the whole range, and rates too low for the
    // first octave fall back to unity.
    for (double size : {0.0, 0.5, 1.0}) {
        RoomReverb room(48000.0f);
        room.update_coeffs(room_reverb_time(size), damping_coefficient(0.5, 48000.0), 48000.0);
        EXPECT_GT(room.output_gain, 0.0f);
        EXPECT_TRUE(std::isfinite(room.output_gain));
        HallReverb hall(48000.0f);
        hall.update_coeffs(hall_reverb_time(size), damping_coefficient(0.5, 48000.0), 48000.0);
        EXPECT_GT(hall.output_gain, 0.0f);
        EXPECT_TRUE(std::isfinite(hall.output_gain));
    }
    EXPECT_EQ(room_output_gain({}, 60.0), 1.0f);
}

TEST(ReverbEffect, FirstSampleSnapsToTheSettingsAndComputesAllTypes) {
    ReverbEffect reverb(48000.0f);
    FxSettings s = wet_settings(1, 0.9f);
    s.reverb_damp = 0.1f;
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.smoothed_size, 0.9f);
    EXPECT_EQ(reverb.smoothed_damping, 0.1f);
    EXPECT_EQ(reverb.type_gain[1], 1.0f);
    EXPECT_EQ(reverb.type_gain[0], 0.0f);
    EXPECT_FALSE(reverb.active[0]);
    EXPECT_TRUE(reverb.active[1]);
    EXPECT_FALSE(reverb.active[2]);
    EXPECT_GT(reverb.room.output_gain, 0.0f);
    EXPECT_GT(reverb.hall.output_gain, 0.0f);
    EXPECT_GT(reverb.plate.output_gain, 0.0f);
    // After the chain's reset the next sample snaps again.
    s.reverb_size = 0.2f;
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_NE(reverb.smoothed_size, 0.2f);
    reverb.reset();
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.smoothed_size, 0.2f);
}

TEST(ReverbEffect, TypeChangeCrossFadesTheFeedAndRetiresTheSilentType) {
    const float sr = 48000.0f;
    ReverbEffect reverb(sr);
    FxSettings s = wet_settings(0, 0.0f);
    s.reverb_damp = 1.0f;
    impulse_response(reverb, s, 4800);
    s.reverb_type = 1;
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_NEAR(reverb.type_gain[0], 1.0f - 1.0f / 960.0f, 1e-6f);
    EXPECT_NEAR(reverb.type_gain[1], 1.0f / 960.0f, 1e-6f);
    // 20 ms; float steps of 1/960 land on the target one sample late.
    for (int i = 1; i < 961; ++i) reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.type_gain[0], 0.0f);
    EXPECT_EQ(reverb.type_gain[1], 1.0f);
    ASSERT_TRUE(reverb.active[0]);  // still ringing out
    // The Room's tail dies (0.6 s), then stays below the threshold for 0.1 s.
    int retired_after = -1;
    for (int i = 0; i < 5 * 48000; ++i) {
        reverb.process({0.0f, 0.0f}, s);
        if (!reverb.active[0]) {
            retired_after = i;
            break;
        }
    }
    ASSERT_GT(retired_after, 4800);
    // Selecting the Room again clears it: silence in, silence out.
    s.reverb_type = 0;
    for (int i = 0; i < 2000; ++i) {
        const StereoSample y = reverb.process({0.0f, 0.0f}, s);
        ASSERT_EQ(y.left, 0.0f);
    }
    EXPECT_TRUE(reverb.active[0]);
    EXPECT_TRUE(reverb.active[1]);  // the Hall now rings out in turn
}

TEST(ReverbEffect, PredelayShiftsTheResponseByWholeSamples) {
    struct Case {
        float seconds;
        std::uint64_t samples;
    };
    const Case cases[] = {{0.1f, 4800}, {0.3f, 12000}, {-0.1f, 0}, {0.0125f, 600}, {0.25f, 12000}};
    for (const Case& c : cases) {
        ReverbEffect reverb(48000.0f);
        reverb.set_predelay(c.seconds);
        EXPECT_EQ(reverb.predelay_target, c.samples) << c.seconds;
        reverb.set_predelay(k_nan);
        EXPECT_EQ(reverb.predelay_target, c.samples) << "NaN keeps the target";
    }
    ReverbEffect reverb(48000.0f);
    EXPECT_EQ(reverb.max_predelay(), 12004u);

    // The Room is free of modulation, so its response with pre-delay is the plain one, late.
    ReverbEffect plain(48000.0f);
    ReverbEffect late(48000.0f);
    late.set_predelay(0.01f);
    const auto a = impulse_response(plain, wet_settings(0), 4000);
    const auto b = impulse_response(late, wet_settings(0), 4480);
    for (std::size_t i = 0; i < 480; ++i) ASSERT_EQ(b[i].left, 0.0f);
    for (std::size_t i = 0; i < 4000; ++i) {
        ASSERT_EQ(a[i].left, b[i + 480].left) << i;
        ASSERT_EQ(a[i].right, b[i + 480].right) << i;
    }
}

TEST(ReverbEffect, PredelayChangeCrossFadesBetweenTaps) {
    ReverbEffect reverb(48000.0f);
    const FxSettings s = wet_settings(0);
    reverb.process({0.0f, 0.0f}, s);
    reverb.set_predelay(0.1f);
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.old_tap, 0u);
    EXPECT_EQ(reverb.new_tap, 4800u);
    EXPECT_NEAR(reverb.predelay_fade, 1.0f / 960.0f, 1e-7f);
    // A change during the fade waits for it to end.
    reverb.set_predelay(0.05f);
    for (int i = 1; i < 961; ++i) reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.predelay_fade, 1.0f);
    EXPECT_EQ(reverb.new_tap, 4800u);
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.old_tap, 4800u);
    EXPECT_EQ(reverb.new_tap, 2400u);
}

TEST(ReverbEffect, SmallSettingMovesNeverRecomputeCoefficients) {
    ReverbEffect reverb(48000.0f);
    FxSettings s = wet_settings(2, 0.5f);
    for (int i = 0; i < 64; ++i) reverb.process({0.0f, 0.0f}, s);
    const float decay = reverb.plate.tank.decay;
    s.reverb_size = 0.50009f;
    for (int i = 0; i < 48000; ++i) reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.plate.tank.decay, decay);
    EXPECT_EQ(reverb.last_size, 0.5f);
    s.reverb_size = 0.6f;
    for (int i = 0; i < 48000; ++i) reverb.process({0.0f, 0.0f}, s);
    EXPECT_LT(reverb.plate.tank.decay, 1.0f);
    EXPECT_GT(reverb.plate.tank.decay, decay);
    EXPECT_NEAR(reverb.last_size, 0.6f, 1e-3f);
}

TEST(ReverbEffect, WidthStageAndMixedOutput) {
    ReverbEffect narrow(48000.0f);
    ReverbEffect wide(48000.0f);
    ReverbEffect mixed(48000.0f);
    for (int i = 0; i < 6000; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        const StereoSample n = narrow.process_wet({x, 0.0f}, 0.5f, 0.5f, 0.0f, 1);
        const StereoSample w = wide.process_wet({x, 0.0f}, 0.5f, 0.5f, k_nan, 1);
        FxSettings s = wet_settings(1);
        s.reverb_width = k_nan;
        s.reverb_mix = 0.25f;
        const StereoSample m = mixed.process({x, 0.0f}, s);
        // Width 0: both sides carry 1.2 times the mid signal.
        ASSERT_EQ(n.left, n.right);
        ASSERT_NEAR(n.left, 1.2f * 0.5f * (w.left + w.right), 1e-6f);
        // The mixed output is the wet signal blended with the dry input by the mix.
        ASSERT_FLOAT_EQ(m.left, x + (w.left - x) * 0.25f);
        ASSERT_FLOAT_EQ(m.right, w.right * 0.25f);
    }
}

TEST(ReverbEffect, NonFiniteInputsAndSettings) {
    ReverbEffect reverb(48000.0f);
    FxSettings s = wet_settings(0, 0.3f);
    s.reverb_mix = 0.5f;
    reverb.process({0.5f, 0.5f}, s);
    // A NaN input is silence inside the reverb; the dry part carries it through this sample.
    const StereoSample y = reverb.process({k_nan, 0.0f}, s);
    EXPECT_TRUE(std::isnan(y.left));
    EXPECT_TRUE(std::isfinite(y.right));
    // NaN size and damping hold the smoothed values.
    const float size = reverb.smoothed_size;
    s.reverb_size = k_nan;
    s.reverb_damp = k_nan;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(tarnel_test::finite(reverb.process({0.1f, 0.1f}, s)));
    EXPECT_EQ(reverb.smoothed_size, size);
    // An out-of-range type byte is treated as the last type.
    s.reverb_type = 200;
    reverb.process({0.0f, 0.0f}, s);
    EXPECT_EQ(reverb.type_gain[2], 1.0f / 960.0f);
    EXPECT_EQ(reverb_type_index(3), 2u);
}

// The Hall's and the Plate's modulation oscillators run on through a reset.
void keeps_modulation(ReverbEffect& from, ReverbEffect& to) {
    to.hall.oscillators = from.hall.oscillators;
    to.plate.oscillator = from.plate.oscillator;
}

TEST(ReverbEffect, ExtremesStayFiniteAndResetIsDeterministic) {
    tarnel_test::HarnessOptions opt;
    opt.base = wet_settings(0);
    // The mix is used as given, so a non-finite or astronomically large mix may overflow.
    opt.skip_settings = [](const FxSettings& s) { return !(std::fabs(s.reverb_mix) <= 1.0e6f); };
    for (std::uint8_t type : {0, 1, 2}) {
        opt.base.reverb_type = type;
        ReverbEffect a(48000.0f);
        tarnel_test::expect_finite_with_extreme_settings(a, opt);
        ReverbEffect b(48000.0f);
        ReverbEffect c(48000.0f);
        tarnel_test::expect_reset_deterministic(b, c, opt, keeps_modulation);
    }
    // A burst near the float limit rings for a while at that level; the tail decays back into
    // range within two seconds at the default size.
    opt.recovery_samples = 2 * 48000;
    opt.samples_per_case = 64;
    ReverbEffect d(48000.0f);
    tarnel_test::expect_recovers_from_hostile_input(d, opt);
}

TEST(ReverbEffect, ProcessingDoesNotAllocate) {
    ReverbEffect reverb;
    reverb.prepare(96000.0f, 512);
    FxSettings s = wet_settings(0);
    std::vector<FxSettings> records(256, s);
    std::vector<float> left(256, 0.1f), right(256, -0.1f);
    ReverbEffect typed[k_reverb_type_count];
    for (ReverbEffect& r : typed) r.prepare(96000.0f, 512);
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 20000; ++i) {
        s.reverb_type = static_cast<std::uint8_t>((i / 3000) % 3);
        s.reverb_size = 0.5f + 0.4f * std::sin(0.001f * static_cast<float>(i));
        reverb.set_predelay(0.001f * static_cast<float>(i % 200));
        reverb.process({0.1f, -0.1f}, s);
    }
    // The block paths too, each type alone with Size moving every sample.
    for (std::size_t type = 0; type < k_reverb_type_count; ++type) {
        for (int i = 0; i < 100; ++i) {
            for (std::size_t t = 0; t < records.size(); ++t) {
                records[t].reverb_type = static_cast<std::uint8_t>(type);
                records[t].reverb_size = 0.5f + 0.4f * std::sin(0.01f * static_cast<float>(t + 256 * i));
            }
            typed[type].process_block(left.data(), right.data(), records.size(), records.data(), 1);
        }
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace karvel::effects
