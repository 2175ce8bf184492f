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
    bool hostile;  // now and then a source value that is not finite or far out of range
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
            for (std::size_t s = 0; s < mod::k_mod_source_count; ++s) sum_lanes.values[s][k] = values[k][s];
        }
        const std::uint32_t leave = step_sum_lanes(sum_lanes, routes, lanes);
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
            const float got[] = {lanes.pitch_factor[k], lanes.d1[k], lanes.d2[k], lanes.lv1[k], lanes.lv2[k],
                                 lanes.gain[k]};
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

TEST(SumLanes, FramesMatchTheOneVoicePass) {
    namespace src = mod::mod_source;
    namespace dst = mod::mod_dest;
    const SumCase cases[] = {
        {"pitch", {route(src::lfo1, dst::pitch, 1.0f)}, false},
        {"every frame value",
         {route(src::lfo1, dst::pitch, 0.5f, src::env2), route(src::env1, dst::amp, -0.7f),
          route(src::lfo2, dst::l1_dcw, 1.0f, mod::k_mod_via_none, true), route(src::env2, dst::l2_dcw, 0.6f, src::lfo1),
          route(src::velocity, dst::l1_level, 0.9f), route(src::key_track, dst::l2_level, -1.0f, src::mod_wheel, true),
          route(src::lfo1, dst::pitch, -0.25f), route(src::random, dst::l1_dcw, 0.3f)},
         false},
        {"effect routes between", {route(src::lfo1, 10, 1.0f), route(src::lfo2, dst::amp, 0.5f), route(src::env1, 30, 1.0f)},
         false},
        {"detune and vibrato depth", {route(src::lfo1, dst::pitch, 0.2f), route(src::lfo2, dst::detune, 0.4f, src::env1),
                                      route(src::env2, dst::vib_depth, 0.5f)},
         false},
        {"hostile values", {route(src::lfo1, dst::pitch, 1.0f), route(src::lfo2, dst::l2_dcw, 1.0f, src::breath),
                            route(src::env1, dst::amp, 1.0f), route(src::pedal, dst::l1_level, -1.0f, mod::k_mod_via_none, true)},
         true},
    };
    for (const SumCase& c : cases) run_sum_case(c);
}

}  // namespace
}  // namespace tarnel::voice
