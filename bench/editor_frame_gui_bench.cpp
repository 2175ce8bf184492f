// Cost of the editor's frame: one full repaint of the window (header, page, keyboard) and of
// the header alone at UI scale 1.75 and at device scale 1.75, with the preset browser open or
// not, and of the whole window at its largest; and what one cursor move costs (its message rebuilds and lays out the view).
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/frame_view.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "wendral/src/theme/scaling.h"

namespace {

namespace ed = tarnel::widgets::editor;
namespace msg = karvel::preset_browser::msg;

struct Editor {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    ed::QvGui gui{handles, ed::EditorContext{}};

    explicit Editor(bool browser) {
        for (int i = 0; i < 2048; ++i) handles.scope->push(0.8f * std::sin(6.2831853f * static_cast<float>(i) / 240.0f));
        for (int note : {48, 60, 64, 67}) handles.params->note_queue->set_held(note);
        gui.update(ed::EditorMessage::from_app(ed::AppMsg{ed::AppMsg::Refresh{}}));
        if (browser) gui.update(ed::EditorMessage::from_app(ed::AppMsg::browser(msg::Toggle{0})));
    }
};

// The header row alone, built at a given UI scale.
struct HeaderOnly : runtime::Application {
    const ed::QvGui& gui;
    float ui;
    HeaderOnly(const ed::QvGui& g, float scale) : gui(g), ui(scale) {}
    runtime::Element view(runtime::Size) override {
        const float saved = wendral::theme::ui_scale();
        wendral::theme::ui_scale() = ui;
        ed::HeaderInputs inputs;
        inputs.title = "tarnel";
        inputs.subtitle = "phase distortion";
        inputs.tabs = ed::PageTabs{{"Main", "Mod", "FX"}, gui.state().page, &ed::EditorMessage::from_page};
        inputs.scope = gui.state().handles.scope;
        auto e = ed::view_header(gui.state(), std::move(inputs), gui.current_preset(), false,
                                 [](ed::AppMsg m) { return ed::EditorMessage::from_app(std::move(m)); });
        wendral::theme::ui_scale() = saved;
        return e;
    }
    void update(std::any) override {}
};

void draw_loop(benchmark::State& state, runtime::Application& app, runtime::Size logical, float device_scale) {
    runtime::UserInterface ui(app, logical);
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::lround(logical.width * device_scale)),
                      static_cast<int>(std::lround(logical.height * device_scale)), true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(device_scale));
        ui.draw(g);
    }
}

// Whole window: UI scale 1.75 is the window enlarged to 1925 x 1225 logical pixels.
void BM_EditorFrame_UiScale175(benchmark::State& state) {
    Editor e(state.range(0) != 0);
    draw_loop(state, e.gui, {1925.0f, 1225.0f}, 1.0f);
}
void BM_EditorFrame_DeviceScale175(benchmark::State& state) {
    Editor e(state.range(0) != 0);
    draw_loop(state, e.gui, {1100.0f, 700.0f}, 1.75f);
}
void BM_EditorHeader_UiScale175(benchmark::State& state) {
    Editor e(false);
    HeaderOnly header(e.gui, 1.75f);
    draw_loop(state, header, {1925.0f, 52.0f}, 1.0f);
}
void BM_EditorHeader_DeviceScale175(benchmark::State& state) {
    Editor e(false);
    HeaderOnly header(e.gui, 1.0f);
    draw_loop(state, header, {1100.0f, 52.0f}, 1.75f);
}

// The first frame of a window as tall as a screen of `rows` pixel rows: the base size at the
// ratio that fits it (2880 rows: the largest window, 4526 x 2880, as a display scale of 8
// gives it; 2160 rows: a 4K screen). Each repetition is a fresh editor, its caches empty.
void BM_EditorFirstFrame_ScreenHigh(benchmark::State& state) {
    Editor e(false);
    draw_loop(state, e.gui, {1100.0f, 700.0f}, static_cast<float>(state.range(0)) / 700.0f);
}

// One cursor move: the modulation filter's message rebuilds and lays out the whole view.
void BM_EditorCursorMove(benchmark::State& state) {
    Editor e(state.range(0) != 0);
    runtime::UserInterface ui(e.gui, {1925.0f, 1225.0f});
    float x = 500.0f;
    for (auto _ : state) {
        x = x > 600.0f ? 500.0f : x + 1.0f;
        ui.handle(runtime::Event::cursor_moved_to({x, 400.0f}));
    }
}

// The floor every frame stands on: one opaque fill of the whole 1925 x 1225 window.
void BM_EditorWindowFillReference(benchmark::State& state) {
    runtime::GuiSession session;
    juce::Image image(juce::Image::ARGB, 1925, 1225, true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff08090a));
    }
}

BENCHMARK(BM_EditorWindowFillReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame_UiScale175)->ArgName("browser")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame_DeviceScale175)->ArgName("browser")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFirstFrame_ScreenHigh)
    ->ArgName("rows")
    ->Arg(2160)
    ->Arg(2880)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_EditorHeader_UiScale175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorHeader_DeviceScale175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorCursorMove)->ArgName("browser")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
