#pragma once
// The editor's two scale factors. The zoom (50..125 %) is the window's own scale factor; the
// UI scale (1..1.75) follows the room the host gives the window beyond 1100 x 700 logical
// pixels, and the six scaled units grow with it. The UI scale is per thread and meaningful
// only while a view is built (scaled_root_view sets it around the build).
#include <functional>

#include "editor_runtime/src/widget.h"

namespace tarnel::widgets::editor {

inline constexpr float k_base_width = 1100.0f;
inline constexpr float k_base_height = 700.0f;
// The UI scale runs from 1 to this; a window given more room than that gains nothing more.
inline constexpr float k_max_ui_scale = 1.75f;

float editor_zoom_for_size(float width, float height, float base_width, float base_height);

// The current thread's UI scale.
float& ui_scale();

float unit16();
float unit12();
float unit10();
float unit8();
float unit6();
float unit4();

// Builds the root view with the UI scale for the available size set during the build.
runtime::Element scaled_root_view(const std::function<runtime::Element()>& build, runtime::Size base,
                                  runtime::Size available);

}  // namespace tarnel::widgets::editor
