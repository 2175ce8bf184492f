// Voices whose frames follow their matrix sums in SIMD lanes get, bit for bit, the frame values
// voice_control makes for one voice from the sums of the whole matrix: every destination of the
// voice, second sources and flipped routes, sums that hold or move, hostile source values, and
// the voices that must leave the lanes (a Detune or Vibrato Depth sum).
#include "tarnel/src/voice/sum_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "karvel/src/util/xorshift32.h"
#include "tarnel/src/modulation/lfo.h"
#include "tarnel/src/voice/lane_isa.h"

namespace tarnel::voice {
namespace {

namespace mod = tarnel::modulation;

struct SumDraw {
    karvel::Xorshift32 rng{0x9E3779B9u};
    float unit() { return static_cast<float>(rng.next() >> 8) * 0x1p-24f; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    std::uint32_t below(std::uint32_t n) { return rng.next() % n; }
};

EnvelopeSnapshot held_at(float level) {
    EnvelopeSnapshot e;
    for (auto& s : e.stages) s = {99.0f, 0.0f};
    e.stages[0] = {99.0f, level};
    e.sustain_step = 0;
    e.end_step = 1;
    return e;
}

mod::ModRoute route(std::uint8_t source, std::uint8_t destination, float amount, std::uint8_t via = mod::k_mod_via_none,
                    bool flip = false) {
    return {amount, flip ? -1.0f : 1.0f, flip ? 1.0f : 0.0f, source, via, destination};
}

struct SumCase {
    const char* name;
    std::vector<mod::ModRoute> routes;
    bool hostile;           // now and then a source value that is not finite or far out of range
    bool together = false;  // voices with the same source values (voices that started together)
};

void run_sum_case(const SumCase& c) {
    SumDraw d;
    VoiceContext ctx;
    ctx.sample_rate = 48000.0f;
    ctx.line1.dcw_envelope = held_at(40.0f);
    ctx.line2.dcw_envelope = held_at(75.0f);
    ctx.line1.dca_envelope = held_at(99.0f);
    ctx.line2.dca_envelope = held_at(80.0f);
    ctx.line1.timbre_velocity_amount = 0.7f;
    ctx.line2.dcw_key_follow = 4.0f;
    mod::ModRoutes routes;
    for (const mod::ModRoute& r : c.routes) routes.routes[routes.count++] = r;

    std::array<Voice, k_lane_count> voices;
    std::array<VoiceFrame, k_lane_count> frames;
    std::array<VoiceDestinationSums, k_lane_count> sums{};
    VoiceLanes lanes;
    SumLanes sum_lanes;
    for (std::size_t k = 0; k < k_lane_count; ++k) {
        Voice& v = voices[k];
        v = seeded_voice(static_cast<std::uint32_t>(k));
        v.active = true;
        v.note = static_cast<std::uint8_t>(40 + 7 * k);
        v.glide_pitch = v.note;
        v.velocity = d.range(0.3f, 1.0f);
        v.velocity_gain = d.range(0.2f, 1.0f);
        v.dco_envelope = {held_at(0.0f), held_at(0.0f)};
        ASSERT_TRUE(voice_control(v, ctx, sums[k], frames[k]));
        for (int i = 0; i < 2000 && !frames[k].runners_resting; ++i)
            ASSERT_TRUE(voice_control(v, ctx, sums[k], frames[k], true));
        ASSERT_TRUE(frames[k].runners_resting) << k;
        lanes.set_frame(k, v, frames[k], ctx);
        if (k != 5) sum_lanes.load(k, v, sums[k]);  // voice 5 is not in the lanes
    }
    sum_lanes.set_routes(routes);

    std::array<mod::ModSourceValues, k_lane_count> values{};
    int left = 0;
    for (int i = 0; i < 2000; ++i) {
        for (std::size_t k = 0; k < k_lane_count; ++k) {
            // The sources move now and then, so sums both hold and change.
            if (i == 0 || d.below(3) == 0) {
                for (float& x : values[k]) x = d.range(-1.0f, 1.0f);
                if (c.hostile && d.below(10) == 0) {
                    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                         -1e30f, 1e30f};
                    values[k][d.below(mod::k_mod_source_count)] = odd[d.below(4)];
                }
            }
            // Together: each group of four voices has one set of values; now and then both have one.
            if (c.together) values[k] = values[k < 4 || i % 4 == 0 ? 0 : 4];
            for (std::size_t s = 0; s < mod::k_mod_source_count; ++s) sum_lanes.values[s][k] = values[k][s];
        }
        const std::uint32_t leave = step_sum_lanes(sum_lanes, lanes);
        for (std::size_t k = 0; k < k_lane_count; ++k) {
            if (!sum_lanes.lanes[k]) continue;
            mod::ModSums all;
            mod::mod_matrix_sums(values[k], routes, all);
            for (std::size_t s = 0; s < sums[k].size(); ++s) sums[k][s] = all[s + 1];
            const VoiceDestinationSums got_sums = sum_lanes.lane_sums(k);
            for (std::size_t s = 0; s < sums[k].size(); ++s)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got_sums[s]), std::bit_cast<std::uint32_t>(sums[k][s]))
                    << c.name << ", sample " << i << ", lane " << k << ", sum " << s;
            ASSERT_TRUE(voice_control(voices[k], ctx, sums[k], frames[k], true));
            const bool leaves = (leave >> k) & 1u;
            ASSERT_EQ(leaves, !(sums[k][6] == 0.0f && sums[k][7] == 0.0f)) << c.name << ", sample " << i << ", lane " << k;
            if (leaves) {
                // Its frame is made by voice_control; it comes back with it.
                ++left;
                lanes.set_frame(k, voices[k], frames[k], ctx);
                continue;
            }
            const VoiceFrame& f = frames[k];
            const float want[] = {f.pitch_factor, f.d1, f.d2, f.lv1, f.lv2, f.gain};
            const float got[] = {lanes.pitch_factor[k], lanes.d1[k], lanes.d2[k], lanes.lv1[k], lanes.lv2[k], lanes.gain[k]};
            for (std::size_t j = 0; j < std::size(want); ++j)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(want[j]))
                    << c.name << ", sample " << i << ", lane " << k << ", value " << j;
        }
    }
    const bool own = std::any_of(c.routes.begin(), c.routes.end(), [](const mod::ModRoute& r) {
        return r.destination == mod::mod_dest::detune || r.destination == mod::mod_dest::vib_depth;
    });
    EXPECT_EQ(left > 0, own) << c.name;
}

// `run` in each encoding of the loops the processor can run.
template <class Run>
void each_sum_lane_encoding(Run run) {
    for (LaneIsa isa : {LaneIsa::sse2, LaneIsa::avx, LaneIsa::avx2}) {
        if (!lane_isa_available(isa)) continue;
        SCOPED_TRACE(isa == LaneIsa::sse2 ? "SSE2 encoding" : isa == LaneIsa::avx ? "VEX encoding" : "AVX2 encoding");
        const LaneIsa before = set_lane_isa(isa);
        run();
        set_lane_isa(before);
    }
}

TEST(SumLanes, FramesMatchTheOneVoicePass) {
    namespace src = mod::mod_source;
    namespace dst = mod::mod_dest;
    const SumCase cases[] = {
        {"pitch", {route(src::lfo1, dst::pitch, 1.0f)}, false},
        {"pitch, voices together", {route(src::lfo1, dst::pitch, 1.0f), route(src::env1, dst::pitch, 0.5f)}, true, true},
        {"every frame value",
         {route(src::lfo1, dst::pitch, 0.5f, src::env2), route(src::env1, dst::amp, -0.7f),
          route(src::lfo2, dst::l1_dcw, 1.0f, mod::k_mod_via_none, true), route(src::env2, dst::l2_dcw, 0.6f, src::lfo1),
          route(src::velocity, dst::l1_level, 0.9f), route(src::key_track, dst::l2_level, -1.0f, src::mod_wheel, true),
          route(src::lfo1, dst::pitch, -0.25f), route(src::random, dst::l1_dcw, 0.3f)},
         false},
        {"effect routes between",
         {route(src::lfo1, 10, 1.0f), route(src::lfo2, dst::amp, 0.5f), route(src::env1, 30, 1.0f)},
         false},
        {"detune and vibrato depth",
         {route(src::lfo1, dst::pitch, 0.2f), route(src::lfo2, dst::detune, 0.4f, src::env1),
          route(src::env2, dst::vib_depth, 0.5f)},
         false},
        {"hostile values",
         {route(src::lfo1, dst::pitch, 1.0f), route(src::lfo2, dst::l2_dcw, 1.0f, src::breath),
          route(src::env1, dst::amp, 1.0f), route(src::pedal, dst::l1_level, -1.0f, mod::k_mod_via_none, true)},
         true},
    };
    each_sum_lane_encoding([&] {
        for (const SumCase& c : cases) run_sum_case(c);
    });
}

// The LFOs in lanes give what Lfo::next gives voice by voice: every shape the lanes run (a
// shape byte past the list plays the sine), with and without a fade-in, phases that wrap, lanes
// at their own phases or at one phase (voices that started together, which share their sine),
// and lanes that sit out keep their values.
TEST(SumLanes, LfosMatchTheOneVoiceLfo) {
    struct LfoCase {
        std::uint8_t shape;
        float delay_s;
        std::uint64_t increment;
    };
    const LfoCase cases[] = {{0, 0.0f, 0x0000A3D70A3D70A4ull}, {0, 0.05f, 0x0000A3D70A3D70A4ull},
                             {1, 0.0f, 0x00051EB851EB851Full}, {2, 0.02f, 0x0002000000000001ull},
                             {3, 0.0f, 0x0002000000000001ull}, {4, 0.01f, 0x0008000000000000ull},
                             {9, 0.0f, 0x0123456789ABCDEFull}};
    each_sum_lane_encoding([&] {
        for (const LfoCase& c : cases) {
            // Phases: each lane its own, all at one, and lanes 4..7 at one.
            for (int together : {0, 1, 2}) {
                SumDraw d;
                SumLanes lanes;
                VoiceLanes voices;
                std::array<mod::Lfo, k_lane_count> alone{};
                const std::uint64_t common = 0x7FFFFF0000000000ull - 3 * c.increment;
                for (std::size_t k = 0; k < k_lane_count; ++k) {
                    alone[k].phase = (static_cast<std::uint64_t>(d.rng.next()) << 32) | d.rng.next();
                    if (together == 1 || (together == 2 && k >= 4)) alone[k].phase = common;
                    lanes.lfo_phase[1][k] = alone[k].phase;
                    voices.time[k] = d.range(0.0f, 0.08f);
                    lanes.lanes[k] = k == 3 ? 0 : -1;  // lane 3 sits out
                }
                lanes.values[mod::mod_source::lfo2][3] = 0.25f;
                for (int i = 0; i < 3000; ++i) {
                    step_lfo_lanes(lanes, 1, c.increment, c.shape, c.delay_s, voices);
                    for (std::size_t k = 0; k < k_lane_count; ++k) {
                        const float got = lanes.values[mod::mod_source::lfo2][k];
                        if (k == 3) {
                            ASSERT_EQ(got, 0.25f);
                            continue;
                        }
                        const float want = alone[k].next(c.increment, c.shape, c.delay_s, voices.time[k]);
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                            << "shape " << int(c.shape) << ", sample " << i << ", lane " << k;
                        ASSERT_EQ(lanes.lfo_phase[1][k], alone[k].phase);
                        voices.time[k] += 1.0f / 48000.0f;
                    }
                }
            }
        }
    });
}

// The mod envelopes in lanes give what Adsr::next gives voice by voice: every stage and its
// hand-over (attack to decay to sustain, a release from each, the end in idle), a decay that
// lands at once, settings at their limits, notes struck together or at different times and
// released at different times, and lanes that sit out keep their values.
TEST(SumLanes, EnvelopesMatchTheOneVoiceAdsr) {
    struct EnvCase {
        float attack_s, decay_s, sustain, release_s, sample_rate;
    };
    const EnvCase cases[] = {{0.01f, 0.02f, 0.5f, 0.03f, 48000.0f},
                             {0.0f, 0.0f, 0.0f, 0.0f, 48000.0f},
                             {0.004f, 8.0f, 0.999f, 0.002f, 44100.0f},
                             {0.003f, 0.001f, 1.0f, 0.01f, 96000.0f},
                             {0.002f, 0.002f, std::numeric_limits<float>::quiet_NaN(), 0.004f, 48000.0f},
                             {0.001f, 0.003f, 0.3f, 0.002f, 0.0f}};
    each_sum_lane_encoding([&] {
        for (const EnvCase& c : cases) {
            for (std::size_t which : {0u, 1u}) {
                for (int apart : {0, 23}) {
                    SumLanes lanes;
                    std::array<mod::Adsr, k_lane_count> alone{};
                    std::array<bool, k_lane_count> released{};
                    auto& levels = lanes.values[mod::mod_source::env1 + which];
                    // Lane k's note is struck at sample `apart` k; until then its envelope is idle.
                    const auto strike = [&](std::size_t k) {
                        alone[k].start();
                        lanes.env_stage[which][k] = static_cast<std::int32_t>(alone[k].stage);
                        levels[k] = alone[k].level;
                    };
                    for (std::size_t k = 0; k < k_lane_count; ++k) {
                        lanes.env_stage[which][k] = static_cast<std::int32_t>(alone[k].stage);
                        levels[k] = alone[k].level;
                        lanes.lanes[k] = k == 6 ? 0 : -1;  // lane 6 sits out
                    }
                    levels[6] = 0.25f;
                    const mod::AdsrSteps steps =
                        mod::adsr_steps(c.attack_s, c.decay_s, c.sustain, c.release_s, c.sample_rate);
                    for (int i = 0; i < 3000; ++i) {
                        for (std::size_t k = 0; k < k_lane_count; ++k)
                            if (k != 6 && i == apart * static_cast<int>(k)) strike(k);
                        // Lane k's note is released at sample 150 k (lane 0 never).
                        for (std::size_t k = 1; k < k_lane_count; ++k) {
                            if (i != 150 * static_cast<int>(k)) continue;
                            released[k] = true;
                            lanes.released[k] = -1;
                        }
                        step_env_lanes(lanes, which, steps);
                        for (std::size_t k = 0; k < k_lane_count; ++k) {
                            if (k == 6) {
                                ASSERT_EQ(levels[k], 0.25f);
                                continue;
                            }
                            alone[k].next(released[k], c.attack_s, c.decay_s, c.sustain, c.release_s, c.sample_rate);
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(levels[k]), std::bit_cast<std::uint32_t>(alone[k].level))
                                << "case " << (&c - cases) << ", env " << which << ", apart " << apart << ", sample " << i
                                << ", lane " << k;
                            ASSERT_EQ(lanes.env_stage[which][k], static_cast<std::int32_t>(alone[k].stage))
                                << "case " << (&c - cases) << ", env " << which << ", apart " << apart << ", sample " << i
                                << ", lane " << k;
                        }
                    }
                }
            }
        }
    });
}

// The glides in lanes give what voice_glide gives voice by voice: up and down, from near and
// far, with portamento off, from a pitch that is not a number, and lanes that land on their
// note and leave the glide while others go on.
TEST(SumLanes, GlidesMatchTheOneVoiceGlide) {
    struct GlideCase {
        std::uint8_t portamento_on;
        float portamento_time;
    };
    const GlideCase cases[] = {{1, 0.05f}, {1, 0.0f}, {0, 0.05f}};
    each_sum_lane_encoding([&] {
        for (const GlideCase& c : cases) {
            VoiceContext ctx;
            ctx.sample_rate = 48000.0f;
            ctx.portamento_on = c.portamento_on;
            ctx.portamento_time = c.portamento_time;
            SumLanes lanes;
            VoiceLanes voices;
            std::array<Voice, k_lane_count> alone{};
            const float starts[k_lane_count] = {40.0f, 80.5f, 60.0f, 59.99f, std::numeric_limits<float>::quiet_NaN(),
                                                61.0f, 30.0f, 90.0f};
            for (std::size_t k = 0; k < k_lane_count; ++k) {
                Voice& v = alone[k];
                v.note = static_cast<std::uint8_t>(60 + k % 3);
                v.glide_pitch = starts[k];
                lanes.gliding[k] = k == 2 ? 0 : -1;  // lane 2 does not glide
                lanes.glide_pitch[k] = v.glide_pitch;
                lanes.glide_key[k] = v.glide_key;
                lanes.glide_note[k] = static_cast<float>(v.note);
                voices.glide_ratio[k] = v.glide_ratio;
            }
            voices.glide_ratio[2] = 0.5f;
            std::uint32_t gliding = 0xfbu;
            for (int i = 0; i < 7000; ++i) {
                const std::uint32_t landed = step_glide_lanes(lanes, ctx, voices);
                for (std::size_t k = 0; k < k_lane_count; ++k) {
                    if (!((gliding >> k) & 1u)) continue;
                    const bool goes_on = voice_glide(alone[k], ctx);
                    ASSERT_EQ((landed >> k) & 1u, goes_on ? 0u : 1u) << "sample " << i << ", lane " << k;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.glide_pitch[k]),
                              std::bit_cast<std::uint32_t>(alone[k].glide_pitch))
                        << "sample " << i << ", lane " << k;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.glide_key[k]),
                              std::bit_cast<std::uint32_t>(alone[k].glide_key))
                        << "sample " << i << ", lane " << k;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(voices.glide_ratio[k]),
                              std::bit_cast<std::uint32_t>(alone[k].glide_ratio))
                        << "sample " << i << ", lane " << k;
                }
                gliding &= ~landed;
                ASSERT_EQ(voices.glide_ratio[2], 0.5f);
            }
            // Every glide reached its note (one from a NaN pitch at once).
            EXPECT_EQ(gliding, 0u);
        }
    });
}

}  // namespace
}  // namespace tarnel::voice
