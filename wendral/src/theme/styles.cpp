/*
 * Composes the theme's faces, frames and pick list looks from palette colours. The face functions
 * are the shared base: gradient_from_stops cleans the offsets, raised_face and pressed_face build
 * on it, and the pick list field picks between them by status. Everything is returned by value
 * except in compact_pick_list, which changes the caller's list.
 */
#include "wendral/src/theme/styles.h"

#include <algorithm>
#include <cmath>

#include "wendral/src/theme/palette.h"

namespace wendral::theme {

Background gradient_from_stops(const std::vector<std::pair<float, Color>>& stops) {
    Background bg;
    // A NaN or infinite offset becomes 0 before clamp could see it; -0.2 becomes 0 and 1.3 becomes
    // 1. Nothing is sorted, so callers give stops in ascending order.
    for (const auto& [offset, color] : stops)
        bg.stops.push_back({std::isfinite(offset) ? std::clamp(offset, 0.0f, 1.0f) : 0.0f, color});
    return bg;
}

Background raised_face() { return gradient_from_stops({{0.0f, palette::raised_top}, {1.0f, palette::raised_bottom}}); }

// The raised gradient with its ends swapped, so a change to either palette colour affects both
// faces.
Background pressed_face() { return gradient_from_stops({{0.0f, palette::raised_bottom}, {1.0f, palette::raised_top}}); }

runtime::Shadow raised_shadow() { return {Color{0.0f, 0.0f, 0.0f, 0.45f}, {0.0f, 1.0f}, 2.0f}; }

ContainerStyle solid_fill_style(Color c) {
    ContainerStyle s;
    s.background = Background::solid(c);
    return s;
}

ContainerStyle panel_card_style() {
    ContainerStyle s;
    s.text_color = palette::text;
    s.background = gradient_from_stops({{0.0f, palette::raised_bottom}, {0.4f, palette::card_bottom}});
    s.radius = 3.0f;
    return s;
}

ContainerStyle segmented_frame_style() {
    ContainerStyle s;
    s.text_color = palette::dim_text;
    s.background = gradient_from_stops({{0.0f, palette::well_shade}, {0.15f, palette::well}});
    s.radius = 8.0f;
    return s;
}

ContainerStyle envelope_tab_style(bool selected) {
    ContainerStyle s;
    if (selected) s.background = Background::solid(palette::accent.with_alpha(0.08f));
    s.radius = 6.0f;
    return s;
}

runtime::PickList::StyleFn pick_list_field_style(Color edge) {
    return [edge](runtime::PickListStatus status) {
        runtime::PickListStyle s;
        s.text = palette::text;
        s.placeholder = palette::muted_text;
        s.handle = palette::dim_text;
        switch (status) {
            case runtime::PickListStatus::idle:
                s.background = raised_face();
                s.border = palette::dark_edge;
                break;
            case runtime::PickListStatus::hovered:
                // These literals are the raised colours moved 8% towards white: for the top's red,
                // 0x26 / 255 = 0.149 and 0.149 * 0.92 + 0.08 = 0.2171. They do not follow the
                // palette, so recompute them when raised_top or raised_bottom changes.
                s.background = gradient_from_stops(
                    {{0.0f, Color{0.2171f, 0.2315f, 0.2532f, 1.0f}}, {1.0f, Color{0.1774f, 0.1882f, 0.2027f, 1.0f}}});
                s.border = edge.with_alpha(0.6f);
                break;
            case runtime::PickListStatus::opened:
                s.background = pressed_face();
                s.border = edge.with_alpha(0.6f);
                break;
        }
        return s;
    };
}

runtime::MenuStyle pick_list_menu() {
    runtime::MenuStyle s;
    s.background = Background::solid(palette::card_bottom);
    s.border = palette::hairline;
    s.text = palette::dim_text;
    s.selected_text = palette::text;
    s.selected_background = palette::hairline;
    return s;
}

// The list is configured in place and the reference returned for further chaining; ownership stays
// with the caller.
runtime::PickList& compact_pick_list(runtime::PickList& list, Color edge) {
    return list.text_size(11.0f)
        .padding({2.0f, 6.0f, 2.0f, 6.0f})
        .style(pick_list_field_style(edge))
        .menu_style(pick_list_menu());
}

}  // namespace wendral::theme
