#pragma once
// The UI scale and the scaled units that controls and panels size their spacing with. The UI
// scale (1..1.75) follows the room the host gives the editor window beyond the size its views
// are laid out for, and the six scaled units grow with it. (The zoom, 50..125 %, is the
// window's own scale factor and is not seen here.) The UI scale is per thread and meaningful
// only while a view is built (scaled_root_view sets it around the build), so a view takes its
// units while it is built, never in drawing code.
#include <functional>

#include "editor_runtime/src/core/widget.h"

namespace wendral::theme {

// The UI scale runs from 1 to this; a window given more room than that gains nothing more.
inline constexpr float k_max_ui_scale = 1.75f;

// The UI scale for a window of width x height whose views are laid out for base_width x
// base_height: the smaller ratio (a NaN ratio gives way to the other), clamped to
// 1..k_max_ui_scale; 1 for an empty base or a non-finite result.
float editor_zoom_for_size(float width, float height, float base_width, float base_height);

// The current thread's UI scale.
float& ui_scale();

float unit16();
float unit12();
float unit10();
float unit8();
float unit6();
float unit4();

// Builds the root view with the UI scale for the available size (against the base size) set
// during the build; the thread's previous UI scale is put back afterwards.
runtime::Element scaled_root_view(const std::function<runtime::Element()>& build, runtime::Size base,
                                  runtime::Size available);

}  // namespace wendral::theme
