// Blocks in which nothing changed reuse what the last block read of the parameters, and the
// voices' segment runs on across them: a write between two blocks, or one racing with a
// block on another thread, still reaches the sound at the next block, and the blocks give
// the bits of blocks that read everything afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarnel/src/engine/engine.h"

namespace tarnel::engine {
namespace {

using ParamPlains = std::vector<std::pair<std::string, float>>;

struct QuietRig {
    Engine engine;
    std::vector<std::uint32_t> bits;

    explicit QuietRig(const ParamPlains& settings) {
        engine.initialize(48000.0, 512);
        // Every smoother at its parameter's value, as an activation leaves them.
        for (const auto& entry : engine.params()->list_params()) entry.param.smoother_reset();
        write(settings, false);
    }

    // Plain values, each jumping there or ramping as a host's change does.
    void write(const ParamPlains& settings, bool ramp) {
        for (const auto& [id, plain] : settings) {
            const auto ref = engine.params()->find_param(id);
            ASSERT_TRUE(ref.has_value()) << id;
            ref->set_plain(plain);
            if (ramp)
                ref->smoother_set_target(48000.0f);
            else
                ref->smoother_reset();
        }
    }

    // `frames` samples in blocks of `block` (a chord at the first sample when `chord`), both
    // channels' bits appended.
    void render(std::uint32_t frames, std::uint32_t block, bool chord = false) {
        std::vector<float> left(block), right(block);
        std::vector<notes::NoteEvent> notes;
        if (chord)
            for (int k = 0; k < 8; ++k) notes.push_back(notes::NoteEvent::note_on(48 + 3 * k, 0.8f));
        for (std::uint32_t pos = 0; pos < frames; pos += block) {
            float* outs[2] = {left.data(), right.data()};
            EngineBlock b;
            b.frames = std::min(block, frames - pos);
            b.outputs = std::span<float* const>(outs, 2);
            b.events = pos == 0 ? std::span<const notes::NoteEvent>(notes) : std::span<const notes::NoteEvent>();
            engine.process(b);
            for (std::uint32_t i = 0; i < b.frames; ++i) {
                bits.push_back(std::bit_cast<std::uint32_t>(left[i]));
                bits.push_back(std::bit_cast<std::uint32_t>(right[i]));
            }
        }
    }
};

struct WriteCase {
    const char* name;
    ParamPlains before;
    ParamPlains after;
    bool ramp;
};

TEST(QuietBlocks, AWriteBetweenBlocksReachesTheNextBlock) {
    const WriteCase cases[] = {
        {"plain values", {}, {{"octave", 1}, {"line_sel", 2}, {"l1_wave", 3}}, false},
        {"envelope level", {}, {{"l1_dca_env_l0", 60}, {"l1_dcw_env_l0", 80}}, true},
        {"gain", {}, {{"gain", 0.3f}}, true},
        {"effect switched on", {{"fx_chorus_mix", 0.5f}}, {{"fx_chorus_on", 1}}, false},
        {"effect setting", {{"fx_filter_on", 1}, {"fx_filter_mix", 0.7f}}, {{"fx_filter_cutoff", 900.0f}}, true},
        {"effect switched off", {{"fx_delay_on", 1}, {"fx_delay_mix", 0.5f}}, {{"fx_delay_on", 0}}, false},
        {"route made", {{"mod_src_1", 2}, {"mod_dst_1", 1}}, {{"mod_amt_1", 0.3f}}, true},
        {"LFO rate", {{"mod_src_1", 2}, {"mod_dst_1", 1}, {"mod_amt_1", 0.3f}}, {{"lfo1_rate", 9.0f}}, false},
        {"vibrato", {}, {{"vib_depth", 50}, {"vib_delay", 0}}, false},
    };
    constexpr std::uint32_t k_half = 2048;
    for (const WriteCase& c : cases) {
        // The reference renders two blocks and reads everything afresh at the second: a write
        // that changes nothing ("Preset" jumping to its own value) raises the tree's count.
        QuietRig reference(c.before);
        reference.render(k_half, k_half, true);
        reference.write(c.after, c.ramp);
        reference.engine.params()->find_param("preset")->smoother_reset();
        reference.render(k_half, k_half);
        for (std::uint32_t block : {32u, 64u}) {
            QuietRig quiet(c.before);
            quiet.render(k_half, block, true);
            quiet.write(c.after, c.ramp);
            quiet.render(k_half, block);
            const auto differ = std::mismatch(quiet.bits.begin(), quiet.bits.end(), reference.bits.begin()).first;
            EXPECT_EQ(differ - quiet.bits.begin(), static_cast<std::ptrdiff_t>(quiet.bits.size()))
                << c.name << ", block " << block << ": first value that differs";
        }
    }
}

TEST(QuietBlocks, TheEditorShowingTheVoicesLeavesTheSoundAlone) {
    // The open editor reads the voices' envelopes at every block end: their segment ends there.
    const ParamPlains preset{{"mod_src_1", 2}, {"mod_dst_1", 1}, {"mod_amt_1", 0.2f}, {"l2_dco_env_r0", 40}};
    QuietRig closed(preset);
    closed.render(4096, 32, true);
    QuietRig toggled(preset);
    auto& open = toggled.engine.handles().editor_state->open;
    for (std::uint32_t part = 0; part < 8; ++part) {
        open.store(part % 2 == 1, std::memory_order_relaxed);
        toggled.render(512, 32, part == 0);
    }
    EXPECT_EQ(toggled.bits, closed.bits);
}

// Parameter writes come from other threads while blocks run: a block that read the tree just
// before a write must not leave the write unread for good.
TEST(QuietBlocks, AWriteRacingWithBlocksIsReadByALaterBlock) {
    QuietRig rig({{"mod_src_1", 6}, {"mod_dst_1", 10}, {"fx_filter_on", 1}});  // mod wheel -> filter cutoff
    const auto amount = rig.engine.params()->find_param("mod_amt_1");
    ASSERT_TRUE(amount.has_value());
    std::vector<notes::NoteEvent> wheel{notes::NoteEvent::cc(1, 1.0f)};
    std::vector<float> left(32), right(32);
    const auto block = [&](std::span<const notes::NoteEvent> events) {
        float* outs[2] = {left.data(), right.data()};
        EngineBlock b;
        b.frames = 32;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        rig.engine.process(b);
    };
    block(wheel);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            amount->set_plain(static_cast<float>(i % 7) * 0.1f);
            amount->smoother_set_target(48000.0f);
        }
        amount->set_plain(0.5f);
        amount->smoother_reset();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) block({});
    writer.join();
    block({});
    EXPECT_FLOAT_EQ(rig.engine.handles().destination_sums->get(10), 0.5f);
}

}  // namespace
}  // namespace tarnel::engine
