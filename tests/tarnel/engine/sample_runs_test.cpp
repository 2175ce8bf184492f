// Runs of samples (the voices' envelope lanes and oscillators stepped sample after sample in one
// call, where nothing needs the engine per sample) give the bits of samples rendered one by one:
// factory presets played through notes that start, end and steal mid-block, pitch bend, a
// moving vibrato, pitch envelopes and a mod wheel, in blocks of several sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <utility>
#include <vector>

#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace tarnel::engine {
namespace {

struct RunScoreEvent {
    std::uint64_t at;
    notes::NoteEvent event;
};

std::vector<RunScoreEvent> run_score() {
    using notes::NoteEvent;
    std::vector<RunScoreEvent> s{
        {0, NoteEvent::note_on(48, 0.9f)},    {0, NoteEvent::note_on(55, 0.5f)},     {100, NoteEvent::note_on(60, 0.7f)},
        {333, NoteEvent::pitch_bend(0.8f)},   {1000, NoteEvent::note_on(64, 0.6f)},  {1003, NoteEvent::note_on(67, 0.8f)},
        {1290, NoteEvent::note_on(72, 0.4f)}, {1500, NoteEvent::note_on(76, 1.0f)},  {1777, NoteEvent::note_on(79, 0.3f)},
        {2113, NoteEvent::note_on(84, 0.9f)}, {3001, NoteEvent::note_off(48)},       {4500, NoteEvent::note_off(55)},
        {20007, NoteEvent::cc(1, 0.6f)},      {25000, NoteEvent::pitch_bend(-0.5f)}, {30100, NoteEvent::note_off(60)},
        {30100, NoteEvent::note_off(64)}};
    for (int key : {67, 72, 76, 79, 84}) s.push_back({36000, NoteEvent::note_off(key)});
    std::stable_sort(s.begin(), s.end(), [](const RunScoreEvent& a, const RunScoreEvent& b) { return a.at < b.at; });
    return s;
}

// Both channels of the score (as bits) for factory preset `preset` with `edits` on top.
std::vector<std::uint32_t> render_runs_score(std::size_t preset, const std::vector<std::pair<std::string, float>>& edits,
                                             std::uint32_t block, bool runs) {
    constexpr std::uint64_t frames = 40000;
    Engine e;
    e.initialize(48000.0, 256);
    e.set_sample_runs(runs);
    for (const auto& edit : presets::preset_param_changes(*e.params(), preset)) edit.param.set_normalized(edit.normalized);
    for (const auto& [id, plain] : edits)
        if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();

    const std::vector<RunScoreEvent> score = run_score();
    std::vector<float> left(frames), right(frames);
    std::size_t next = 0;
    for (std::uint64_t pos = 0; pos < frames; pos += block) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, frames - pos));
        std::vector<notes::NoteEvent> events;
        for (; next < score.size() && score[next].at < pos + n; ++next) {
            events.push_back(score[next].event);
            events.back().sample_offset = static_cast<std::uint32_t>(score[next].at - pos);
        }
        float* outs[2] = {left.data() + pos, right.data() + pos};
        EngineBlock b;
        b.frames = n;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        e.process(b);
    }
    std::vector<std::uint32_t> out;
    out.reserve(2 * frames);
    for (float x : left) out.push_back(std::bit_cast<std::uint32_t>(x));
    for (float x : right) out.push_back(std::bit_cast<std::uint32_t>(x));
    return out;
}

TEST(SampleRuns, RenderTheBitsOfSamplesRenderedOneByOne) {
    using Edits = std::vector<std::pair<std::string, float>>;
    // Both lines' pitch envelopes through their stages, line 2's slowly near the top.
    Edits pitch_envelopes{{"l2_dco_env_r0", 95.0f},
                          {"l2_dco_env_l0", 123.0f},
                          {"l2_dco_env_r1", 10.0f},
                          {"l2_dco_env_l1", 112.0f},
                          {"l2_dco_env_es", 3.0f}};
    for (const auto& [stage, value] : std::vector<std::pair<std::string, float>>{
             {"r0", 35.0f}, {"l0", 90.0f}, {"r1", 25.0f}, {"l1", 20.0f}, {"r2", 30.0f}, {"l2", 60.0f}, {"es", 3.0f}})
        pitch_envelopes.emplace_back("l1_dco_env_" + stage, value);
    // Presets whose voices run in the envelope lanes, the first preset, and one of them with a
    // vibrato that moves from the start.
    const std::pair<std::size_t, Edits> cases[] = {
        {0, {}},
        {13, {}},
        {91, {}},
        {92, {}},
        {94, {}},
        {92, {{"vib_depth", 60.0f}, {"vib_delay", 0.0f}, {"vib_rate", 70.0f}}},
        {92, pitch_envelopes},
    };
    ASSERT_GT(presets::factory_bank().count(), 94u);
    for (const auto& [preset, edits] : cases) {
        // Pitch bend reaches the pitch at a block start: each block size has its own reference.
        // (A block of one sample has no run: the block's last sample always goes alone.)
        for (std::uint32_t block : {7u, 64u, 256u}) {
            const std::vector<std::uint32_t> reference = render_runs_score(preset, edits, block, false);
            const auto loud = std::count_if(reference.begin(), reference.end(),
                                            [](std::uint32_t b) { return std::fabs(std::bit_cast<float>(b)) > 0.01f; });
            ASSERT_GT(loud, 1000) << "preset " << preset;
            const std::vector<std::uint32_t> runs = render_runs_score(preset, edits, block, true);
            const auto differ = std::mismatch(runs.begin(), runs.end(), reference.begin()).first - runs.begin();
            ASSERT_EQ(differ, static_cast<std::ptrdiff_t>(runs.size()))
                << "first sample that differs, preset " << preset << " (" << edits.size() << " edits), block " << block;
        }
    }
}

}  // namespace
}  // namespace tarnel::engine
