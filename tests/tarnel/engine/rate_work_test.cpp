// The engine does each piece of work at the rate its inputs change: a modulation source no slot
// reads runs behind and catches up, a resting voice keeps its frame, parameters are read once
// per block. None of it may show: the sound and the feeds stay exactly those of sample-by-sample
// work.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tarnel/src/engine/engine.h"

namespace tarnel::engine {
namespace {

using notes::NoteEvent;

struct RateRig {
    Engine engine;
    float velocity = 1.0f;  // scales the notes' velocities
    std::vector<float> left;
    std::vector<std::vector<float>> source_feeds;  // the 13 source values after every block

    RateRig() {
        engine.initialize(48000.0, 512);
        // Every setting at its value from the first sample (the gain would rise from silence).
        for (const auto& entry : engine.params()->list_params()) entry.param.smoother_reset();
        set("lfo1_rate", 3.3f);
        set("lfo1_delay", 0.05f);
        set("lfo2_rate", 11.0f);
        set("lfo2_shape", 5);  // sample and hold: draws at every wrap
        set("env1_atk", 0.05f);
        set("env1_dec", 0.2f);
        set("env1_sus", 0.3f);
        set("env1_rel", 0.2f);
        set("env2_atk", 0.3f);
        set("env2_rel", 0.05f);
        set("line_sel", 2);
    }

    void set(const std::string& id, float plain) {
        const auto ref = engine.params()->find_param(id);
        ASSERT_TRUE(ref.has_value()) << id;
        ref->set_plain(plain);
        ref->smoother_reset();
    }

    // Routes every per-voice source to an effect destination. The effects are off, so the
    // sound does not change, but the sources must now run sample by sample.
    void read_every_source() {
        const int sources[4] = {0, 1, 2, 3};
        const int destinations[4] = {10, 11, 13, 26};
        for (int s = 0; s < 4; ++s) {
            const std::string n = std::to_string(s + 2);
            set("mod_src_" + n, static_cast<float>(sources[s]));
            set("mod_dst_" + n, static_cast<float>(destinations[s]));
            set("mod_amt_" + n, 0.4f);
        }
    }

    // Routes the envelopes and LFOs to the voices' own destinations: the voices' frames move with
    // their sums every sample. The Detune route reads LFO 1, which is 0 until its delay is over.
    void move_every_voice() {
        struct Slot {
            int source;
            int destination;
            float amount;
            int via;  // 0 for none, else source + 1
        };
        const Slot slots[] = {{3, 1, 1.0f, 0}, {3, 3, 0.8f, 1}, {1, 2, -0.6f, 0}, {0, 6, 0.5f, 4}, {2, 7, 0.3f, 0}};
        // Line envelopes that sustain from their first stage on, so the voices' runners rest.
        for (const char* env : {"l1_dcw_env_", "l2_dcw_env_", "l1_dca_env_", "l2_dca_env_"}) {
            set(std::string(env) + "r0", 99.0f);
            set(std::string(env) + "es", 0.0f);
        }
        for (std::size_t s = 0; s < std::size(slots); ++s) {
            const std::string n = std::to_string(s + 2);
            set("mod_src_" + n, static_cast<float>(slots[s].source));
            set("mod_dst_" + n, static_cast<float>(slots[s].destination));
            set("mod_amt_" + n, slots[s].amount);
            set("mod_via_" + n, static_cast<float>(slots[s].via));
        }
    }

    // Notes at their sample positions; empty for the rig's usual ones.
    std::vector<std::pair<std::uint32_t, NoteEvent>> notes;

    void render(std::uint32_t frames, std::uint32_t block) {
        const std::vector<std::pair<std::uint32_t, NoteEvent>> usual = {
            {10, NoteEvent::note_on(50, 0.9f * velocity)},
            {3000, NoteEvent::note_on(57, 0.6f * velocity)},
            {9000, NoteEvent::note_off(50)},
            {9001, NoteEvent::note_on(62, 0.8f * velocity)},
            {15000, NoteEvent::note_off(57)},
            {21000, NoteEvent::note_off(62)},
            {26000, NoteEvent::note_on(45, 0.7f * velocity)},
        };
        const auto& events = notes.empty() ? usual : notes;
        std::size_t next = 0;
        std::vector<float> l(block), r(block);
        for (std::uint32_t pos = 0; pos < frames; pos += block) {
            const std::uint32_t n = std::min(block, frames - pos);
            std::vector<NoteEvent> piece;
            while (next < events.size() && events[next].first < pos + n) {
                NoteEvent e = events[next].second;
                e.sample_offset = events[next].first - pos;
                piece.push_back(e);
                ++next;
            }
            float* outs[2] = {l.data(), r.data()};
            EngineBlock b;
            b.frames = n;
            b.outputs = std::span<float* const>(outs, 2);
            b.events = piece;
            engine.process(b);
            left.insert(left.end(), l.begin(), l.begin() + n);
            std::vector<float> feed;
            for (std::size_t i = 0; i < 13; ++i) feed.push_back(engine.handles().source_values->get(i));
            source_feeds.push_back(feed);
        }
    }
};

std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out;
    for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
    return out;
}

TEST(RateWork, SourcesNoSlotReadsShowWhatSampleSteppingShows) {
    RateRig lazy;
    RateRig read;
    read.read_every_source();
    lazy.render(30000, 333);
    read.render(30000, 333);
    ASSERT_EQ(lazy.left, read.left);
    ASSERT_EQ(lazy.source_feeds.size(), read.source_feeds.size());
    bool moved = false;
    for (std::size_t b = 0; b < lazy.source_feeds.size(); ++b) {
        EXPECT_EQ(bits(lazy.source_feeds[b]), bits(read.source_feeds[b])) << "block " << b;
        moved = moved || lazy.source_feeds[b][2] != 0.0f;
    }
    EXPECT_TRUE(moved);  // LFO 1 of the newest voice showed
}

TEST(RateWork, BlockSizeChangesNothingWhileSourcesRunBehind) {
    RateRig whole;
    whole.render(30000, 30000);
    for (std::uint32_t block : {1u, 64u, 499u}) {
        RateRig pieces;
        pieces.render(30000, block);
        ASSERT_EQ(pieces.left, whole.left) << "block " << block;
        EXPECT_EQ(bits(pieces.source_feeds.back()), bits(whole.source_feeds.back())) << "block " << block;
    }
}

// The shared vibrato's rate follows the newest voice's LFO 1. When that voice's note ends inside
// a block, the voice before it takes over from the next sample, as it does when every sample
// is a block of its own.
TEST(RateWork, TheNewestVoiceEndingInsideABlockHandsOverAtOnce) {
    const auto rig = [] {
        auto r = std::make_unique<RateRig>();
        r->set("vib_depth", 60.0f);
        r->set("mod_src_2", 2.0f);  // LFO 1
        r->set("mod_dst_2", 9.0f);  // Vibrato Rate
        r->set("mod_amt_2", 1.0f);
        for (const char* env : {"l1_dca_env_", "l2_dca_env_"}) r->set(std::string(env) + "r3", 90.0f);  // a short release
        r->notes = {
            {10, NoteEvent::note_on(50, 0.9f)}, {700, NoteEvent::note_on(57, 0.8f)}, {4000, NoteEvent::note_off(57)}};
        return r;
    };
    const auto whole = rig();
    whole->render(24000, 24000);
    for (std::uint32_t block : {1u, 300u}) {
        const auto pieces = rig();
        pieces->render(24000, block);
        ASSERT_EQ(bits(pieces->left), bits(whole->left)) << "block " << block;
    }
}

// Voices whose frames follow their moving sums keep them across segments: a block of one sample
// starts every sample afresh from the voices' records, a long block carries them through.
// Voices whose frames move only with their sums, envelopes and glide work them out four at a
// time, their pitch envelopes moving all note long and each new note gliding; a Vibrato Depth
// route (from the velocity, while the vibrato waits out its delay, so it moves nothing) keeps
// every voice working its frame out alone. Both must sound exactly alike.
TEST(RateWork, VoicesFollowingTheirSumsSoundAsWorkedOutAlone) {
    RateRig together;
    RateRig alone;
    for (RateRig* rig : {&together, &alone}) {
        rig->move_every_voice();
        rig->set("vib_delay", 99.0f);
        rig->set("porta_on", 1.0f);
        rig->set("porta_t", 0.2f);
        for (const char* env : {"l1_dco_env_", "l2_dco_env_"}) {
            rig->set(std::string(env) + "r0", 20.0f);
            rig->set(std::string(env) + "l0", 70.0f);
            rig->set(std::string(env) + "r1", 20.0f);
            rig->set(std::string(env) + "l1", 30.0f);
            rig->set(std::string(env) + "es", 2.0f);
        }
    }
    alone.set("mod_src_7", 4.0f);  // Velocity
    alone.set("mod_dst_7", 8.0f);  // Vibrato Depth
    alone.set("mod_amt_7", 0.5f);
    together.render(30000, 256);
    alone.render(30000, 256);
    ASSERT_EQ(bits(together.left), bits(alone.left));
    EXPECT_GT(*std::max_element(together.left.begin(), together.left.end()), 0.05f);
}

// Voices following their sums with their modulation envelopes held: each envelope sits at its
// own sustain level (the newest voice's sources are the ones the feed shows).
TEST(RateWork, HeldModulationEnvelopesSitAtTheirOwnSustainLevels) {
    RateRig rig;
    for (const char* env : {"l1_dcw_env_", "l2_dcw_env_", "l1_dca_env_", "l2_dca_env_"}) {
        rig.set(std::string(env) + "r0", 99.0f);
        rig.set(std::string(env) + "es", 0.0f);
    }
    // Env 1 -> Line 1 timbre, Env 2 -> Line 2 timbre: the voices stay in the sum lanes.
    rig.set("mod_src_2", 0.0f);
    rig.set("mod_dst_2", 3.0f);
    rig.set("mod_amt_2", 0.5f);
    rig.set("mod_src_3", 1.0f);
    rig.set("mod_dst_3", 4.0f);
    rig.set("mod_amt_3", 0.5f);
    rig.set("env2_dec", 0.05f);
    rig.set("env2_sus", 0.65f);
    rig.notes = {{10, NoteEvent::note_on(50, 0.9f)},
                 {20, NoteEvent::note_on(57, 0.6f)},
                 {20000, NoteEvent::note_off(50)},
                 {20000, NoteEvent::note_off(57)}};
    rig.render(21760, 256);
    const std::vector<float>& held = rig.source_feeds[20000 / 256 - 1];
    EXPECT_EQ(held[0], 0.3f);   // Env 1
    EXPECT_EQ(held[1], 0.65f);  // Env 2
    // Released, Env 1 falls 1.0 per 0.2 s from its sustain level: 1,760 samples later it is
    // 0.1833 below it.
    const std::vector<float>& falling = rig.source_feeds.back();
    EXPECT_NEAR(falling[0], 0.3f - 1760.0f / (0.2f * 48000.0f), 1e-5f);
}

TEST(RateWork, BlockSizeChangesNothingWhileVoicesFollowTheirSums) {
    RateRig whole;
    whole.move_every_voice();
    whole.render(30000, 30000);
    for (std::uint32_t block : {1u, 7u, 256u}) {
        RateRig pieces;
        pieces.move_every_voice();
        pieces.render(30000, block);
        ASSERT_EQ(bits(pieces.left), bits(whole.left)) << "block " << block;
    }
}

}  // namespace
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace {

// A resting voice keeps its frame only while nothing it reads changes: a slot routed anew
// between two blocks, from a source that stands still (the mod wheel), reaches it at once.
TEST(RateWork, ARouteMadeBetweenBlocksReachesRestingVoices) {
    Engine e;
    e.initialize(48000.0, 256);
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();
    auto set = [&](const char* id, float v) {
        const auto ref = e.params()->find_param(id);
        ASSERT_TRUE(ref.has_value()) << id;
        ref->set_plain(v);
        ref->smoother_reset();
    };
    std::vector<float> l(256), r(256);
    float* outs[2] = {l.data(), r.data()};
    auto run = [&](std::vector<NoteEvent> events) {
        EngineBlock b;
        b.frames = 256;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        e.process(b);
        float peak = 0.0f;
        for (float x : l) peak = std::max(peak, std::fabs(x));
        return peak;
    };
    run({NoteEvent::note_on(60, 1.0f), NoteEvent::cc(1, 1.0f)});
    for (int i = 0; i < 100; ++i) run({});  // attack and decay over: the voice rests
    ASSERT_GT(run({}), 0.01f);
    // Mod wheel (fully up) to Amp at -1: the voice falls silent; the DC blocker's tail decays.
    set("mod_src_2", 6);
    set("mod_dst_2", 2);
    set("mod_amt_2", -1.0f);
    run({});
    for (int i = 0; i < 40; ++i) run({});
    EXPECT_LT(run({}), 1e-4f);
}

}  // namespace
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace {

// Host automation ramps settings the voices read while they rest (sustain levels, the vibrato
// depth): every voice follows from the ramp's first sample, in blocks of any size.
TEST(RateWork, AutomationReachesRestingVoicesFromItsFirstSample) {
    auto render = [](std::uint32_t block) {
        Engine e;
        e.initialize(48000.0, 512);
        // Envelopes that reach their sustain within milliseconds and rest there.
        for (const char* line : {"l1", "l2"}) {
            for (const char* env : {"_dcw_env_", "_dca_env_"}) {
                const std::string group = std::string(line) + env;
                for (const auto& [leaf, value] : std::vector<std::pair<const char*, float>>{
                         {"r0", 99}, {"l0", env[2] == 'w' ? 50.0f : 90.0f}, {"es", 0}, {"en", 1}})
                    e.params()->find_param(group + leaf)->set_plain(value);
            }
        }
        for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();
        std::vector<float> out;
        std::vector<float> l(block), r(block);
        float* outs[2] = {l.data(), r.data()};
        const std::uint32_t frames = 94 * 512;
        for (std::uint32_t pos = 0; pos < frames; pos += block) {
            std::vector<NoteEvent> events;
            if (pos == 0) {
                events = {NoteEvent::note_on(57, 0.9f), NoteEvent::note_on(64, 0.7f)};
            }
            // Ramps from a block start (where the wrapper puts a host's change).
            if (pos == 24064) {
                for (const char* id : {"l1_dcw_env_l0", "l1_dca_env_l0", "vib_depth"}) {
                    const auto ref = e.params()->find_param(id);
                    ref->set_plain(id[0] == 'v' ? 60.0f : 30.0f);
                    ref->smoother_set_target(48000.0f);
                }
            }
            EngineBlock b;
            b.frames = block;
            b.outputs = std::span<float* const>(outs, 2);
            b.events = events;
            e.process(b);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    };
    const std::vector<float> per_sample = render(1);
    EXPECT_EQ(render(512), per_sample);
    EXPECT_EQ(render(64), per_sample);
}

}  // namespace
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace {

// Voices whose envelopes alone move (no route reaches them) run them in the envelope lanes,
// pitch envelopes and one line's amplitude included, and leave them there whenever a runner reaches a stage's end or a
// block starts; an LFO 1 route to the Vibrato Depth (while the vibrato waits out its delay, so
// it moves nothing) keeps every voice stepping its envelopes alone. Both must sound exactly
// alike, in blocks of any size.
TEST(RateWork, EnvelopesInTheLanesSoundAsSteppedAlone) {
    const auto patch = [](RateRig& rig) {
        rig.set("vib_delay", 99.0f);
        for (const char* env : {"l1_dco_env_", "l2_dco_env_"}) {
            rig.set(std::string(env) + "r0", 35.0f);
            rig.set(std::string(env) + "l0", 90.0f);
            rig.set(std::string(env) + "r1", 25.0f);
            rig.set(std::string(env) + "l1", 20.0f);
            rig.set(std::string(env) + "r2", 30.0f);
            rig.set(std::string(env) + "l2", 60.0f);
            rig.set(std::string(env) + "es", 3.0f);
        }
        // Line 1's amplitude holds from its first stage on while line 2's moves.
        rig.set("l1_dca_env_r0", 99.0f);
        rig.set("l1_dca_env_es", 0.0f);
        rig.set("l2_dca_env_r0", 40.0f);
        rig.set("l2_dca_env_l0", 99.0f);
        rig.set("l2_dca_env_r1", 30.0f);
        rig.set("l2_dca_env_l1", 50.0f);
        rig.set("l2_dca_env_es", 2.0f);
        // Line 2 up to the top of the scale and slowly down within it (above level 109).
        rig.set("l2_dco_env_r0", 95.0f);
        rig.set("l2_dco_env_l0", 123.0f);
        rig.set("l2_dco_env_r1", 10.0f);
        rig.set("l2_dco_env_l1", 112.0f);
    };
    RateRig alone;
    patch(alone);
    alone.set("mod_src_7", 2.0f);  // LFO 1
    alone.set("mod_dst_7", 8.0f);  // Vibrato Depth
    alone.set("mod_amt_7", 0.5f);
    alone.render(30000, 256);
    for (std::uint32_t block : {1u, 256u, 30000u}) {
        RateRig lanes;
        patch(lanes);
        lanes.render(30000, block);
        ASSERT_EQ(bits(lanes.left), bits(alone.left)) << "block " << block;
    }
    EXPECT_GT(*std::max_element(alone.left.begin(), alone.left.end()), 0.05f);
}

}  // namespace
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace {

// Voices whose frames follow an LFO in the sum lanes, while a route from Env 2 to an effect
// setting (the effects are off) needs the newest voice's Env 2 per sample: the lanes' voices
// keep stepping that source for the newest voice, so the sound and the source feeds are those
// of voices worked out alone (an LFO 1 route to the Vibrato Depth, while the vibrato waits out
// its delay, keeps them out of the lanes).
TEST(RateWork, TheNewestVoicesOwnSourcesRunWhileTheSumLanesRunAnLfo) {
    const auto patch = [](RateRig& rig) {
        rig.set("vib_delay", 99.0f);
        rig.set("mod_src_2", 2.0f);  // LFO 1
        rig.set("mod_dst_2", 1.0f);  // Pitch
        rig.set("mod_amt_2", 0.3f);
        rig.set("mod_src_3", 1.0f);   // Env 2
        rig.set("mod_dst_3", 10.0f);  // an effect setting
        rig.set("mod_amt_3", 0.7f);
    };
    RateRig lanes;
    RateRig alone;
    patch(lanes);
    patch(alone);
    alone.set("mod_src_7", 2.0f);  // LFO 1
    alone.set("mod_dst_7", 8.0f);  // Vibrato Depth
    alone.set("mod_amt_7", 0.5f);
    lanes.render(30000, 256);
    alone.render(30000, 256);
    ASSERT_EQ(bits(lanes.left), bits(alone.left));
    ASSERT_EQ(lanes.source_feeds.size(), alone.source_feeds.size());
    for (std::size_t b = 0; b < lanes.source_feeds.size(); ++b)
        ASSERT_EQ(bits(lanes.source_feeds[b]), bits(alone.source_feeds[b])) << "block " << b;
}

}  // namespace
}  // namespace tarnel::engine
