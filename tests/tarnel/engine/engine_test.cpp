// The engine end to end: notes in, audio out, through the block order the framework drives.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "karvel/src/util/xorshift32.h"
#include "tarnel/src/engine/dc_blocker.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/engine/fx_modulation.h"
#include "tarnel/src/voice/voice_tick.h"
#include "tests/support/alloc_counter.h"

namespace tarnel::engine {
namespace {

using notes::NoteEvent;

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// A note event at an absolute sample position of a render.
struct TimedEvent {
    std::uint64_t at;
    NoteEvent event;
};

struct Render {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::vector<float>> more;  // channels 2 and up
    std::vector<std::uint32_t> latencies;  // per block
};

struct Rig {
    Engine engine;

    explicit Rig(double sample_rate = 48000.0, std::uint32_t max_block = 512) {
        engine.initialize(sample_rate, max_block);
        jump_smoothers();
    }

    params::SynthParams& p() { return *engine.params(); }

    void jump_smoothers() {
        for (const auto& entry : p().list_params()) entry.param.smoother_reset();
    }

    void set(std::string_view id, float plain) {
        const auto ref = p().find_param(id);
        ASSERT_TRUE(ref.has_value()) << id;
        ref->set_plain(plain);
        ref->smoother_reset();
    }

    // `frames` samples in blocks of `block`, events split across the blocks they fall in.
    Render render(std::uint64_t frames, std::uint32_t block, const std::vector<TimedEvent>& events = {},
                  std::size_t channels = 2) {
        Render r;
        r.left.resize(frames);
        r.right.resize(frames);
        r.more.assign(channels > 2 ? channels - 2 : 0, std::vector<float>(frames));
        std::size_t next = 0;
        for (std::uint64_t pos = 0; pos < frames; pos += block) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, frames - pos));
            std::vector<NoteEvent> piece;
            while (next < events.size() && events[next].at < pos + n) {
                NoteEvent e = events[next++].event;
                e.sample_offset = static_cast<std::uint32_t>(events[next - 1].at - pos);
                piece.push_back(e);
            }
            std::vector<float*> outs{r.left.data() + pos, r.right.data() + pos};
            for (auto& extra : r.more) outs.push_back(extra.data() + pos);
            outs.resize(channels);
            EngineBlock b;
            b.frames = n;
            b.outputs = outs;
            b.events = piece;
            engine.process(b);
            r.latencies.push_back(b.latency);
        }
        return r;
    }
};

float rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(s / static_cast<double>(to - from)));
}

// Keeps a read from being optimised away.
void keep_read(float x) {
    static std::atomic<float> sink{0.0f};
    sink.store(x, std::memory_order_relaxed);
}

bool any_active(const Engine& e) {
    for (const auto& v : e.voices().voices())
        if (v.active) return true;
    return false;
}

TEST(Engine, NoteSoundsHoldsAndReleasesToSilence) {
    Rig rig;
    const Render r = rig.render(4 * 48000, 256, {{100, NoteEvent::note_on(60, 0.8f)}, {48000, NoteEvent::note_off(60)}});
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(r.left[i], 0.0f) << i;
    EXPECT_GT(rms(r.left, 24000, 48000), 0.01f);
    EXPECT_GT(rms(r.right, 24000, 48000), 0.01f);
    // Released: the tail dies away and the voice ends.
    EXPECT_LT(rms(r.left, 3 * 48000, 4 * 48000), 1e-4f);
    EXPECT_FALSE(any_active(rig.engine));
    EXPECT_FALSE(rig.p().note_queue->is_held(60));
}

// Line 1 alone with its timbre envelope at 0 plays a plain wave whose level is the amplitude
// envelope's: 20 steps down (0.5 dB each) is that much quieter.
TEST(Engine, LevelFollowsTheAmplitudeEnvelope) {
    auto sustained_rms = [](float level) {
        Rig rig;
        rig.set("line_sel", 0);
        for (int i = 0; i < 8; ++i) rig.set("l1_dcw_env_l" + std::to_string(i), 0);
        rig.set("l1_dca_env_r0", 99);
        rig.set("l1_dca_env_l0", level);
        rig.set("l1_dca_env_es", 0);
        const Render r = rig.render(48000, 512, {{0, NoteEvent::note_on(69, 1.0f)}});
        return rms(r.left, 24000, 48000);
    };
    const float full = sustained_rms(99);
    const float lower = sustained_rms(79);
    ASSERT_GT(full, 0.01f);
    EXPECT_NEAR(lower / full, voice::dca_level_gain(79) / voice::dca_level_gain(99), 0.01f);
    EXPECT_EQ(sustained_rms(0), 0.0f);
}

// (Pitch bend is left out: by design it reaches the pitch at the next block start.)
TEST(Engine, BlockSizesRenderTheSameAudio) {
    const std::vector<TimedEvent> events{{0, NoteEvent::note_on(48, 0.9f)}, {311, NoteEvent::note_on(55, 0.6f)},
                                         {311, NoteEvent::cc(1, 0.7f)},     {5000, NoteEvent::cc(2, 0.5f)},
                                         {9001, NoteEvent::note_off(48)},   {12000, NoteEvent::note_on(67, 1.0f)}};
    using Settings = std::vector<std::pair<std::string_view, float>>;
    const std::pair<const char*, Settings> patches[] = {
        // Effects and modulation in the path too: chorus on, the LFO into the filter cutoff.
        {"effects", {{"fx_chorus_on", 1}, {"fx_filter_on", 1}, {"mod_src_1", 2}, {"mod_dst_1", 10}, {"mod_amt_1", 0.5f}}},
        // The fastest LFO pulling the filter's Mix to 0 for a moment at each peak: the filter
        // drops out and comes back within a few samples.
        {"mix",
         {{"fx_filter_on", 1},
          {"fx_filter_mix", 0.5f},
          {"mod_src_1", 2},
          {"mod_dst_1", 12},
          {"mod_amt_1", -0.501f},
          {"lfo1_rate", 20.0f}}},
        // Sources that move the voices while their settings hold: LFO 1 into the pitch, Env 1
        // into line 1's timbre, LFO 2 into the level, while line 2's pitch envelope runs
        // through its stages (and again after the release).
        {"voices",
         {{"line_sel", 2},
          {"mod_src_1", 2},
          {"mod_dst_1", 1},
          {"mod_amt_1", 0.05f},
          {"mod_src_2", 0},
          {"mod_dst_2", 3},
          {"mod_amt_2", 0.4f},
          {"mod_src_3", 3},
          {"mod_dst_3", 2},
          {"mod_amt_3", -0.3f},
          {"lfo2_rate", 9.0f},
          {"l2_dco_env_r0", 70},
          {"l2_dco_env_l0", 90},
          {"l2_dco_env_r1", 55},
          {"l2_dco_env_l1", 40},
          {"l2_dco_env_r2", 60},
          {"l2_dco_env_l2", 70},
          {"l2_dco_env_es", 1},
          {"l2_dco_env_en", 2}}},
    };
    for (const auto& [name, settings] : patches) {
        auto render = [&](std::uint32_t block) {
            Rig rig;
            for (const auto& [id, plain] : settings) rig.set(id, plain);
            return rig.render(20000, block, events);
        };
        const Render reference = render(20000);
        ASSERT_GT(rms(reference.left, 0, 20000), 0.001f) << name;
        for (std::uint32_t block : {1u, 7u, 32u, 512u}) {
            const Render r = render(block);
            ASSERT_EQ(r.left, reference.left) << name << ", block " << block;
            ASSERT_EQ(r.right, reference.right) << name << ", block " << block;
        }
    }
}

TEST(Engine, EmptyBlocksKeepTheirNotes) {
    Rig rig;
    EngineBlock empty;
    const NoteEvent on = NoteEvent::note_on(60, 0.8f);
    empty.events = std::span<const NoteEvent>(&on, 1);
    rig.engine.process(empty);
    EXPECT_TRUE(any_active(rig.engine));
    const NoteEvent off = NoteEvent::note_off(60);
    empty.events = std::span<const NoteEvent>(&off, 1);
    rig.engine.process(empty);
    EXPECT_TRUE(rig.engine.voices().voices()[0].released);
}

TEST(Engine, OutputStaysFiniteAndWithinFourForHostileParameters) {
    const float choices[] = {0.0f, 1.0f, k_nan, k_inf, -k_inf, 0.5f, 1e30f, -1e30f};
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        Rig rig(seed % 2 ? 48000.0 : 96000.0, 256);
        karvel::Xorshift32 rng(seed * 7919u);
        for (const auto& entry : rig.p().list_params()) {
            if (entry.id == "preset") continue;
            entry.param.set_normalized(choices[rng.next() % 8]);
            if (rng.next() % 3 == 0) entry.param.set_modulation_offset(choices[rng.next() % 8]);
        }
        rig.p().gain.set_normalized(1.0f);  // loudest, so the limit is reached
        rig.jump_smoothers();
        std::vector<TimedEvent> events;
        for (int k = 0; k < 12; ++k)
            events.push_back({static_cast<std::uint64_t>(k * 997), NoteEvent::note_on(30 + 7 * k, 1.0f)});
        events.push_back({5000, NoteEvent::note_on(60, k_nan)});
        events.push_back({6000, NoteEvent::pitch_bend(k_inf)});
        events.push_back({7000, NoteEvent::cc(11, k_nan)});
        const Render r = rig.render(24000, 256, events);
        for (std::size_t i = 0; i < r.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << "seed " << seed << " at " << i;
            ASSERT_LE(std::fabs(r.left[i]), 4.0f);
            ASSERT_LE(std::fabs(r.right[i]), 4.0f);
        }
    }
}

TEST(Engine, LoudPatchIsClampedAtFour) {
    Rig rig;
    rig.p().gain.set_normalized(1.0f);
    rig.set("fx_dist_on", 1);
    rig.set("fx_dist_drive", 1e6f);
    rig.jump_smoothers();
    std::vector<TimedEvent> chord;
    for (int k = 0; k < 8; ++k) chord.push_back({0, NoteEvent::note_on(36 + 3 * k, 1.0f)});
    const Render r = rig.render(9600, 64, chord);
    float peak = 0.0f;
    for (float x : r.left) peak = std::fmax(peak, std::fabs(x));
    EXPECT_LE(peak, 4.0f);
}

TEST(Engine, UnusableSampleRatesAreReplaced) {
    for (double rate :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, 5e-324}) {
        Rig rig(rate);
        EXPECT_EQ(rig.engine.sample_rate(), Engine::k_fallback_sample_rate) << rate;
        EXPECT_EQ(rig.engine.fx_chain().sample_rate(), Engine::k_fallback_sample_rate) << rate;
        rig.set("fx_delay_on", 1);
        rig.set("fx_reverb_on", 1);
        const Render r = rig.render(4800, 128, {{0, NoteEvent::note_on(60, 0.8f)}});
        EXPECT_GT(rms(r.left, 2400, 4800), 0.001f) << rate;
        for (float x : r.left) ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(Engine, ResetRequestSilencesAtTheNextBlock) {
    Rig rig;
    rig.render(4800, 480, {{0, NoteEvent::note_on(60, 0.8f)}});
    ASSERT_TRUE(any_active(rig.engine));
    rig.p().request_engine_reset();
    const Render r = rig.render(480, 480);
    EXPECT_FALSE(any_active(rig.engine));
    EXPECT_FALSE(rig.p().note_queue->is_held(60));
    // Only the DC blocker's and effects' cleared state remain: silence from the first sample.
    for (float x : r.left) EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(rig.p().take_reset_request());  // consumed exactly once
}

TEST(Engine, PresetChangeResetsOnlyAfterTheFirstBlock) {
    Rig rig;
    // Before the first block a restored project may set "Preset": no reset for that.
    rig.p().preset.set_plain(3);
    rig.render(480, 480, {{0, NoteEvent::note_on(60, 0.8f)}});
    EXPECT_TRUE(any_active(rig.engine));
    rig.render(480, 480);
    EXPECT_TRUE(any_active(rig.engine));
    // A change between two blocks silences at once; the editor's queued notes then start.
    rig.p().preset.set_plain(4);
    rig.p().note_queue->push(notes::GuiNoteEvent::note_on(72, 0.7f));
    rig.render(1, 1);
    const auto& voices = rig.engine.voices().voices();
    int active = 0;
    for (const auto& v : voices) active += v.active ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(voices[0].note, 72);
    EXPECT_FALSE(rig.p().note_queue->is_held(60));
}

// The editor raises the request after loading a preset, possibly before any audio ran. A
// fresh engine's only state that a reset can show is the held-note mask it shares with the
// editor's keyboard: a key left marked there is cleared by the first block.
TEST(Engine, ResetRequestBeforeTheFirstBlockResets) {
    Rig rig;
    rig.p().preset.set_plain(3);  // a restored project's preset: no change by itself
    rig.p().note_queue->set_held(60);
    rig.p().request_engine_reset();
    rig.render(64, 64);
    EXPECT_FALSE(rig.p().note_queue->is_held(60));
    EXPECT_FALSE(rig.p().take_reset_request());
    // Consumed once: a note of the next block keeps sounding.
    rig.render(64, 64, {{0, NoteEvent::note_on(62, 0.8f)}});
    rig.render(64, 64);
    EXPECT_TRUE(any_active(rig.engine));
    EXPECT_TRUE(rig.p().note_queue->is_held(62));
}

TEST(Engine, HostResetSilencesVoicesAndKeepsControllers) {
    Rig rig;
    rig.render(480, 480, {{0, NoteEvent::note_on(60, 0.8f)}, {1, NoteEvent::cc(1, 0.6f)}, {2, NoteEvent::cc(64, 1.0f)}});
    ASSERT_TRUE(rig.engine.midi().pedal);
    rig.engine.reset();
    EXPECT_FALSE(any_active(rig.engine));
    EXPECT_FALSE(rig.engine.midi().pedal);
    EXPECT_FLOAT_EQ(rig.engine.midi().mod_wheel, 0.6f);
}

TEST(Engine, LatencyFollowsTheDistortionSwitch) {
    Rig rig;
    EXPECT_EQ(rig.render(64, 64).latencies.back(), 0u);
    rig.set("fx_dist_on", 1);
    EXPECT_EQ(rig.render(64, 64).latencies.back(), 31u);
    rig.set("fx_dist_on", 0);
    EXPECT_EQ(rig.render(64, 64).latencies.back(), 0u);
}

TEST(Engine, OneChannelGetsLeftAndMoreChannelsGetRight) {
    auto render = [](std::size_t channels) {
        Rig rig;
        rig.set("fx_chorus_on", 1);  // spread wide, so left and right differ
        rig.set("fx_chorus_spread", 1.0f);
        rig.set("fx_chorus_mix", 1.0f);
        return rig.render(9600, 480, {{0, NoteEvent::note_on(60, 0.8f)}, {2400, NoteEvent::note_off(60)}}, channels);
    };
    const Render stereo = render(2);
    const Render wide = render(4);
    EXPECT_EQ(stereo.left, wide.left);
    EXPECT_EQ(stereo.right, wide.right);
    EXPECT_EQ(wide.more[0], stereo.right);
    EXPECT_EQ(wide.more[1], stereo.right);
    EXPECT_NE(stereo.left, stereo.right);
    EXPECT_EQ(render(1).left, stereo.left);
}

TEST(Engine, FeedsWithTheEditorClosedAndOpen) {
    Rig rig;
    const EditorHandles& h = rig.engine.handles();
    h.data_changed->store(false);
    rig.render(2048, 256, {{0, NoteEvent::note_on(60, 0.8f)}, {0, NoteEvent::cc(1, 0.25f)}});
    // Closed: scope, envelope positions and the flag untouched; the modulation feeds move.
    EXPECT_FALSE(h.data_changed->load());
    EXPECT_TRUE(std::isnan(h.env_positions->get(0).level));
    for (float x : h.scope->snapshot()) EXPECT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(h.source_values->get(6), 0.25f);  // mod wheel
    EXPECT_GT(h.source_values->get(4), 0.0f);         // the newest voice's velocity

    h.editor_state->open.store(true);
    rig.render(2048, 256);
    EXPECT_TRUE(h.data_changed->load());
    EXPECT_GE(h.env_positions->get(2).level, 0.0f);  // line 1 DCA of the sounding voice
    float energy = 0.0f;
    for (float x : h.scope->snapshot()) energy += std::fabs(x);
    EXPECT_GT(energy, 0.0f);

    // No voice: six (NaN, 0) pairs, and the voice sources fall back to 0.
    rig.p().request_engine_reset();
    rig.render(16, 16);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::isnan(h.env_positions->get(i).level));
        EXPECT_EQ(h.env_positions->get(i).stage, 0.0f);
    }
    EXPECT_EQ(h.source_values->get(4), 0.0f);
    EXPECT_FLOAT_EQ(h.source_values->get(6), 0.25f);
}

TEST(Engine, ModWheelMovesTheFilterWithoutAVoice) {
    Rig rig;
    rig.set("mod_src_1", 6);  // mod wheel
    rig.set("mod_dst_1", 10);
    rig.set("mod_amt_1", 0.5f);
    rig.render(16, 16, {{0, NoteEvent::cc(1, 1.0f)}});
    EXPECT_FLOAT_EQ(rig.engine.handles().destination_sums->get(10), 0.5f);
    EXPECT_EQ(rig.engine.handles().destination_sums->get(0), 0.0f);
}

// The effect-modulation pass acts on the sample's settings; a bypassed slot, a zero amount or
// a voice destination leaves the effects exactly as without the slot.
TEST(Engine, EffectModulationReachesTheFilterOnlyThroughLiveSlots) {
    auto render = [](int destination, float amount, bool bypass) {
        Rig rig;
        rig.set("fx_filter_on", 1);
        rig.set("fx_filter_mix", 1.0f);
        rig.set("mod_src_1", 6);  // mod wheel
        rig.set("mod_dst_1", static_cast<float>(destination));
        rig.set("mod_amt_1", amount);
        rig.set("mod_byp_1", bypass ? 1.0f : 0.0f);
        return rig.render(9600, 256, {{0, NoteEvent::cc(1, 1.0f)}, {0, NoteEvent::note_on(72, 0.9f)}});
    };
    const Render plain = render(0, 0.0f, false);
    const Render closed = render(10, -1.0f, false);  // cutoff pulled to its bottom
    EXPECT_LT(rms(closed.left, 4800, 9600), 0.3f * rms(plain.left, 4800, 9600));
    EXPECT_EQ(render(10, -1.0f, true).left, plain.left);
    EXPECT_EQ(render(10, 0.0f, false).left, plain.left);
}

TEST(Engine, NoteEventsAtOneSampleKeepTheirOrder) {
    Rig a;
    a.render(64, 64, {{10, NoteEvent::note_on(60, 0.8f)}, {10, NoteEvent::note_off(60)}});
    EXPECT_TRUE(a.engine.voices().voices()[0].released);
    Rig b;
    b.render(64, 64, {{10, NoteEvent::note_off(60)}, {10, NoteEvent::note_on(60, 0.8f)}});
    EXPECT_TRUE(b.engine.voices().voices()[0].active);
    EXPECT_FALSE(b.engine.voices().voices()[0].released);
}

TEST(Engine, ModulatedValueMovesInNormalizedUnits) {
    Rig rig;
    const auto& fx = rig.p().fx;
    const auto& mix = fx.filter.mix;  // a linear 0..1 range
    EXPECT_NEAR(modulated_value(fx, 2, 0.25f, 0.5f), mix.to_plain(mix.to_normalized(0.25f) + 0.5f), 1e-6f);
    EXPECT_EQ(modulated_value(fx, 2, 0.9f, 5.0f), mix.to_plain(1.0f));
    EXPECT_EQ(modulated_value(fx, 2, 0.9f, -5.0f), mix.to_plain(0.0f));
    EXPECT_TRUE(std::isfinite(modulated_value(fx, 2, 0.9f, k_nan)));
    EXPECT_EQ(modulated_value(fx, 99, 0.3f, 0.5f), 0.3f);
}

// Chorus synced to 1/32 at 120 BPM runs at 16 Hz; a small modulation offset keeps it near
// 16 Hz instead of pulling it into the Rate parameter's free range (at most 10 Hz).
TEST(Engine, SyncedEffectRatesAreModulatedAroundTheSyncedRate) {
    Rig rig;
    const auto& fx = rig.p().fx;
    const auto targets = karvel::params::fx::fx_mod_targets(fx);
    tarnel::modulation::ModSums sums{};
    sums[10 + karvel::params::fx::k_fx_mod_chorus_rate] = 0.001f;
    sums[10 + karvel::params::fx::k_fx_mod_flanger_rate] = 0.001f;
    karvel::effects::FxSettings s;
    s.chorus_rate = 16.0f;
    s.flanger_rate = 16.0f;
    apply_fx_modulation(s, targets, sums, {true, false});
    EXPECT_GT(s.chorus_rate, 16.0f);
    EXPECT_LT(s.chorus_rate, 16.2f);
    EXPECT_EQ(s.flanger_rate, 10.0f);  // not synced: the free range holds
}

// The engine's modulator gives what the full mapping gives, from normalized settings worked
// out once: every destination, sums in and past the range, NaN, synced rates, and a record
// whose settings changed once a new base is announced. It writes the routed fields alone. The
// curves of exponent 2 and 4 (Filter Cutoff, Dist Drive, Delay Time, EQ Mid Freq) multiply
// instead of calling powf and may differ by two float steps; every other field is the same
// to the bit.
TEST(Engine, EffectModulatorMatchesTheFullMappingOnTheRoutedFields) {
    namespace fx = karvel::params::fx;
    Rig rig;
    const auto targets = fx::fx_mod_targets(rig.p().fx);
    FxModulator modulator(rig.p().fx);
    karvel::effects::FxSettings record;
    record.filter_cutoff = 700.0f;
    record.delay_time = 0.42f;
    record.eq_mfreq = 2500.0f;
    record.reverb_size = 0.3f;
    const float sums_seen[] = {0.0f, 0.37f, -0.2f, 3.0f, -3.0f, 1e-7f, k_nan, 0.5f};
    constexpr std::uint32_t k_multiplied = (1u << 0) | (1u << 3) | (1u << 13) | (1u << 20);
    // The 23 destinations in three sets of routes (every other one, the rest, all past 16).
    const std::uint32_t route_sets[] = {0x555555u, 0x2aaaaau, 0x7f0000u};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            record.filter_cutoff = 5000.0f;
            record.chorus_rate = 16.0f;
        }
        const fx::FxSyncedRates synced{pass == 1, false};
        modulator.set_base(synced);
        for (const std::uint32_t set : route_sets) {
            tarnel::modulation::ModRoutes routes;
            for (std::uint32_t i = 0; i < fx::k_fx_mod_target_count && routes.count < 8; ++i) {
                if (!((set >> i) & 1u) || (set == 0x555555u && i > 14)) continue;
                routes.routes[routes.count++] = {1.0f,
                                                 1.0f,
                                                 0.0f,
                                                 0,
                                                 tarnel::modulation::k_mod_via_none,
                                                 static_cast<std::uint8_t>(fx::k_fx_first_mod_destination + i)};
            }
            modulator.set_routes(routes);
            ASSERT_TRUE(modulator.active());
            for (std::size_t step = 0; step < std::size(sums_seen); ++step) {
                tarnel::modulation::ModSums sums{};
                for (std::uint8_t r = 0; r < routes.count; ++r) {
                    const std::uint8_t d = routes.routes[r].destination;
                    sums[d] = sums_seen[(step + d) % std::size(sums_seen)];
                }
                karvel::effects::FxSettings full = record;
                apply_fx_modulation(full, targets, sums, synced);
                karvel::effects::FxSettings kept{};
                kept.filter_cutoff = kept.delay_time = kept.eq_mfreq = kept.reverb_size = kept.chorus_rate = -1.0f;
                const karvel::effects::FxSettings untouched = kept;
                modulator.write(kept, record, sums);
                for (std::size_t i = 0; i < fx::k_fx_mod_target_count; ++i) {
                    const float a = full.*fx::k_fx_mod_fields[i];
                    const float b = kept.*fx::k_fx_mod_fields[i];
                    const auto where = testing::Message() << "pass " << pass << ", step " << step << ", destination " << i;
                    if (!((modulator.fields() >> i) & 1u)) {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(b),
                                  std::bit_cast<std::uint32_t>(untouched.*fx::k_fx_mod_fields[i]))
                            << where;
                    } else if ((k_multiplied >> i) & 1u) {
                        EXPECT_LE(std::abs(std::bit_cast<std::int32_t>(a) - std::bit_cast<std::int32_t>(b)), 2) << where;
                    } else {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << where;
                    }
                }
            }
        }
    }
}

// A slot moved from one effect setting to another gives the first back its own value from the
// next sample on. Filter Mix leaves the filter's state alone, so once the slot has moved to
// the (switched off) reverb the output is that of the patch whose slot went there from the
// start.
TEST(Engine, EffectSettingLeftByARouteReturnsToItsValue) {
    auto render = [](int first_destination) {
        Rig rig;
        rig.set("fx_filter_on", 1);
        rig.set("fx_filter_mix", 1.0f);
        rig.set("mod_src_1", 6);  // mod wheel
        rig.set("mod_dst_1", static_cast<float>(first_destination));
        rig.set("mod_amt_1", -0.75f);
        const Render first = rig.render(1000, 200, {{0, NoteEvent::cc(1, 1.0f)}, {0, NoteEvent::note_on(72, 0.9f)}});
        rig.set("mod_dst_1", 26);  // Reverb Size
        const Render second = rig.render(2000, 256);
        return std::pair{first.left, second.left};
    };
    const auto [plain_first, plain_second] = render(26);
    const auto [moved_first, moved_second] = render(12);  // Filter Mix
    EXPECT_NE(moved_first, plain_first);
    EXPECT_EQ(moved_second, plain_second);
}

TEST(Engine, EditorHookHandsOutSharedObjectsAndAppliesTheZoom) {
    Rig rig;
    rig.p().zoom->store(1.25f);
    const auto h = rig.engine.editor();
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->params, rig.engine.params());
    EXPECT_EQ(h->scope, rig.engine.handles().scope);
    EXPECT_FLOAT_EQ(h->editor_state->scale_factor.load(), 1.25f);
    EXPECT_EQ(h->editor_state->logical_width, 1100u);
    EXPECT_EQ(h->editor_state->logical_height, 700u);
    EXPECT_FALSE(h->editor_state->open.load());
    EXPECT_TRUE(h->data_changed->load());
    rig.p().zoom->store(0.0f);
    rig.engine.editor();
    EXPECT_FLOAT_EQ(h->editor_state->scale_factor.load(), 1.25f);
}

TEST(Engine, InitializeKeepsVoicesAndRestartsEffects) {
    Rig rig;
    rig.render(4800, 480, {{0, NoteEvent::note_on(60, 0.8f)}});
    rig.engine.initialize(96000.0, 512);
    EXPECT_TRUE(any_active(rig.engine));
    EXPECT_EQ(rig.engine.fx_chain().sample_rate(), 96000.0f);
    EXPECT_GT(rms(rig.render(4800, 480).left, 0, 4800), 0.001f);
}

// After the first block nothing on the audio path allocates, with every effect on, the matrix
// in use, notes starting and stealing, and the editor open.
TEST(Engine, ProcessAllocatesNothingAfterTheFirstBlock) {
    Rig rig;
    for (const char* id : {"fx_filter_on", "fx_dist_on", "fx_chorus_on", "fx_flanger_on", "fx_delay_on", "fx_reverb_on",
                           "fx_eq_on", "fx_rotary_on"})
        rig.set(id, 1);
    rig.set("mod_src_1", 2);
    rig.set("mod_dst_1", 23);
    rig.set("mod_amt_1", 0.3f);
    rig.engine.handles().editor_state->open.store(true);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    std::vector<NoteEvent> events;
    for (int k = 0; k < 12; ++k) events.push_back(NoteEvent::note_on(40 + k, 0.9f, static_cast<std::uint32_t>(k * 20)));
    events.push_back(NoteEvent::note_off(41, 250));
    EngineBlock first;
    first.frames = 256;
    first.outputs = outs;
    rig.engine.process(first);
    for (int b = 0; b < 40; ++b) rig.p().note_queue->push(notes::GuiNoteEvent::note_on(80, 0.7f));
    tarnel_test::AllocationScope scope;
    for (int b = 0; b < 40; ++b) {
        EngineBlock block;
        block.frames = 256;
        block.outputs = outs;
        block.events = events;
        block.tempo = 90.0;
        if (b == 20) rig.p().request_engine_reset();
        rig.engine.process(block);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// An editor thread reading every feed while blocks run (the case a thread sanitizer checks):
// every value it sees is a whole float, envelope levels are 0..1 or NaN.
TEST(Engine, EditorReadsFeedsWhileAudioRuns) {
    Rig rig;
    const EditorHandles h = *rig.engine.editor();
    h.editor_state->open.store(true);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread editor([&] {
        while (!stop.load()) {
            const auto window = h.scope->snapshot();
            for (float x : window) EXPECT_LE(std::fabs(x), 4.0f);
            for (std::size_t i = 0; i < 64; ++i) keep_read(h.destination_sums->get(i));
            for (std::size_t i = 0; i < 13; ++i) keep_read(h.source_values->get(i));
            for (std::size_t i = 0; i < 6; ++i) {
                const float level = h.env_positions->get(i).level;
                EXPECT_TRUE(std::isnan(level) || (level >= 0.0f && level <= 1.0f));
            }
            if (h.data_changed->exchange(false)) frames.fetch_add(1);
            h.params->note_queue->push(notes::GuiNoteEvent::note_on(static_cast<std::uint8_t>(60 + frames % 12), 0.7f));
            std::this_thread::yield();
        }
    });
    std::vector<TimedEvent> events;
    for (int k = 0; k < 40; ++k) events.push_back({static_cast<std::uint64_t>(k * 1200), NoteEvent::note_on(40 + k, 0.8f)});
    rig.render(48000, 128, events);
    // The flag stays raised until the editor takes it, so a loaded machine that kept the editor
    // thread off the processor during the render still sees a frame once it runs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames.load() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    stop.store(true);
    editor.join();
    EXPECT_GT(frames.load(), 0);
}

// The editor holding the note queue's lock never stalls a block: its notes wait for the next.
TEST(Engine, BusyNoteQueueDelaysEditorNotesWithoutWaiting) {
    Rig rig;
    auto& queue = *rig.p().note_queue;
    queue.push(notes::GuiNoteEvent::note_off(1));
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        queue.try_drain([&](const notes::GuiNoteEvent&) {
            inside = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!inside) std::this_thread::yield();
    rig.render(256, 256);  // would hang here if process waited for the lock
    release = true;
    holder.join();
    EXPECT_FALSE(any_active(rig.engine));
    queue.push(notes::GuiNoteEvent::note_on(64, 0.7f));
    rig.render(256, 256);
    EXPECT_EQ(rig.engine.voices().voices()[0].note, 64);
    EXPECT_TRUE(rig.engine.voices().voices()[0].active);
}

// --- line modes -------------------------------------------------------------------------------

void set_line_levels(Rig& rig, int line, const char* envelope, float level) {
    for (int i = 0; i < 8; ++i) rig.set("l" + std::to_string(line) + "_" + envelope + "_env_l" + std::to_string(i), level);
}

// A line whose amplitude envelope stays at 0.
void silence_line(Rig& rig, int line) { set_line_levels(rig, line, "dca", 0.0f); }

// Both lines' timbre envelopes at 0: each line plays a plain cosine.
void plain_cosines(Rig& rig) {
    set_line_levels(rig, 1, "dcw", 0.0f);
    set_line_levels(rig, 2, "dcw", 0.0f);
}

struct LineMode {
    int line_select;
    int modulation = 0;
    bool line1_silent = false;
    bool line2_silent = false;
};

// The left channel of A4 played from the first sample through the default patch in a line
// mode, with no detune unless `more` (which adjusts the patch last) sets one.
std::vector<float> play_line_mode(const LineMode& m, std::uint64_t frames = 24000,
                                  const std::function<void(Rig&)>& more = {}) {
    Rig rig;
    rig.set("line_sel", static_cast<float>(m.line_select));
    rig.set("mod_sw", static_cast<float>(m.modulation));
    rig.set("det_fine", 0);
    if (m.line1_silent) silence_line(rig, 1);
    if (m.line2_silent) silence_line(rig, 2);
    if (more) more(rig);
    return rig.render(frames, 512, {{0, NoteEvent::note_on(69, 0.9f)}}).left;
}

float peak_of(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::fmax(p, std::fabs(v));
    return p;
}

// Largest |y - (a x1 + b x2)| over the render.
float largest_gap(const std::vector<float>& y, float a, const std::vector<float>& x1, float b,
                  const std::vector<float>& x2) {
    float gap = 0.0f;
    for (std::size_t i = 0; i < y.size(); ++i) gap = std::fmax(gap, std::fabs(y[i] - (a * x1[i] + b * x2[i])));
    return gap;
}

// Amplitude of the component at `hz` in x[from, to) at 48 kHz, through a Hann window.
float amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
    double re = 0.0, im = 0.0, weights = 0.0;
    const double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double k = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
        const double phase = 2.0 * std::numbers::pi * hz * k / 48000.0;
        re += w * x[i] * std::cos(phase);
        im -= w * x[i] * std::sin(phase);
        weights += w;
    }
    return static_cast<float>(2.0 * std::hypot(re, im) / weights);
}

// Each line select against the two lines heard alone (line select 0 and 1): 2 layers them,
// 3 plays line 1 twice (with no detune: twice line 1) and ignores line 2's own settings; ring
// and noise leave 0 and 1 alone, and ring with a silent line 2 leaves line 1 alone.
TEST(EngineLineModes, EachLineSelectAgainstTheLinesHeardAlone) {
    const std::vector<float> line1 = play_line_mode({0});
    const std::vector<float> line2 = play_line_mode({1});
    const float peak = std::fmax(peak_of(line1), peak_of(line2));
    ASSERT_GT(rms(line1, 0, line1.size()), 0.01f);
    ASSERT_GT(rms(line2, 0, line2.size()), 0.01f);
    ASSERT_GT(largest_gap(line1, 1.0f, line2, 0.0f, line2), 0.1f * peak);  // the lines differ
    struct Case {
        const char* name;
        LineMode mode;
        float line1;  // expected share of each line alone
        float line2;
    };
    const Case cases[] = {
        {"line 1, line 2 silent", {0, 0, false, true}, 1, 0},
        {"line 1, ring", {0, 1}, 1, 0},
        {"line 1, noise", {0, 2}, 1, 0},
        {"line 2, line 1 silent", {1, 0, true, false}, 0, 1},
        {"line 2, ring", {1, 1}, 0, 1},
        {"line 2, noise", {1, 2}, 0, 1},
        {"layered", {2}, 1, 1},
        {"layered, line 1 silent", {2, 0, true, false}, 0, 1},
        {"layered, line 2 silent", {2, 0, false, true}, 1, 0},
        {"layered ring, line 2 silent", {2, 1, false, true}, 1, 0},
        {"layered ring, both silent", {2, 1, true, true}, 0, 0},
        {"doubled", {3}, 2, 0},
        {"doubled, line 2 silent", {3, 0, false, true}, 2, 0},
        {"doubled, line 1 silent", {3, 0, true, false}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> y = play_line_mode(c.mode);
        EXPECT_LE(largest_gap(y, c.line1, line1, c.line2, line2), 1e-4f * peak) << c.name;
    }
}

// Doubled: line 2 plays line 1's settings, pitch envelope included, at line 2's detuned pitch.
// With a detune that is line 1 layered with a line 2 set up exactly like line 1, and no longer
// twice line 1.
TEST(EngineLineModes, DoubledLinesCopyLineOneAndDetuneApart) {
    auto detuned = [](Rig& rig) {
        rig.set("det_note", 7);
        rig.set("l1_dco_env_r0", 40);
        rig.set("l1_dco_env_l0", 30);
        rig.set("l1_dcw_env_l2", 80);
    };
    const std::vector<float> doubled = play_line_mode({3}, 24000, [&](Rig& rig) {
        detuned(rig);
        rig.set("l2_wave", 5);  // line 2's own settings play no part
        rig.set("l2_dco_env_l0", 100);
        set_line_levels(rig, 2, "dcw", 10.0f);
    });
    const std::vector<float> copied = play_line_mode({2}, 24000, [&](Rig& rig) {
        detuned(rig);
        for (const auto& entry : rig.p().list_params()) {
            if (entry.id.rfind("l1_", 0) != 0) continue;
            const auto twin = rig.p().find_param("l2_" + entry.id.substr(3));
            ASSERT_TRUE(twin.has_value()) << entry.id;
            twin->set_normalized(entry.param.unmodulated_normalized_value());
            twin->smoother_reset();
        }
    });
    const std::vector<float> line1 = play_line_mode({0}, 24000, detuned);
    const float peak = peak_of(doubled);
    ASSERT_GT(peak, 0.01f);
    EXPECT_LE(largest_gap(doubled, 1.0f, copied, 0.0f, copied), 1e-4f * peak);
    std::vector<float> apart(doubled.size());
    for (std::size_t i = 0; i < apart.size(); ++i) apart[i] = doubled[i] - 2.0f * line1[i];
    EXPECT_GT(rms(apart, 0, apart.size()), 0.3f * rms(doubled, 0, doubled.size()));
}

// Ring modulation adds to line 1 the product of the two lines' raw waves, each with its DC
// removed, at line 2's level. With line 1's amplitude at 0 the product is heard alone: two
// cosines at f1 and f2 give the sum and difference tones, half as strong each, and nothing at
// either line's own frequency, also when one line's wave carries a large DC offset (a pulse
// with its timbre open), which would otherwise carry the other line's tone through.
TEST(EngineLineModes, RingModulationGivesSumAndDifferenceTones) {
    const double f1 = 440.0;
    const double f2 = 440.0 * std::exp2((500.0 + 30.0 * 1.6666666) / 1200.0);  // +5 notes, +30 fine
    for (int bright : {0, 1, 2}) {                                             // which line plays the pulse (0: neither)
        const std::vector<float> y = play_line_mode({2, 1, true, false}, 36000, [&](Rig& rig) {
            plain_cosines(rig);
            rig.set("det_note", 5);
            rig.set("det_fine", 30);
            if (bright != 0) {
                const std::string l = "l" + std::to_string(bright) + "_";
                rig.set(l + "wave", 2);
                set_line_levels(rig, bright, "dcw", 80.0f);
            }
        });
        const float sum = amplitude_at(y, 12000, 36000, f1 + f2);
        const float difference = amplitude_at(y, 12000, 36000, f2 - f1);
        ASSERT_GT(sum, 0.005f) << bright;
        if (bright == 0) {
            EXPECT_NEAR(difference / sum, 1.0f, 0.05f);
        }
        EXPECT_GT(difference, 0.5f * sum) << bright;
        EXPECT_LT(amplitude_at(y, 12000, 36000, f1), 0.01f * sum) << bright;
        EXPECT_LT(amplitude_at(y, 12000, 36000, f2), 0.01f * sum) << bright;
    }
    // The product is not the layered sum, and a silent line 2 silences it (see the table above).
    const std::vector<float> ring = play_line_mode({2, 1});
    const std::vector<float> layered = play_line_mode({2, 0});
    EXPECT_GT(largest_gap(ring, 1.0f, layered, 0.0f, layered), 0.1f * peak_of(layered));
}

// Noise modulation: line 2 jumps between its own pitch and 5.4 times it plus 250 Hz, a fresh
// random choice every few samples. Heard alone, a cosine line 2 then crosses zero at a rate
// between the two frequencies: raised part of the time, not all of it.
TEST(EngineLineModes, NoiseRaisesLineTwoPartOfTheTime) {
    auto mean_frequency = [](const std::vector<float>& y) {
        int crossings = 0;
        for (std::size_t i = 4801; i < 52800; ++i) crossings += (y[i - 1] < 0.0f) != (y[i] < 0.0f) ? 1 : 0;
        return static_cast<float>(crossings) / 2.0f;  // per second
    };
    const std::vector<float> plain = play_line_mode({1, 0, true, false}, 52800, plain_cosines);
    EXPECT_NEAR(mean_frequency(plain), 440.0f, 2.0f);
    const std::vector<float> noise = play_line_mode({2, 2, true, false}, 52800, plain_cosines);
    const float raised = 440.0f * 5.4f + 250.0f;
    const float f = mean_frequency(noise);
    EXPECT_GT(f, 440.0f + 0.25f * (raised - 440.0f));
    EXPECT_LT(f, 440.0f + 0.75f * (raised - 440.0f));
}

// --- voice stealing ---------------------------------------------------------------------------

// The voice mix before the output's DC blocker (in the output's scale): the blocker undone.
std::vector<float> before_dc_blocker(const std::vector<float>& out) {
    const double r = dc_blocker_coefficient(48000.0f);
    std::vector<float> x(out.size());
    double previous_in = 0.0, previous_out = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        previous_in = out[i] - r * previous_out + previous_in;
        previous_out = out[i];
        x[i] = static_cast<float>(previous_in);
    }
    return x;
}

// A note that finds all eight voices busy takes the oldest voice: it fades out over 3 ms (144
// samples at 48 kHz) without a jump, then plays the new note. What that voice plays is the
// render with the steal, minus the chord without it, plus the stolen note alone (all taken
// before the output's DC blocker, whose memory would smear the fade).
TEST(EngineVoiceSteal, StolenVoiceFadesOutOverThreeMillisecondsThenPlaysTheNewNote) {
    constexpr std::uint64_t k_steal = 2400;
    constexpr std::uint64_t k_frames = k_steal + 400;
    auto play = [](const std::vector<TimedEvent>& events) {
        Rig rig;
        return before_dc_blocker(rig.render(k_frames, 64, events).left);
    };
    std::vector<TimedEvent> chord;
    for (int k = 0; k < 8; ++k) chord.push_back({0, NoteEvent::note_on(static_cast<std::uint8_t>(48 + 3 * k), 0.8f)});
    std::vector<TimedEvent> stealing = chord;
    stealing.push_back({k_steal, NoteEvent::note_on(90, 0.8f)});
    const std::vector<float> full = play(stealing);
    const std::vector<float> kept = play(chord);
    const std::vector<float> old_note = play({{0, NoteEvent::note_on(48, 0.8f)}});
    ASSERT_LT(peak_of(kept), 3.5f);  // below the output limit: the voices add up linearly
    std::vector<float> slot(k_frames);
    for (std::size_t i = 0; i < k_frames; ++i) slot[i] = full[i] - kept[i] + old_note[i];
    const float old_rms = rms(old_note, k_steal - 480, k_steal);
    ASSERT_GT(old_rms, 0.01f);
    for (std::size_t i = 0; i < k_steal; ++i) ASSERT_NEAR(slot[i], old_note[i], 1e-4f * old_rms) << i;

    // The new note starts on the sample the fade ends: 3 ms after the steal.
    const std::uint64_t new_start = k_steal + 144;
    const std::vector<float> new_note = play({{new_start, NoteEvent::note_on(90, 0.8f)}});
    float gap = 0.0f;
    for (std::size_t i = new_start; i < k_frames; ++i) gap = std::fmax(gap, std::fabs(slot[i] - new_note[i]));
    EXPECT_LT(gap, 1e-3f * old_rms);

    // During the fade the old note's share falls from 1 to 0 in small steps: 16-sample windows
    // of the slot against the old note alone.
    float previous = 1.0f;
    for (std::uint64_t w = k_steal; w + 16 <= new_start; w += 16) {
        double cross = 0.0, energy = 0.0;
        for (std::uint64_t i = w; i < w + 16; ++i) {
            cross += static_cast<double>(slot[i]) * old_note[i];
            energy += static_cast<double>(old_note[i]) * old_note[i];
        }
        const auto share = static_cast<float>(cross / energy);
        EXPECT_LE(share, previous + 0.01f) << w - k_steal;
        EXPECT_LT(previous - share, 0.2f) << w - k_steal;
        EXPECT_GE(share, -0.01f);
        previous = share;
    }
    EXPECT_LT(previous, 0.2f);
}

}  // namespace
}  // namespace tarnel::engine
