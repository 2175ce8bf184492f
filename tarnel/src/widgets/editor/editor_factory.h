#pragma once
// The editor window of one instance, as the plug-in module hands it to the format wrappers.
#include <functional>
#include <memory>

#include "editor_runtime/src/platform/editor_window.h"
#include "tarnel/src/engine/editor_handles.h"
#include "wendral/src/gestures/apply.h"

namespace tarnel::widgets::editor {

struct EditorSetup {
    // The engine's shared objects: parameters, scope, feeds, window state, data-changed flag.
    engine::EditorHandles handles;
    // The host's side of parameter gestures; outlives the window.
    wendral::gestures::HostGui* host_gui = nullptr;
    // The zoom the window opens at and follows while open (the window state's scale factor,
    // taken from the persisted zoom by the wrapper).
    std::function<float()> zoom = [] { return 1.0f; };
    // Told when the window appears and disappears.
    std::function<void(bool)> set_open = [](bool) {};
};

std::unique_ptr<runtime::EditorWindow> create_editor_window(EditorSetup setup);

}  // namespace tarnel::widgets::editor
