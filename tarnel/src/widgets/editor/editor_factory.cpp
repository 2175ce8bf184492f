#include "tarnel/src/widgets/editor/editor_factory.h"

#include "wendral/src/theme/scaling.h"

namespace tarnel::widgets::editor {

std::unique_ptr<runtime::EditorWindow> create_editor_window(EditorSetup setup) {
    runtime::EditorWindowConfig config;
    config.logical = {k_base_width, k_base_height};
    // The host may give the window room up to the largest UI scale.
    config.max_growth = wendral::theme::k_max_ui_scale;
    config.zoom = setup.environment.zoom;
    config.set_open = std::move(setup.set_open);
    config.data_changed = std::move(setup.data_changed);
    config.current_size = std::make_shared<runtime::Size>(config.logical);
    setup.environment.window_size = [current = config.current_size] { return *current; };
    config.make_application = [env = std::move(setup.environment)]() -> std::unique_ptr<runtime::Application> {
        return std::make_unique<QvGui>(env);
    };
    return std::make_unique<runtime::EditorWindow>(std::move(config));
}

}  // namespace tarnel::widgets::editor
