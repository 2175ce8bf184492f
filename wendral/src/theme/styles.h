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

// A raised face: lit from above with a soft shadow below; pressed, its gradient turns over and
// the shadow goes.
Background raised_face();
Background pressed_face();
runtime::Shadow raised_shadow();

ContainerStyle solid_fill_style(Color c);
ContainerStyle panel_card_style();
ContainerStyle segmented_frame_style();
ContainerStyle envelope_tab_style(bool selected);

// The pick list's look in the editor: the field by status, its edge in `edge` while hovered or
// open, and the open menu.
runtime::PickList::StyleFn pick_list_field_style(Color edge);
runtime::MenuStyle pick_list_menu();
// The panels' small pick lists: 11 px text, tight padding, and the two looks above.
runtime::PickList& compact_pick_list(runtime::PickList& list, Color edge);

}  // namespace wendral::theme
