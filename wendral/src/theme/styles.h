#pragma once
// Style functions several of the editor's views share.
#include <utility>
#include <vector>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/widgets/pick_list.h"

namespace wendral::theme {

using runtime::Background;
using runtime::Color;
using runtime::ContainerStyle;

// A vertical gradient; offsets clamped to 0..1, stops kept in order.
Background gradient_from_stops(const std::vector<std::pair<float, Color>>& stops);

ContainerStyle solid_fill_style(Color c);
ContainerStyle panel_card_style();
ContainerStyle segmented_frame_style();
ContainerStyle envelope_tab_style(bool selected);

enum class PickListStatus { idle, hovered, opened };
struct PickListStyle {
    Color text, placeholder, handle;
    Background background;
    Color border;
    float border_width = 1.0f;
    float radius = 6.0f;
};
PickListStyle pick_list_style(Color edge, PickListStatus status);

struct PickListMenuStyle {
    Background background;
    Color border;
    float border_width = 1.0f;
    float radius = 8.0f;
    Color text, selected_text, selected_background;
};
PickListMenuStyle pick_list_menu_style();

// The two above in the runtime pick list's terms: the field's look by status with the edge
// colour, and the open menu's look.
runtime::PickList::StyleFn pick_list_field_style(Color edge);
runtime::MenuStyle pick_list_menu();

}  // namespace wendral::theme
