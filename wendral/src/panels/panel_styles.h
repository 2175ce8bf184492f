#pragma once
// The looks the panels share: six button styles (by status and a captured flag) and seven
// container styles. A disabled button looks like an active one; the button styles and the
// strip style draw unsnapped, the other container styles snap to device pixels.
#include <optional>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/widgets/button.h"

namespace wendral::panels {

using runtime::ButtonStatus;
using runtime::ButtonStyle;
using runtime::Color;
using runtime::ContainerStyle;

// A left-to-right gradient; offsets clamped to 0..1, stops kept in order (at most eight).
runtime::Background gradient_from_stops_horizontal(const std::vector<std::pair<float, Color>>& stops);

// Buttons of the modulation panel, route cards and source strip: a bordered dark face.
ButtonStyle style_button_subtle(ButtonStatus status);
// No face until hovered or pressed.
ButtonStyle style_button_ghost(ButtonStatus status);
// A list row: an accent wash when flagged, a faint light wash on hover otherwise.
ButtonStyle style_button_gradient(ButtonStatus status, bool flagged);
// A chip: raised with a shadow when selected.
ButtonStyle style_button_selectable(ButtonStatus status, bool selected);
// A segment: raised when selected, sunken while pressed.
ButtonStyle style_button_toggle(ButtonStatus status, bool selected);
// A tab: raised when idle, sunken when selected or pressed, lightened on hover.
ButtonStyle style_tab_button(ButtonStatus status, bool selected);

// The captured forms the builders hand to a button.
runtime::ButtonStyleFn button_gradient(bool flagged);
runtime::ButtonStyleFn button_selectable(bool selected);
runtime::ButtonStyleFn button_toggle(bool selected);
runtime::ButtonStyleFn tab_button(bool selected);
// `style`, but flat and faded with faint text while the button is disabled (has no press
// message), as the editor's other disabled controls draw: for a button that can be disabled.
runtime::ButtonStyleFn faded_when_disabled(runtime::ButtonStyleFn style);

ContainerStyle route_card_style(bool hovered);
ContainerStyle mod_badge_style(std::optional<Color> border, Color highlight, bool highlighted);
ContainerStyle source_chip_style(std::optional<Color> colour);
ContainerStyle route_popover_style();
ContainerStyle tooltip_style();
ContainerStyle source_card_style(Color colour);
// The header strip of cards and styled rows: rounded at the top only.
ContainerStyle row_container_style();

}  // namespace wendral::panels
