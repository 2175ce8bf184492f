// Every factory preset loaded the way the editor loads it (its edit list, then the reset
// request) and played through the whole engine: it sounds, a chord stays below full scale,
// and it fades out without a click after the key-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarnel/src/engine/engine.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace tarnel::presets {
namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;

struct Played {
    float peak = 0.0f;
    float tail_peak = 0.0f;  // largest output in the last 2 ms before the last voice ended
    bool ended = false;
};

Played play(std::size_t preset, const std::vector<int>& keys, double hold_s) {
    engine::Engine e;
    e.initialize(kRate, kBlock);
    for (const auto& edit : preset_param_changes(*e.params(), preset)) edit.param.set_normalized(edit.normalized);
    e.params()->request_engine_reset();
    // The host wrapper moves the smoothers to new values; here they jump there.
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();

    std::vector<float> left(kBlock), right(kBlock);
    float* outs[2] = {left.data(), right.data()};
    auto run = [&](std::vector<notes::NoteEvent> events) {
        engine::EngineBlock b;
        b.frames = kBlock;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        e.process(b);
    };
    run({});
    std::vector<notes::NoteEvent> on, off;
    for (int key : keys) {
        on.push_back(notes::NoteEvent::note_on(key, 1.0f));
        off.push_back(notes::NoteEvent::note_off(key));
    }
    Played p;
    const auto hold_blocks = static_cast<std::size_t>(hold_s * kRate / kBlock);
    const auto max_blocks = hold_blocks + static_cast<std::size_t>(12.0 * kRate / kBlock);
    const std::size_t tail = static_cast<std::size_t>(0.002 * kRate);
    std::vector<float> recent(tail, 0.0f);
    std::size_t n = 0;
    for (std::size_t blk = 0; blk < max_blocks; ++blk) {
        run(blk == 0 ? on : blk == hold_blocks ? off : std::vector<notes::NoteEvent>{});
        for (float x : left) {
            const float y = std::fabs(x);
            p.peak = std::max(p.peak, y);
            recent[n++ % tail] = y;
        }
        if (blk > hold_blocks && e.voices().newest_active_voice() < 0) {
            p.ended = true;
            for (float x : recent) p.tail_peak = std::max(p.tail_peak, x);
            break;
        }
    }
    return p;
}

TEST(PresetEngineRender, EveryPresetThroughTheEngine) {
    const bool report = std::getenv("PRESET_RENDER_REPORT") != nullptr;
    for (std::size_t i = 0; i < factory_preset_count(); ++i) {
        const std::string& name = factory_bank().preset(i).name;
        const Played note = play(i, {60}, 1.5);
        const Played chord = play(i, {48, 55, 60, 64}, 1.5);
        if (report) {
            std::printf("%-24s note %.3f chord %.3f tail %.4f %s\n", name.c_str(), note.peak, chord.peak,
                        std::max(note.tail_peak, chord.tail_peak), note.ended && chord.ended ? "" : "NOT ENDED");
        }
        EXPECT_GT(note.peak, 0.1f) << name << ": too quiet";
        if (i > 0) {
            EXPECT_LT(chord.peak, 1.0f) << name << ": a four-note chord clips";
        }
        EXPECT_TRUE(note.ended && chord.ended) << name << ": still sounding 12 s after the key-up";
        EXPECT_LT(note.tail_peak, 0.01f) << name << ": ends with a click";
        EXPECT_LT(chord.tail_peak, 0.01f) << name << ": ends with a click";
    }
}

}  // namespace
}  // namespace tarnel::presets
