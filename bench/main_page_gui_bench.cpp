// Cost of the main page at scale 1.75 (UI scale: the window enlarged to 1925 x 1225 logical
// pixels; device scale: 1100 x 700 drawn at 1.75 device pixels each): a repaint of the whole
// window with the displays' pictures kept, the first frame of a freshly opened window (view
// built, laid out and every picture painted), a frame while a voice sounds (the engine's
// refresh rebuilds the view and the window repaints the wave previews and envelope scopes that
// follow the voice), a
// frame in which nothing changed, and a refresh of the host's audio in which nothing the page
// shows moved: those two draw nothing.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace {

namespace ed = tarnel::widgets::editor;

struct Window {
    runtime::Size logical;
    float device_scale;
};
constexpr Window k_ui_scale{{1925.0f, 1225.0f}, 1.0f};
constexpr Window k_device_scale{{1100.0f, 700.0f}, 1.75f};
const Window& window_of(const benchmark::State& state) { return state.range(0) == 0 ? k_ui_scale : k_device_scale; }

struct MainPage {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    ed::QvGui gui{handles, ed::EditorContext{}};

    MainPage() {
        for (int i = 0; i < 2048; ++i) handles.scope->push(0.8f * std::sin(6.2831853f * static_cast<float>(i) / 240.0f));
        for (int note : {48, 60, 64, 67}) handles.params->note_queue->set_held(note);
        // Both lines sounding, B waves on, vibrato on: everything on the page has something to draw.
        auto set = [&](std::string_view id, float plain) {
            auto p = handles.params->find_param(id);
            p->set_normalized(p->to_normalized(plain));
        };
        set("line_sel", 2);
        set("l1_wbon", 1);
        set("l2_wbon", 1);
        set("l2_waveb", 5);
        set("vib_depth", 40);
        gui.update(ed::EditorMessage::from_app(ed::AppMsg{ed::AppMsg::Refresh{}}));
    }
    // A voice in mid-note: every envelope somewhere in its stages, moving with `t`.
    void sound(float t) {
        std::array<tarnel::voice::EnvelopePosition, 6> feed{};
        for (std::size_t i = 0; i < feed.size(); ++i)
            feed[i] = {0.5f + 0.45f * std::sin(t + static_cast<float>(i)), static_cast<float>(i % 4)};
        handles.env_positions->store(feed);
    }
};

juce::Image image_for(const Window& w) {
    return {juce::Image::ARGB, static_cast<int>(std::lround(w.logical.width * w.device_scale)),
            static_cast<int>(std::lround(w.logical.height * w.device_scale)), true, juce::SoftwareImageType()};
}

void paint(juce::Image& image, const runtime::UserInterface& ui, float device_scale) {
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(device_scale));
    ui.draw(g);
}

// The whole window repainted; the displays' pictures and the knobs' faces come from their caches.
void BM_MainPageRepaint(benchmark::State& state) {
    MainPage page;
    const Window& w = window_of(state);
    runtime::UserInterface ui(page.gui, w.logical);
    juce::Image image = image_for(w);
    for (auto _ : state) paint(image, ui, w.device_scale);
}

// A window opened afresh: the view built and laid out, every picture painted for the first time.
void BM_MainPageFirstFrame(benchmark::State& state) {
    MainPage page;
    const Window& w = window_of(state);
    juce::Image image = image_for(w);
    for (auto _ : state) {
        runtime::UserInterface ui(page.gui, w.logical);
        paint(image, ui, w.device_scale);
    }
}

// A voice sounds: each frame the engine's data flag brings a refresh, the view is rebuilt and
// the window repainted with the live levels moved.
void BM_MainPagePlayingFrame(benchmark::State& state) {
    MainPage page;
    const Window& w = window_of(state);
    runtime::UserInterface ui(page.gui, w.logical);
    juce::Image image = image_for(w);
    std::atomic<bool> data_changed{false};
    float t = 0.0f;
    const std::vector<runtime::Rect> whole{{0.0f, 0.0f, w.logical.width, w.logical.height}};
    const auto paint_parts = [&](const std::vector<runtime::Rect>& rects) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(w.device_scale));
        ui.draw(g, rects);
        ui.shown(w.device_scale, rects);
    };
    paint_parts(whole);
    for (auto _ : state) {
        page.sound(t += 0.1f);
        data_changed.store(true);
        if (ui.frame(&data_changed)) paint_parts(ui.damage(w.device_scale));
    }
}

// Nothing changed since the last frame: the frame asks for no repaint and draws nothing.
void BM_MainPageIdleFrame(benchmark::State& state) {
    MainPage page;
    const Window& w = window_of(state);
    runtime::UserInterface ui(page.gui, w.logical);
    juce::Image image = image_for(w);
    std::atomic<bool> data_changed{false};
    if (ui.frame(&data_changed)) paint(image, ui, w.device_scale);
    std::int64_t repaints = 0;
    for (auto _ : state) {
        if (ui.frame(&data_changed)) {
            paint(image, ui, w.device_scale);
            ++repaints;
        }
    }
    if (repaints != 0) state.SkipWithError("an idle frame repainted");
}

// The host processes audio but nothing the page shows moves: each frame brings the engine's
// refresh, which finds nothing changed; nothing is rebuilt or drawn.
void BM_MainPageQuietRefresh(benchmark::State& state) {
    MainPage page;
    const Window& w = window_of(state);
    runtime::UserInterface ui(page.gui, w.logical);
    juce::Image image = image_for(w);
    std::atomic<bool> data_changed{false};
    if (ui.frame(&data_changed)) paint(image, ui, w.device_scale);
    std::int64_t repaints = 0;
    for (auto _ : state) {
        data_changed.store(true);
        if (ui.frame(&data_changed)) {
            paint(image, ui, w.device_scale);
            ++repaints;
        }
    }
    if (repaints != 0) state.SkipWithError("a refresh with nothing changed repainted");
}

BENCHMARK(BM_MainPageRepaint)->ArgName("device_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainPageFirstFrame)->ArgName("device_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainPagePlayingFrame)->ArgName("device_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainPageIdleFrame)->ArgName("device_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainPageQuietRefresh)->ArgName("device_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
