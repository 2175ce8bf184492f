// The voices' oscillators in SIMD lanes give, bit for bit, what the one-voice oscillator gives:
// every line select and line modulation, wave pairs, velocity of every kind, lanes that rest or
// sit out, and hostile frames; in each encoding of the loops.
#include "tarnel/src/voice/voice_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "karvel/src/util/xorshift32.h"
#include "tarnel/src/voice/lane_isa.h"
#include "tests/support/non_finite.h"

namespace tarnel::voice {
namespace {

using tarnel_test::k_inf;
using tarnel_test::k_nan;

// Results are compared as bit patterns: == would call two identical NaNs different and would take
// -0 for +0.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The seed fixes the whole sequence and each call takes the next number from it, so adding,
// removing or moving a draw changes the values drawn after it.
struct Draw {
    karvel::Xorshift32 rng{0x2545F491u};
    // The top 24 bits fit a float exactly, so the result runs from 0 to 1 - 2^-24 and cannot round
    // up to 1.
    float unit() { return static_cast<float>(rng.next() >> 8) * 0x1p-24f; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    std::uint32_t below(std::uint32_t n) { return rng.next() % n; }
};

// A frame of plausible values, now and then one that is not.
VoiceFrame random_frame(Draw& d, bool hostile) {
    VoiceFrame f;
    // d1 and d2 go past both ends of 0 to 1, so the lanes have to treat values outside it just as
    // the one-voice oscillator does.
    f.d1 = d.range(-0.2f, 1.2f);
    f.d2 = d.range(-0.2f, 1.2f);
    f.a1 = d.range(0.0f, 1.0f);
    f.a2 = d.range(0.0f, 1.0f);
    f.lv1 = d.range(0.0f, 2.0f);
    f.lv2 = d.range(0.0f, 2.0f);
    f.gain = d.range(0.0f, 2.0f);
    f.pitch_factor = d.below(3) == 0 ? 1.0f : d.range(0.5f, 2.0f);
    f.detune_ratio = d.range(0.9f, 1.1f);
    f.pitch_ratio[0] = d.below(2) == 0 ? 1.0f : d.range(0.7f, 3.0f);
    f.pitch_ratio[1] = d.range(0.7f, 3.0f);
    f.own_vibrato = d.below(3) == 0;
    f.own_vibrato_depth = d.range(0.0f, 12.0f);
    // Exactly one field is replaced, by a value that is not finite, huge, negative or zero; the
    // rest of the frame stays plausible.
    if (hostile) {
        const float odd[] = {k_nan, k_inf, -k_inf, 1e30f, -1.0f, 0.0f};
        switch (d.below(5)) {
            case 0: f.pitch_factor = odd[d.below(6)]; break;
            case 1: f.d1 = odd[d.below(6)]; break;
            case 2: f.gain = odd[d.below(6)]; break;
            case 3: f.pitch_ratio[1] = odd[d.below(6)]; break;
            default: f.a2 = odd[d.below(6)]; break;
        }
    }
    return f;
}

struct Config {
    std::uint8_t line_select;
    std::uint8_t modulation;
    std::uint8_t waves[4];  // line 1 A, B, line 2 A, B
    float sample_rate;
};

// Runs eight reference voices through the one-voice oscillator and the same voices through the
// lanes, sample by sample. The mixed output is compared after every sample, the state the voices
// carry on only once at the end.
void run_config(const Config& c, std::uint32_t seed) {
    Draw d;
    d.rng.state = seed;
    VoiceContext ctx;
    ctx.sample_rate = c.sample_rate;
    ctx.line_select = c.line_select;
    ctx.line_modulation = c.modulation;
    ctx.line1.wave_a = c.waves[0];
    ctx.line1.wave_b = c.waves[1];
    ctx.line2.wave_a = c.waves[2];
    ctx.line2.wave_b = c.waves[3];
    ctx.bend_factor = d.range(0.9f, 1.1f);
    ctx.octave_factor = d.below(2) == 0 ? 1.0f : 2.0f;
    ctx.dc_coefficient = 0.995f;
    const float period = 1.0f / c.sample_rate;

    std::array<Voice, k_lane_count> reference;
    std::array<VoiceFrame, k_lane_count> frames;
    std::array<bool, k_lane_count> running{};
    VoiceLanes lanes;
    for (std::size_t k = 0; k < k_lane_count; ++k) {
        Voice& v = reference[k];
        // This assignment replaces the whole voice, so the settings below have to follow it.
        v = seeded_voice(static_cast<std::uint32_t>(k));
        v.active = k != 6;  // lane 6 sits out
        v.glide_ratio = d.range(0.05f, 8.0f);
        // Draws inside braces are evaluated from left to right, so each field gets the same number
        // with any compiler; as function arguments their order would be open.
        v.phase = {d.range(0.0f, 1.0f), d.range(0.0f, 1.0f)};
        if (k == 3) v.phase[0] = 1.75f;  // a phase brought in from outside [0, 1)
        v.noise_phase = d.range(0.0f, 1.0f);
        v.noise_countdown = d.below(12);
        v.wave_toggle = {static_cast<std::uint8_t>(d.below(2)), static_cast<std::uint8_t>(d.below(2))};
        v.ring_dc[0] = {d.range(-1.0f, 1.0f), k == 5 ? k_nan : d.range(-1.0f, 1.0f)};
        v.time = d.range(0.0f, 2.0f);
        v.fade_gain = k == 2 ? 0.3f : 1.0f;
        frames[k] = random_frame(d, k == 4);
        running[k] = v.active && k != 1;  // lane 1's note has ended: it sits out, its time runs
        // Loaded last, so that the lane starts from the finished reference voice.
        lanes.load(k, v);
    }

    for (int i = 0; i < 3000; ++i) {
        ctx.vibrato_value = d.range(-1.0f, 1.0f);
        ctx.vibrato_factor = std::exp2(0.3f * ctx.vibrato_value / 12.0f);
        // This holds at sample 0 too, so the frames drawn above are replaced before the first
        // sample; after that each set lasts 500 samples.
        if (i % 500 == 0) {
            for (std::size_t k = 0; k < k_lane_count; ++k) frames[k] = random_frame(d, k == 4);
        }
        float expected = 0.0f;
        for (std::size_t k = 0; k < k_lane_count; ++k) {
            Voice& v = reference[k];
            if (!v.active) continue;
            // Time moves before the check for running, so lane 1's clock goes on while it makes no
            // sound, and lane 6, which is not active, stands still.
            v.time += period;
            if (!running[k]) continue;
            update_frame_pitch(v, ctx, frames[k]);
            // Added from lane 0 upward. Float addition rounds differently in another order, so the
            // lanes' mix must add up in a way that gives the same bits.
            expected += voice_oscillate(v, ctx, frames[k]) * v.fade_gain;
        }
        for (std::size_t k = 0; k < k_lane_count; ++k) {
            // The frame goes over after update_frame_pitch has worked on it for this sample, so
            // both sides play the same pitch.
            lanes.set_frame(k, reference[k], frames[k], ctx);
            lanes.fade[k] = reference[k].fade_gain;
            // The flag is a lane mask: -1 sets every bit, 0 clears them all.
            lanes.running[k] = running[k] ? -1 : 0;
        }
        const float got = render_lanes(lanes, lane_settings(ctx, period), ctx.vibrato_factor);
        ASSERT_EQ(bits(got), bits(expected)) << "sample " << i << " got " << got << " expected " << expected;
    }
    for (std::size_t k = 0; k < k_lane_count; ++k) {
        // The lanes' state is written into a copy, so the reference stays untouched for the
        // comparison.
        Voice v = reference[k];
        lanes.store(k, v);
        const Voice& r = reference[k];
        EXPECT_EQ(bits(v.phase[0]), bits(r.phase[0])) << k;
        EXPECT_EQ(bits(v.phase[1]), bits(r.phase[1])) << k;
        EXPECT_EQ(bits(v.noise_phase), bits(r.noise_phase)) << k;
        EXPECT_EQ(v.wave_toggle, r.wave_toggle) << k;
        EXPECT_EQ(v.noise_state, r.noise_state) << k;
        EXPECT_EQ(v.noise_countdown, r.noise_countdown) << k;
        EXPECT_EQ(v.noise_sign, r.noise_sign) << k;
        EXPECT_EQ(bits(v.ring_dc[0].x_prev), bits(r.ring_dc[0].x_prev)) << k;
        // Lane 5 started with a NaN here, which only the comparison of bits can find equal to
        // itself.
        EXPECT_EQ(bits(v.ring_dc[0].y_prev), bits(r.ring_dc[0].y_prev)) << k;
        EXPECT_EQ(bits(v.ring_dc[1].x_prev), bits(r.ring_dc[1].x_prev)) << k;
        EXPECT_EQ(bits(v.ring_dc[1].y_prev), bits(r.ring_dc[1].y_prev)) << k;
        EXPECT_EQ(bits(v.time), bits(r.time)) << k;
    }
}

// In each encoding the processor can run.
void run_config_each_encoding(const Config& c, std::uint32_t seed) {
    for (LaneIsa isa : {LaneIsa::sse2, LaneIsa::avx, LaneIsa::avx2}) {
        if (!lane_isa_available(isa)) continue;
        SCOPED_TRACE(isa == LaneIsa::sse2 ? "SSE2 encoding" : isa == LaneIsa::avx ? "VEX encoding" : "AVX2 encoding");
        const LaneIsa before = set_lane_isa(isa);
        run_config(c, seed);
        // A failed ASSERT only returns from run_config, so the encoding chosen before is put back
        // in that case as well.
        set_lane_isa(before);
    }
}

// Twelve combinations with seeds 11 to 22. The seed is taken once per combination, so every
// encoding runs on the same draws.
TEST(VoiceLanes, EveryLineModeMatchesTheOneVoiceOscillator) {
    std::uint32_t seed = 11;
    for (std::uint8_t line_select = 0; line_select < 4; ++line_select) {
        for (std::uint8_t modulation = 0; modulation < 3; ++modulation) {
            SCOPED_TRACE(testing::Message() << "line select " << int(line_select) << " modulation " << int(modulation));
            run_config_each_encoding({line_select, modulation, {0, 0, 1, 1}, 48000.0f}, seed++);
        }
    }
}

TEST(VoiceLanes, EveryWaveAndWavePairMatches) {
    std::uint32_t seed = 101;
    for (std::uint8_t w = 0; w < 9; ++w) {  // 8 plays as Saw
        // The partner always differs from w: 0 pairs with 3, 5 wraps round to 0, and 8 pairs with
        // 3.
        const std::uint8_t other = static_cast<std::uint8_t>((w + 3) % 8);
        SCOPED_TRACE(testing::Message() << "wave " << int(w));
        run_config_each_encoding({2, 0, {w, w, w, other}, 44100.0f}, seed++);
        run_config_each_encoding({3, 2, {w, other, other, w}, 96000.0f}, seed++);
        run_config_each_encoding({2, 1, {other, w, w, w}, 48000.0f}, seed++);
    }
}

}  // namespace
}  // namespace tarnel::voice
