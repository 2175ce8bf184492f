#include "tarnel/src/voice/voice_tick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "tarnel/src/voice/key_follow.h"
#include "tests/support/alloc_counter.h"

namespace tarnel::voice {
namespace {

// An envelope holding at `level` from the first stage on, ending at 0 after release.
EnvelopeSnapshot flat_envelope(float level, float rate = 99.0f) {
    EnvelopeSnapshot e;
    for (auto& s : e.stages) s = {rate, 0.0f};
    e.stages[0] = {rate, level};
    e.sustain_step = 0;
    e.end_step = 1;
    return e;
}

LineVoiceSettings line(std::uint8_t wave, float dcw_level = 0.0f, float dca_level = 99.0f) {
    LineVoiceSettings s;
    s.wave_a = wave;
    s.wave_b = wave;
    s.dcw_envelope = flat_envelope(dcw_level);
    s.dca_envelope = flat_envelope(dca_level);
    return s;
}

VoiceContext context(std::uint8_t line_select = 0, std::uint8_t modulation = 0, float sr = 48000.0f) {
    VoiceContext c;
    c.line1 = line(0);
    c.line2 = line(1);
    c.sample_rate = sr;
    c.line_select = line_select;
    c.line_modulation = modulation;
    return c;
}

Voice started_voice(std::uint8_t note, float velocity = 1.0f) {
    Voice v;
    v.active = true;
    v.note = note;
    v.glide_pitch = note;
    v.velocity = velocity;
    return v;
}

constexpr VoiceDestinationSums k_no_mod{};

float tick(Voice& v, const VoiceContext& c, const VoiceDestinationSums& sums = k_no_mod) {
    auto s = voice_tick(v, c, sums);
    EXPECT_TRUE(s.has_value());
    return s ? s->left : 0.0f;
}

// Ticks past the envelopes' attack so the levels sit at their sustain targets.
void settle(Voice& v, const VoiceContext& c, int samples = 2000) {
    for (int i = 0; i < samples; ++i) tick(v, c);
}

float note_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

TEST(VoiceTick, VelocityScales) {
    const auto full = velocity_scales(1.0f);
    EXPECT_EQ(full.timbre, 1.0f);
    EXPECT_EQ(full.amplitude, 1.0f);
    EXPECT_EQ(full.pitch, 1.0f);
    const auto soft = velocity_scales(27.0f / 127.0f);
    EXPECT_NEAR(soft.amplitude, 0.0f, 1e-6f);
    EXPECT_NEAR(soft.pitch, 0.0f, 1e-6f);
    EXPECT_EQ(velocity_scales(0.0f).timbre, 0.0f);
}

TEST(VoiceTick, FullVelocityLeavesLevelsAndSoftVelocitySilences) {
    VoiceContext c = context();
    c.line1.amp_velocity_amount = 1.0f;
    c.line1.timbre_velocity_amount = 1.0f;
    c.line1.dcw_envelope = flat_envelope(60.0f);
    Voice loud = started_voice(60, 1.0f);
    settle(loud, c);
    EXPECT_NEAR(loud.dca[0].level, 99.0f, 1e-3f);
    EXPECT_NEAR(loud.dcw[0].level, 60.0f, 1e-3f);

    Voice soft = started_voice(60, 27.0f / 127.0f);
    settle(soft, c);
    EXPECT_NEAR(soft.dca[0].level, 0.0f, 1e-3f);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(tick(soft, c), 0.0f, 1e-6f);
}

TEST(VoiceTick, DcaLevelGain) {
    EXPECT_EQ(dca_level_gain(0.0f), 0.0f);
    EXPECT_NEAR(dca_level_gain(99.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(dca_level_gain(120.0f), 1.0f, 1e-6f);
    // 0.5 dB per step before the offset.
    const float g = std::pow(10.0f, -20.0f / 40.0f);
    EXPECT_NEAR(dca_level_gain(79.0f), (g - 0.003349655f) / 0.99665034f, 1e-6f);
}

TEST(KeyFollow, Tables) {
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(dcw_level_multiplier(k / 9.0f, 127), 1.0f) << k;
    EXPECT_NEAR(dca_rate_multiplier(1.0f, 96), std::exp2(-0.639f * 5.0f), 1e-6f);
    EXPECT_EQ(dca_rate_multiplier(1.0f, 36), 1.0f);
    EXPECT_NEAR(dca_rate_multiplier(6.0f / 9.0f, 48), std::exp2(-0.41f), 1e-6f);
    EXPECT_NEAR(dcw_level_multiplier(1.0f, 96), 0.0f, 1e-6f);
    EXPECT_NEAR(dcw_level_multiplier(5.0f / 9.0f, 66), 1.0f - 0.21f * std::pow(0.5f, 0.6f), 1e-6f);
    // Between settings the tables interpolate.
    EXPECT_NEAR(dca_key_follow_exponent(8.5f / 9.0f), 0.5995f, 1e-5f);
}

TEST(VoiceTick, KeyFollowMultipliersFollowSettings) {
    VoiceContext c = context();
    c.line1.dca_key_follow = 1.0f;
    Voice v = started_voice(96);
    tick(v, c);
    EXPECT_NEAR(v.dca_rate_multiplier[0], std::exp2(-0.639f * 5.0f), 1e-6f);
    EXPECT_EQ(v.dca_rate_multiplier[1], 1.0f);
    c.line1.dca_key_follow = 0.0f;
    tick(v, c);
    EXPECT_EQ(v.dca_rate_multiplier[0], 1.0f);
}

TEST(VoiceTick, PitchOfTheLines) {
    VoiceContext c = context(2);
    Voice v = started_voice(69);
    tick(v, c);
    EXPECT_NEAR(v.phase[0] * c.sample_rate, 440.0f, 0.01f);

    // Pitch sum 1: one octave up on both lines; octave, bend and detune multiply in.
    c.octave_factor = 2.0f;
    c.bend_factor = 1.5f;
    c.detune_ratio = 1.25f;
    VoiceDestinationSums sums{};
    sums[0] = 1.0f;
    Voice w = started_voice(57);
    voice_tick(w, c, sums);
    EXPECT_NEAR(w.phase[0] * c.sample_rate, 220.0f * 2.0f * 2.0f * 1.5f, 0.05f);
    EXPECT_NEAR(w.phase[1] * c.sample_rate, 220.0f * 2.0f * 2.0f * 1.5f * 1.25f, 0.05f);

    // Detune sum: fine units clamp to +-60 on top of the coarse cents.
    sums = {};
    sums[6] = 1.0f;
    c = context(2);
    c.detune_coarse_cents = 100.0f;
    Voice d = started_voice(69);
    voice_tick(d, c, sums);
    EXPECT_NEAR(d.phase[1] * c.sample_rate, 440.0f * std::exp2((60.0f * 1.6666666f + 100.0f) / 1200.0f), 0.02f);
}

TEST(VoiceTick, PitchEnvelopeAndVelocity) {
    VoiceContext c = context(2);
    c.line1.pitch_velocity_amount = 1.0f;
    Voice v = started_voice(69, 1.0f);
    v.dco_envelope[0] = flat_envelope(64.0f);  // +8 semitones
    v.dco_envelope[1] = flat_envelope(64.0f);
    settle(v, c, 1000);
    const float p0 = v.phase[0];
    tick(v, c);
    float inc = v.phase[0] - p0;
    if (inc < 0.0f) inc += 1.0f;
    EXPECT_NEAR(inc * c.sample_rate, 440.0f * std::exp2(8.0f / 12.0f), 0.05f);

    // Soft note: line 1's pitch depth scales to 0, line 2 (amount 0) keeps it.
    Voice s = started_voice(69, 20.0f / 127.0f);
    s.dco_envelope = v.dco_envelope;
    settle(s, c, 1000);
    const float q0 = s.phase[0], r0 = s.phase[1];
    tick(s, c);
    float inc1 = s.phase[0] - q0, inc2 = s.phase[1] - r0;
    if (inc1 < 0.0f) inc1 += 1.0f;
    if (inc2 < 0.0f) inc2 += 1.0f;
    EXPECT_NEAR(inc1 * c.sample_rate, 440.0f, 0.05f);
    EXPECT_NEAR(inc2 * c.sample_rate, 440.0f * std::exp2(8.0f / 12.0f), 0.05f);
}

// Three stages on their way: up to `first`, to `second` where it sustains, to `third` after
// the release.
EnvelopeSnapshot moving_envelope(float first, float second, float third, float rate) {
    EnvelopeSnapshot e;
    for (auto& s : e.stages) s = {rate, 0.0f};
    e.stages[0] = {rate, first};
    e.stages[1] = {rate - 10.0f, second};
    e.stages[2] = {rate, third};
    e.sustain_step = 1;
    e.end_step = 2;
    return e;
}

// While only the sums move, a frame made with the settings held is the frame a full pass
// makes, sample for sample: through the stages, the sustain and the release, with line 1's
// pitch standing still while line 2's moves.
TEST(VoiceTick, HeldSettingsMakeTheFrameAFullPassMakes) {
    VoiceContext c = context(2);
    c.line1.dcw_envelope = moving_envelope(80.0f, 30.0f, 0.0f, 60.0f);
    c.line2.dcw_envelope = moving_envelope(50.0f, 70.0f, 0.0f, 55.0f);
    c.line1.dca_envelope = moving_envelope(99.0f, 70.0f, 0.0f, 75.0f);
    c.line2.dca_envelope = moving_envelope(90.0f, 60.0f, 0.0f, 70.0f);
    for (LineVoiceSettings* l : {&c.line1, &c.line2}) {
        l->timbre_velocity_amount = 0.6f;
        l->amp_velocity_amount = 0.4f;
        l->pitch_velocity_amount = 0.5f;
    }
    Voice held = started_voice(57, 0.95f);
    held.dco_envelope[0] = flat_envelope(0.0f);
    held.dco_envelope[1] = moving_envelope(90.0f, 40.0f, 70.0f, 50.0f);
    Voice full = held;
    VoiceFrame held_frame;
    VoiceFrame full_frame;
    constexpr int k_release_at = 12000;
    int pitch_moves = 0;
    bool ended = false;
    for (int i = 0; i < 200000 && !ended; ++i) {
        if (i == k_release_at) held.released = full.released = true;
        const float t = static_cast<float>(i);
        VoiceDestinationSums sums{};
        sums[0] = 0.02f * std::sin(0.003f * t);  // Pitch
        sums[1] = 0.3f * std::sin(0.001f * t);   // Amp
        sums[2] = 0.2f * std::sin(0.002f * t);   // Line 1 Timbre
        sums[5] = 0.1f * std::sin(0.004f * t);   // Line 2 Level
        const float pitch_before = held.dco[1].level;
        const bool a = voice_control(held, c, sums, held_frame, i > 0 && i != k_release_at);
        const bool b = voice_control(full, c, sums, full_frame, false);
        ASSERT_EQ(a, b) << "sample " << i;
        ended = !a;
        if (ended) break;
        if (!(held.dco[1].level == pitch_before)) ++pitch_moves;
        const float got[] = {held_frame.f1,
                             held_frame.f2,
                             held_frame.d1,
                             held_frame.d2,
                             held_frame.a1,
                             held_frame.a2,
                             held_frame.lv1,
                             held_frame.lv2,
                             held_frame.gain,
                             held_frame.pitch_ratio[0],
                             held_frame.pitch_ratio[1]};
        const float want[] = {full_frame.f1,
                              full_frame.f2,
                              full_frame.d1,
                              full_frame.d2,
                              full_frame.a1,
                              full_frame.a2,
                              full_frame.lv1,
                              full_frame.lv2,
                              full_frame.gain,
                              full_frame.pitch_ratio[0],
                              full_frame.pitch_ratio[1]};
        for (std::size_t k = 0; k < std::size(got); ++k) ASSERT_EQ(got[k], want[k]) << "sample " << i << ", value " << k;
        ASSERT_EQ(held_frame.runners_resting, full_frame.runners_resting) << "sample " << i;
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(pitch_moves, 1000);
}

// With the settings held, a voice whose only moving runner takes full steps (an amplitude
// envelope falling to 0 after a release that ends above 0) stays at work to its end, sample for
// sample as a full pass: its other runners rest, so none of them cruises.
TEST(VoiceTick, HeldSettingsFollowARunnerThatNeverCruises) {
    struct Case {
        float release_level;  // the level the release ends at
        float release_rate;
    };
    for (const Case c : {Case{0.0f, 70.0f}, Case{40.0f, 70.0f}, Case{90.0f, 99.0f}}) {
        VoiceContext ctx = context(2);
        ctx.line1.dca_envelope = moving_envelope(99.0f, 80.0f, c.release_level, c.release_rate);
        ctx.line2.dca_envelope = moving_envelope(99.0f, 80.0f, c.release_level, c.release_rate);
        Voice held = started_voice(60, 0.9f);
        Voice full = held;
        VoiceFrame held_frame;
        VoiceFrame full_frame;
        int ended_at = -1;
        for (int i = 0; i < 100000 && ended_at < 0; ++i) {
            if (i == 4000) held.released = full.released = true;
            const VoiceDestinationSums sums{};
            const bool a = voice_control(held, ctx, sums, held_frame, i > 0 && i != 4000);
            const bool b = voice_control(full, ctx, sums, full_frame, false);
            ASSERT_EQ(a, b) << "release to " << c.release_level << ", sample " << i;
            ASSERT_EQ(held_frame.runners_resting, full_frame.runners_resting) << "sample " << i;
            if (!a)
                ended_at = i;
            else
                ASSERT_EQ(held_frame.a1, full_frame.a1) << "sample " << i;
        }
        EXPECT_GT(ended_at, 4000) << "release to " << c.release_level;
    }
}

TEST(VoiceTick, GlideStepsAndMinimumTime) {
    VoiceContext c = context();
    c.portamento_on = 1;
    c.portamento_time = 0.0f;  // acts as 0.001 s per octave
    Voice v = started_voice(72);
    v.glide_pitch = 60.0f;
    const float step = 12.0f / (0.001f * c.sample_rate);
    tick(v, c);
    EXPECT_NEAR(v.glide_pitch, 60.0f + step, 1e-4f);
    for (int i = 0; i < 100; ++i) tick(v, c);
    EXPECT_EQ(v.glide_pitch, 72.0f);
    c.portamento_on = 0;
    v.glide_pitch = 10.0f;
    tick(v, c);
    EXPECT_EQ(v.glide_pitch, 72.0f);
}

TEST(VoiceTick, AmpAndLineLevelSums) {
    VoiceContext c = context(0);
    Voice a = started_voice(60), b = started_voice(60);
    settle(a, c, 500);
    settle(b, c, 500);
    VoiceDestinationSums sums{};
    sums[4] = 1.0f;  // line 1 level doubled
    for (int i = 0; i < 50; ++i) {
        const float plain = tick(a, c);
        const float doubled = voice_tick(b, c, sums)->left;
        EXPECT_NEAR(doubled, 2.0f * plain, 1e-5f);
    }
    sums = {};
    sums[1] = -1.0f;  // amp sum -1: silent
    for (int i = 0; i < 50; ++i) EXPECT_EQ(voice_tick(b, c, sums)->left, 0.0f);
}

TEST(VoiceTick, NoiseHoldLengths) {
    struct Case {
        float sr;
        int hold;
    };
    for (const Case cs : {Case{44100.0f, 8}, Case{48000.0f, 9}, Case{96000.0f, 17}, Case{1000.0f, 1}}) {
        VoiceContext c = context(2, 2, cs.sr);
        Voice v = started_voice(60);
        // The countdown restarts at hold - 1 on every draw.
        int draws = 0;
        std::uint32_t state = v.noise_state;
        for (int i = 0; i < cs.hold * 20; ++i) {
            tick(v, c);
            if (v.noise_state != state) {
                EXPECT_EQ(i % cs.hold, 0) << cs.sr;
                state = v.noise_state;
                ++draws;
            }
        }
        EXPECT_EQ(draws, 20) << cs.sr;
    }
}

// Over 40 holds of the noise sign the noise phase runs at exactly one of two frequencies, the
// plain one and 5.4 times it plus 250 Hz, and both occur; the line 2 phase itself keeps the
// plain pitch throughout.
TEST(VoiceTick, NoiseRaisesLineTwoWhileSignSet) {
    VoiceContext c = context(2, 2, 44100.0f);
    Voice v = started_voice(69);
    const float plain = note_hz(69.0f);
    const float raised = plain * 5.4f + 250.0f;
    int plain_samples = 0;
    int raised_samples = 0;
    for (int i = 0; i < 40 * 8; ++i) {
        const float noise_before = v.noise_phase;
        const float line_before = v.phase[1];
        tick(v, c);
        float f = (v.noise_phase - noise_before) * c.sample_rate;
        if (f < 0.0f) f += c.sample_rate;
        float f_line = (v.phase[1] - line_before) * c.sample_rate;
        if (f_line < 0.0f) f_line += c.sample_rate;
        ASSERT_NEAR(f_line, plain, 0.05f) << i;
        if (std::fabs(f - plain) < 0.1f) {
            ++plain_samples;
        } else {
            ASSERT_NEAR(f, raised, 0.2f) << i;
            ++raised_samples;
        }
    }
    EXPECT_GE(plain_samples, 5 * 8);
    EXPECT_GE(raised_samples, 5 * 8);
}

TEST(VoiceTick, WaveAlternatesEveryCycle) {
    VoiceContext c = context(0, 0, 1000.0f);
    c.line1.wave_a = 0;
    c.line1.wave_b = 2;
    Voice v = started_voice(69);  // 440 Hz at 1 kHz: a wrap every 2-3 samples
    std::uint8_t expect = 0;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(v.wave_toggle[0], expect);
        const float before = v.phase[0];
        tick(v, c);
        if (v.phase[0] < before) expect ^= 1;
    }
}

TEST(VoiceTick, EndsOnlyAfterReleaseAndBothAmplitudesFinish) {
    VoiceContext c = context(2);
    Voice v = started_voice(60);
    for (int i = 0; i < 48000; ++i) ASSERT_TRUE(voice_tick(v, c, k_no_mod).has_value());
    v.released = true;
    int samples = 0;
    while (voice_tick(v, c, k_no_mod).has_value() && samples < 48000) ++samples;
    EXPECT_LT(samples, 48000);
    EXPECT_TRUE(v.dca[0].finished && v.dca[1].finished);
}

// Ring modulation adds to line 1 the product of both lines' raw waves, each with its DC
// taken out first: over a second the product averages to nothing, though each wave alone (a
// pulse with its timbre open) sits almost wholly below zero.
TEST(VoiceTick, RingModulation) {
    VoiceContext ring = context(2, 1);
    ring.line1 = line(2, 99.0f);
    ring.line2 = line(2, 99.0f);
    ring.detune_ratio = 1.37f;
    VoiceContext alone = ring;
    alone.line_select = 0;
    Voice a = started_voice(60), b = started_voice(60);
    settle(a, ring, 4800);
    settle(b, alone, 4800);
    double product_sum = 0.0, product_energy = 0.0, line1_sum = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float with_ring = tick(a, ring);
        const float line1 = tick(b, alone);
        product_sum += with_ring - line1;
        product_energy += static_cast<double>(with_ring - line1) * (with_ring - line1);
        line1_sum += line1;
    }
    EXPECT_LT(line1_sum / 48000.0, -0.9);
    EXPECT_GT(std::sqrt(product_energy / 48000.0), 0.02);
    EXPECT_NEAR(product_sum / 48000.0, 0.0, 1e-3);

    // A broken blocker state starts over instead of poisoning the voice.
    a.ring_dc[0].y_prev = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isfinite(tick(a, ring)));
    float peak = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        const float y = tick(a, ring);
        ASSERT_TRUE(std::isfinite(y)) << i;
        peak = std::fmax(peak, std::fabs(y));
    }
    EXPECT_GT(peak, 0.5f);
}

TEST(VoiceTick, NonFiniteInputsNeverLeaveTheVoice) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        VoiceContext c = context(2, 1);
        c.bend_factor = bad;
        Voice v = started_voice(60);
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(std::isfinite(tick(v, c))) << bad;
        // Once the input is sane again the voice plays again.
        c.bend_factor = 1.0f;
        float peak = 0.0f;
        for (int i = 0; i < 2000; ++i) peak = std::fmax(peak, std::fabs(tick(v, c)));
        EXPECT_GT(peak, 0.1f) << bad;

        VoiceDestinationSums sums{};
        for (float& s : sums) s = bad;
        Voice w = started_voice(60);
        for (int i = 0; i < 100; ++i) {
            auto out = voice_tick(w, context(2, 2), sums);
            ASSERT_TRUE(out.has_value());
            EXPECT_TRUE(std::isfinite(out->left)) << bad;
        }
    }
    // Sample rate 0 or NaN: silence or sound, but finite.
    for (float sr : {0.0f, nan}) {
        VoiceContext c = context(2, 2, sr);
        Voice v = started_voice(60);
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::isfinite(tick(v, c)));
    }
}

TEST(VoiceTick, NoAllocation) {
    VoiceContext c = context(2, 2);
    c.line1.amp_velocity_amount = 0.5f;
    c.line1.dca_key_follow = 0.5f;
    Voice v = started_voice(60, 0.6f);
    tarnel_test::AllocationScope scope;
    for (int i = 0; i < 4000; ++i) {
        c.line1.dca_key_follow = (i % 100 == 0) ? 0.3f : 0.5f;  // forces key-follow recomputes
        voice_tick(v, c, k_no_mod);
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace tarnel::voice
