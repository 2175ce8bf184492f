#pragma once
// The editor window of one instance, as the plug-in module hands it to the format wrappers.
#include <atomic>
#include <memory>

#include "editor_runtime/src/platform/editor_window.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace tarnel::widgets::editor {

struct EditorSetup {
    EditorEnvironment environment;
    std::function<void(bool)> set_open = [](bool) {};
    std::shared_ptr<std::atomic<bool>> data_changed;
};

std::unique_ptr<runtime::EditorWindow> create_editor_window(EditorSetup setup);

}  // namespace tarnel::widgets::editor
