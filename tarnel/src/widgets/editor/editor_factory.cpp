#include "tarnel/src/widgets/editor/editor_factory.h"

#include "tarnel/src/widgets/editor/qv_gui.h"
#include "wendral/src/theme/scaling.h"

namespace tarnel::widgets::editor {

std::unique_ptr<runtime::EditorWindow> create_editor_window(EditorSetup setup) {
    runtime::EditorWindowConfig config;
    config.logical = {k_base_width, k_base_height};
    // The host may give the window room up to the largest UI scale.
    config.max_growth = wendral::theme::k_max_ui_scale;
    config.zoom = std::move(setup.zoom);
    // The zoom the window kept when the host refused the size of another is the zoom now: the
    // picker shows it and the project saves it.
    config.keep_zoom = [state = setup.handles.editor_state, params = setup.handles.params](float zoom) {
        if (state) state->scale_factor.store(zoom, std::memory_order_relaxed);
        if (params && params->zoom) params->zoom->store(zoom, std::memory_order_relaxed);
    };
    config.set_open = std::move(setup.set_open);
    config.data_changed = setup.handles.data_changed;
    config.current_size = std::make_shared<runtime::Size>(config.logical);
    EditorContext context;
    context.host_gui = setup.host_gui;
    context.window_size = [current = config.current_size] { return *current; };
    context.window_state = setup.handles.editor_state;
    config.make_application = [handles = std::move(setup.handles), context = std::move(context)] {
        return std::unique_ptr<runtime::Application>(std::make_unique<QvGui>(handles, context));
    };
    return std::make_unique<runtime::EditorWindow>(std::move(config));
}

}  // namespace tarnel::widgets::editor
