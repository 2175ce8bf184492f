// A fixed amount of editor drawing for counting instructions under callgrind: the editor is
// opened on a page, drawn once (pictures and caches filled), then frames_measured() runs
// `frames` frames. Only that function is counted, so instructions / frames is the cost of one
// frame, whatever the machine's load. Not a timing: wall-clock figures come from tarnel_bench.
//
// Usage: tarnel_editor_cost <repaint|playing|routed|refresh> <ui|device|plain> <frames> [page] [warm] [png]
//   repaint: the whole window drawn again, nothing changed;
//   playing: a voice moves the envelope feed, the oscilloscope and the modulation sources, the
//            engine's refresh reaches the frame tick, the window paints what changed;
//   routed:  playing, with LFO 1 routed to Vibrato Depth and to Line 1 Timbre, whose sums move
//            with it;
//   refresh: the engine's refresh arrives with nothing changed, painted only if the frame asks;
//   ui: UI scale 1.75 (1925 x 1225 logical pixels); device: 1100 x 700 at 1.75 device pixels;
//   plain: 1100 x 700 at 1 device pixel;
//   warm: frames run before the counted ones, so that a profile of frames_measured alone
//         (callgrind_annotate) shows where a settled frame's instructions go;
//   png:  where to write the window's pixels after the last frame, to compare two builds.
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace {

namespace ed = tarnel::widgets::editor;

struct Editor {
    runtime::GuiSession session;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    ed::QvGui gui{handles, ed::EditorContext{}};
    runtime::Size logical;
    float device_scale;
    runtime::UserInterface ui;
    juce::Image image;
    std::atomic<bool> data_changed{false};
    float t = 0.0f;
    int painted = 0;

    bool routed;

    Editor(const std::string& scale, std::uint64_t page, bool with_routes)
        : logical(scale == "ui" ? runtime::Size{1925.0f, 1225.0f} : runtime::Size{1100.0f, 700.0f}),
          device_scale(scale == "device" ? 1.75f : 1.0f), ui(gui, logical),
          image(juce::Image::ARGB, static_cast<int>(std::lround(logical.width * device_scale)),
                static_cast<int>(std::lround(logical.height * device_scale)), true, juce::SoftwareImageType()),
          routed(with_routes) {
        auto set = [&](std::string_view id, float plain) {
            auto p = handles.params->find_param(id);
            p->set_normalized(p->to_normalized(plain));
        };
        set("line_sel", 2);
        set("l1_wbon", 1);
        set("l2_wbon", 1);
        set("vib_depth", 40);
        if (routed)
            for (std::size_t slot : {0u, 1u}) {
                auto& m = handles.params->mod_slots[slot];
                m.source.set_normalized(m.source.to_normalized(2));  // LFO 1
                m.destination.set_normalized(m.destination.to_normalized(slot == 0 ? 8 : 3));
                m.amount.set_normalized(m.amount.to_normalized(0.5f));
            }
        gui.update(ed::EditorMessage::from_page(page));
        ui.rebuild_view();  // the view was built on the first page
        data_changed = true;
        ui.frame(&data_changed);
        paint();
    }
    // Paints as the window does: only the rectangles that changed since the last paint (all
    // of the window when `whole`), and tells the runtime they are shown.
    void paint(bool whole = true) {
        const runtime::Rect window{0.0f, 0.0f, logical.width, logical.height};
        const std::vector<runtime::Rect> rects = whole ? std::vector<runtime::Rect>{window} : ui.damage(device_scale);
        if (rects.empty()) return;
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(device_scale));
        if (whole)
            ui.draw(g);
        else
            ui.draw(g, rects);
        ui.shown(device_scale, rects);
        ++painted;
    }
    void sound() {
        t += 0.1f;
        std::array<tarnel::voice::EnvelopePosition, 6> feed{};
        for (std::size_t i = 0; i < feed.size(); ++i)
            feed[i] = {0.5f + 0.45f * std::sin(t + static_cast<float>(i)), static_cast<float>(i % 4)};
        handles.env_positions->store(feed);
        // A frame's worth of the oscilloscope and the modulation sources moving with it.
        for (int i = 0; i < 800; ++i) handles.scope->push(0.6f * std::sin(0.05f * static_cast<float>(i) + 7.0f * t));
        std::vector<float> sources(13);
        for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = 0.5f * std::sin(t + 0.7f * static_cast<float>(i));
        handles.source_values->store(sources);
        if (!routed) return;
        std::vector<float> sums(64, 0.0f);
        sums[3] = sums[8] = 0.5f * sources[2];
        handles.destination_sums->store(sums);
    }
};

void run_frames(Editor& e, const std::string& kind, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (kind == "repaint") {
            e.paint();
            continue;
        }
        if (kind == "playing" || kind == "routed") e.sound();
        e.data_changed = true;
        if (e.ui.frame(&e.data_changed)) e.paint(false);
    }
}

__attribute__((noinline)) void frames_measured(Editor& e, const std::string& kind, int frames) {
    run_frames(e, kind, frames);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <repaint|playing|routed|refresh> <ui|device|plain> <frames> [page] [warm]\n",
                     argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int frames = std::max(std::atoi(argv[3]), 1);
    Editor e(argv[2], argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0, kind == "routed");
    run_frames(e, kind, argc > 5 ? std::atoi(argv[5]) : 0);
    const int before = e.painted;
    frames_measured(e, kind, frames);
    std::printf("%s %s: %d frames, %d painted\n", argv[1], argv[2], frames, e.painted - before);
    if (argc > 6) {
        juce::File file(argv[6]);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(e.image, out)) return 1;
    }
    return 0;
}
