// Cost of the effects page at scale 1.75 (UI scale: the window enlarged to 1925 x 1225 logical
// pixels; device scale: 1100 x 700 drawn at 1.75 device pixels each), with each of the eight
// effects selected and switched on at half mix: a repaint of the whole window (header, summary
// strip, the chain and the selected effect's card with its display, XY pad and controls, source
// strip and keyboard), a repaint of the page's own two cards, a frame of an effect whose display
// moves by itself while the host plays, and a frame in which nothing changed, which draws nothing.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/pages.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "wendral/src/theme/scaling.h"

namespace {

namespace ed = tarnel::widgets::editor;
using Rack = wendral::fx_rack::FxRackMsg;

struct Window {
    runtime::Size logical;
    float device_scale;
    // The page's two cards in that window: under the header and the summary strip, above the
    // source strip and the keyboard.
    runtime::Size page;
    float ui_scale;
};
constexpr Window k_ui_scale{{1925.0f, 1225.0f}, 1.0f, {1919.0f, 727.0f}, 1.75f};
constexpr Window k_device_scale{{1100.0f, 700.0f}, 1.75f, {1094.0f, 397.0f}, 1.0f};
const Window& window_of(const benchmark::State& state) { return state.range(1) == 0 ? k_ui_scale : k_device_scale; }

// The editor on the effects page, the given effect selected and switched on at half mix.
struct EffectsPage {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    ed::QvGui gui{handles, ed::EditorContext{}};

    explicit EffectsPage(std::int64_t kind) {
        auto& fx = handles.params->fx;
        const auto k = static_cast<karvel::effects::EffectKind>(kind);
        fx.on_switch(k).set_plain(true);
        fx.mix(k).set_plain(0.5f);
        gui.update(ed::EditorMessage::from_page(2));
        gui.update(ed::EditorMessage::from_fx_rack(Rack{Rack::Press{static_cast<std::uint8_t>(kind)}}));
        gui.update(ed::EditorMessage::from_fx_rack(Rack{Rack::Release{}}));
    }
};

// The page's own element, built at the window's UI scale.
struct PageOnly : runtime::Application {
    const ed::QvGui& gui;
    float ui;
    PageOnly(const ed::QvGui& g, float scale) : gui(g), ui(scale) {}
    runtime::Element view(runtime::Size) override {
        const float saved = wendral::theme::ui_scale();
        wendral::theme::ui_scale() = ui;
        auto e = ed::effects_page(gui.state());
        wendral::theme::ui_scale() = saved;
        return e;
    }
    void update(std::any) override {}
};

juce::Image image_for(runtime::Size logical, float device_scale) {
    return {juce::Image::ARGB, static_cast<int>(std::lround(logical.width * device_scale)),
            static_cast<int>(std::lround(logical.height * device_scale)), true, juce::SoftwareImageType()};
}

void paint(juce::Image& image, const runtime::UserInterface& ui, float device_scale) {
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(device_scale));
    ui.draw(g);
}

// The editor's whole window on the effects page, for the benchmark's effect and window.
struct EffectsWindow {
    EffectsPage page;
    const Window& w;
    runtime::UserInterface ui;
    juce::Image image;

    explicit EffectsWindow(const benchmark::State& state)
        : page(state.range(0)), w(window_of(state)), ui(page.gui, w.logical), image(image_for(w.logical, w.device_scale)) {}
    void draw() { paint(image, ui, w.device_scale); }
};

// The whole window repainted; displays and knob faces come from their caches where they keep them.
void BM_EffectsPageRepaint(benchmark::State& state) {
    EffectsWindow window(state);
    window.draw();
    for (auto _ : state) window.draw();
}

// Only the chain card and the selected effect's card.
void BM_EffectsPageCards(benchmark::State& state) {
    EffectsPage page(state.range(0));
    const Window& w = window_of(state);
    PageOnly only(page.gui, w.ui_scale);
    runtime::UserInterface ui(only, w.page);
    juce::Image image = image_for(w.page, w.device_scale);
    paint(image, ui, w.device_scale);
    for (auto _ : state) paint(image, ui, w.device_scale);
}

// Nothing changed since the last frame: the frame asks for no repaint. Effects whose display
// moves by itself (the chorus's and the flanger's sweeps, the rotary's rotors) are left out.
void BM_EffectsPageIdleFrame(benchmark::State& state) {
    EffectsWindow window(state);
    std::atomic<bool> data_changed{false};
    // Settle: a display may ask for one later frame after its first.
    for (int i = 0; i < 3; ++i)
        if (window.ui.frame(&data_changed)) window.draw();
    std::int64_t repaints = 0;
    for (auto _ : state) {
        if (window.ui.frame(&data_changed)) {
            window.draw();
            ++repaints;
        }
    }
    state.counters["repaints"] = static_cast<double>(repaints);
}

// The host processes audio: each frame the engine's refresh rebuilds the page, whose displays
// that move by themselves (the chorus's and the flanger's sweeps, the rotary's rotors) have
// moved with the clock; the window is walked for its fingerprints again, the still parts are
// copied and the moving part is painted over them.
void BM_EffectsPageAnimatingFrame(benchmark::State& state) {
    EffectsWindow window(state);
    std::atomic<bool> data_changed{false};
    if (window.ui.frame(&data_changed)) window.draw();
    std::int64_t painted = 0, frames = 0;
    for (auto _ : state) {
        data_changed.store(true);
        ++frames;
        if (window.ui.frame(&data_changed)) {
            window.draw();
            ++painted;
        }
    }
    if (painted != frames) state.SkipWithError("a refresh of the effects page drew nothing");
}

void effects_and_scales(benchmark::internal::Benchmark* b) {
    b->ArgNames({"effect", "device_scale"});
    for (int scale : {0, 1})
        for (int kind = 0; kind < 8; ++kind) b->Args({kind, scale});
}

BENCHMARK(BM_EffectsPageRepaint)->Apply(effects_and_scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsPageAnimatingFrame)
    ->ArgNames({"effect", "device_scale"})
    ->ArgsProduct({{2, 3, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsPageCards)->Apply(effects_and_scales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsPageIdleFrame)
    ->ArgNames({"effect", "device_scale"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
