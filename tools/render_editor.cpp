// Draws the editor's view without a window and writes it as PNG (the README's picture, and a
// look at parts of the editor while they are built).
// Usage: render_editor <out.png> [scale] [view] [ui-scale] [x,y,w,h]
//   scale: device pixels per logical pixel (as the zoom and the display scale give them).
//   view: a page number (0 main, 1 modulation, 2 effects), optionally with ":" and a factory
//   preset's index to load first (0:37) and with "/" and the effect the effects page shows
//   (2/5 or 2:37/5; 0 Filter .. 7 Rotary), "browser" (the preset browser open over the main page)
//   or "header" (the header row alone).
//   ui-scale: the window's room over 1100 x 700 (1 to 1.75): spacing grows, text does not.
//   x,y,w,h: only this part of the window, in logical pixels (a closer look at one card).
// The scope shows a test tone and a chord is held, so both displays have something to show; the
// chord's newest voice sits in the sustain of line 1's envelopes, where the envelope displays
// mark it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor_runtime/src/platform/headless.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

#include <juce_graphics/juce_graphics.h>

int main(int argc, char** argv) {
    namespace ed = tarnel::widgets::editor;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [scale] [page | browser | header] [ui-scale] [x,y,w,h]\n", argv[0]);
        return 2;
    }
    const float scale_arg = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
    const float scale = std::isfinite(scale_arg) && scale_arg > 0.0f ? scale_arg : 1.0f;
    const std::string view = argc > 3 ? argv[3] : "0";
    const float ui_arg = argc > 4 ? std::strtof(argv[4], nullptr) : 1.0f;
    const float ui = std::isfinite(ui_arg) ? std::clamp(ui_arg, 1.0f, 1.75f) : 1.0f;

    tarnel::engine::Engine engine;
    const tarnel::engine::EditorHandles handles = *engine.editor();
    for (int i = 0; i < 2048; ++i) handles.scope->push(0.8f * std::sin(6.2831853f * static_cast<float>(i) / 240.0f));
    for (int note : {48, 60, 64, 67}) handles.params->note_queue->set_held(note);
    {
        const float none = std::nanf("");
        handles.env_positions->store(
            {{{0.0f, 0.0f}, {40.0f / 99.0f, 2.0f}, {70.0f / 99.0f, 2.0f}, {none, 0.0f}, {none, 0.0f}, {none, 0.0f}}});
    }

    ed::QvGui app(handles, ed::EditorContext{});
    app.update(ed::EditorMessage::from_app(ed::AppMsg{ed::AppMsg::Refresh{}}));  // takes the held notes
    if (view == "browser") {
        namespace msg = karvel::preset_browser::msg;
        app.update(ed::EditorMessage::from_app(ed::AppMsg::browser(msg::Toggle{0})));
    } else if (view != "header") {
        char* rest = nullptr;
        app.update(ed::EditorMessage::from_page(std::strtoull(view.c_str(), &rest, 10)));
        if (rest && *rest == ':')
            for (const auto& e : tarnel::presets::preset_param_changes(*handles.params, std::strtoull(rest + 1, &rest, 10)))
                e.param.set_normalized(e.normalized);
        if (rest && *rest == '/') {
            // A press on the effect's rack row selects it; the release ends that drag.
            using Rack = wendral::fx_rack::FxRackMsg;
            const auto kind = static_cast<std::uint8_t>(std::strtoul(rest + 1, nullptr, 10));
            app.update(ed::EditorMessage::from_fx_rack(Rack{Rack::Press{kind}}));
            app.update(ed::EditorMessage::from_fx_rack(Rack{Rack::Release{}}));
        }
    }

    const runtime::Size window{ed::k_base_width * ui, ed::k_base_height * ui};
    juce::Image image = runtime::render_view(app, window, scale);
    if (view == "header")  // the header row is 52 logical pixels high
        image = image.getClippedImage({0, 0, image.getWidth(), static_cast<int>(std::lround(52.0f * scale))});
    float crop[4];
    if (argc > 5 && std::sscanf(argv[5], "%f,%f,%f,%f", &crop[0], &crop[1], &crop[2], &crop[3]) == 4) {
        const auto px = [scale](float v) { return static_cast<int>(std::lround(v * scale)); };
        image = image.getClippedImage(
            juce::Rectangle<int>(px(crop[0]), px(crop[1]), px(crop[2]), px(crop[3])).getIntersection(image.getBounds()));
    }
    if (!runtime::write_png(image, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
