// Cost of one cursor move while a modulation source is dragged over the whole editor: its
// message rebuilds and lays out the view (the ghost follows the cursor), and with the frame
// that follows it the window is drawn again. On the main page and on the modulation page, at
// UI scale 1.75 (the window enlarged to 1925 x 1225 logical pixels).
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace {

namespace ed = tarnel::widgets::editor;
constexpr runtime::Size k_window{1925.0f, 1225.0f};

struct Dragging {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    ed::QvGui gui{handles, ed::EditorContext{}};
    std::unique_ptr<runtime::UserInterface> ui;

    explicit Dragging(std::uint64_t page) {
        // Three more routes, so cards, chips and knobs have something to show.
        auto& slots = handles.params->mod_slots;
        for (int i = 1; i < 4; ++i) {
            slots[i].source.set_plain(i);
            slots[i].destination.set_plain(i);
            slots[i].amount.set_plain(0.25f * static_cast<float>(i));
        }
        gui.update(ed::EditorMessage::from_page(page));
        ui = std::make_unique<runtime::UserInterface>(gui, k_window);
        // The source is picked up by the model as a chip's press would.
        gui.update(ed::EditorMessage::from_mod({wendral::modulation::ModMsg::StartDrag{2}}));
        ui->resize({k_window.width, k_window.height + 1});
        ui->resize(k_window);
    }
    void move(float& x) {
        x = x > 900.0f ? 500.0f : x + 3.0f;
        ui->handle(runtime::Event::cursor_moved_to({x, 500.0f}));
    }
};

void BM_ModDragCursorMove(benchmark::State& state) {
    Dragging d(static_cast<std::uint64_t>(state.range(0)));
    float x = 500.0f;
    for (auto _ : state) d.move(x);
}

void BM_ModDragCursorMoveAndFrame(benchmark::State& state) {
    Dragging d(static_cast<std::uint64_t>(state.range(0)));
    juce::Image image(juce::Image::ARGB, static_cast<int>(k_window.width), static_cast<int>(k_window.height), true,
                      juce::SoftwareImageType());
    float x = 500.0f;
    for (auto _ : state) {
        d.move(x);
        juce::Graphics g(image);
        d.ui->draw(g);
    }
}

BENCHMARK(BM_ModDragCursorMove)->ArgName("page")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModDragCursorMoveAndFrame)->ArgName("page")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
