// Draws the editor's view without a window and writes it as PNG (the README's picture).
// Usage: render_editor <out.png> [scale] [page]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor_runtime/src/platform/headless.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

#include <juce_graphics/juce_graphics.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [scale] [page]\n", argv[0]);
        return 2;
    }
    const float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
    tarnel::widgets::editor::EditorEnvironment env;
    tarnel::widgets::editor::QvGui app(env);
    if (argc > 3) app.update_message(tarnel::widgets::editor::AppMsg::set_page(std::atoi(argv[3])));
    const auto image = runtime::render_view(app, {tarnel::widgets::editor::k_base_width, tarnel::widgets::editor::k_base_height},
                                            scale > 0.0f ? scale : 1.0f);
    if (!runtime::write_png(image, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
