// The editor's share of a core while an eight-note chord is held: one second of a host's loop
// (48 kHz in blocks of 256, the engine feeding the editor as it does while the window is open)
// with the window's frame tick at 60 Hz repainting what changed since its last paint, against
// the same loop without the editor. The counter "core" is CPU seconds per second of audio; the
// difference between a run with the editor and the one without is the editor's share of one
// core. Per page (0 main, 1 modulation, 2 effects with the distortion card) at UI scale 1.75
// (1925 x 1225 logical pixels) and at device scale 1.75 (1100 x 700 drawn at 1.75).
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace {

namespace ed = tarnel::widgets::editor;

constexpr double k_sample_rate = 48000.0;
constexpr std::uint32_t k_block = 256;
constexpr int k_frames_per_second = 60;

struct PlayingHost {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    std::vector<float> left = std::vector<float>(k_block), right = std::vector<float>(k_block);
    std::vector<float*> outs{left.data(), right.data()};
    std::unique_ptr<ed::QvGui> gui;
    std::unique_ptr<runtime::UserInterface> ui;
    runtime::Size logical;
    float device_scale = 1.0f;
    juce::Image image;
    std::int64_t samples = 0;
    std::int64_t paints = 0;

    PlayingHost(bool editor, std::uint64_t page, bool ui_scale) {
        engine.initialize(k_sample_rate, k_block);
        // The first factory preset, as a session starts.
        for (const auto& edit : tarnel::presets::preset_param_changes(*engine.params(), 0))
            edit.param.set_normalized(edit.normalized);
        for (const auto& entry : engine.params()->list_params()) entry.param.smoother_reset();
        std::vector<tarnel::notes::NoteEvent> chord;
        chord.reserve(8);
        for (int k = 0; k < 8; ++k) chord.push_back(tarnel::notes::NoteEvent::note_on(48 + 3 * k, 0.8f));
        block(chord);
        if (!editor) return;
        handles.editor_state->open.store(true);
        logical = ui_scale ? runtime::Size{1925.0f, 1225.0f} : runtime::Size{1100.0f, 700.0f};
        device_scale = ui_scale ? 1.0f : 1.75f;
        gui = std::make_unique<ed::QvGui>(handles, ed::EditorContext{});
        gui->update(ed::EditorMessage::from_page(page));
        ui = std::make_unique<runtime::UserInterface>(*gui, logical);
        image = juce::Image(juce::Image::ARGB, static_cast<int>(std::lround(logical.width * device_scale)),
                            static_cast<int>(std::lround(logical.height * device_scale)), true, juce::SoftwareImageType());
        // The window opens: its first paint is whole; then a few seconds let the pictures settle.
        paint({{0.0f, 0.0f, logical.width, logical.height}});
        for (int s = 0; s < 2; ++s) second();
    }
    void block(std::span<const tarnel::notes::NoteEvent> events = {}) {
        tarnel::engine::EngineBlock b;
        b.frames = k_block;
        b.outputs = outs;
        b.events = events;
        engine.process(b);
        benchmark::DoNotOptimize(left.data());
        samples += k_block;
    }
    // What the window's paint does: the rectangles that changed, each on its own.
    void paint(const std::vector<runtime::Rect>& rects) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(device_scale));
        ui->draw(g, rects);
        ui->shown(device_scale, rects);
        ++paints;
    }
    void frame() {
        if (!ui || !ui->frame(handles.data_changed.get())) return;
        const auto rects = ui->damage(device_scale);
        if (!rects.empty()) paint(rects);
    }
    // One second of audio, with the frame tick between blocks as a host's loop runs it.
    void second() {
        const auto per_frame = static_cast<std::int64_t>(k_sample_rate) / k_frames_per_second;
        const std::int64_t start = samples;
        for (int f = 1; f <= k_frames_per_second; ++f) {
            while (samples - start < per_frame * f) block();
            frame();
        }
    }
};

void BM_EditorWhileAChordPlays(benchmark::State& state) {
    PlayingHost host(state.range(0) != 0, static_cast<std::uint64_t>(state.range(1)), state.range(2) == 0);
    const std::int64_t before = host.paints;
    for (auto _ : state) host.second();
    state.counters["paints/s"] = static_cast<double>(host.paints - before) / static_cast<double>(state.iterations());
    state.counters["core"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EditorWhileAChordPlays)
    ->ArgNames({"editor", "page", "device_scale"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 2, 1})
    ->Args({1, 0, 0})
    ->Args({1, 2, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
