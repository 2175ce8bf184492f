#include "wendral/src/theme/styles.h"

#include <algorithm>
#include <cmath>

#include "wendral/src/theme/palette.h"

namespace wendral::theme {

Background gradient_from_stops(const std::vector<std::pair<float, Color>>& stops) {
    Background bg;
    for (const auto& [offset, color] : stops)
        bg.stops.push_back({std::isfinite(offset) ? std::clamp(offset, 0.0f, 1.0f) : 0.0f, color});
    return bg;
}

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

PickListStyle pick_list_style(Color edge, PickListStatus status) {
    PickListStyle s;
    s.text = palette::text;
    s.placeholder = palette::muted_text;
    s.handle = palette::dim_text;
    switch (status) {
        case PickListStatus::idle:
            s.background = gradient_from_stops({{0.0f, palette::raised_top}, {1.0f, palette::raised_bottom}});
            s.border = palette::dark_edge;
            break;
        case PickListStatus::hovered:
            s.background = gradient_from_stops({{0.0f, Color{0.2171f, 0.2315f, 0.2532f, 1.0f}},
                                                {1.0f, Color{0.1774f, 0.1882f, 0.2027f, 1.0f}}});
            s.border = edge.with_alpha(0.6f);
            break;
        case PickListStatus::opened:
            s.background = gradient_from_stops({{0.0f, palette::raised_bottom}, {1.0f, palette::raised_top}});
            s.border = edge.with_alpha(0.6f);
            break;
    }
    return s;
}

PickListMenuStyle pick_list_menu_style() {
    PickListMenuStyle s;
    s.background = Background::solid(palette::card_bottom);
    s.border = palette::hairline;
    s.text = palette::dim_text;
    s.selected_text = palette::text;
    s.selected_background = palette::hairline;
    return s;
}

runtime::PickList::StyleFn pick_list_field_style(Color edge) {
    return [edge](runtime::PickListStatus status) {
        const auto s = pick_list_style(edge, status == runtime::PickListStatus::idle      ? PickListStatus::idle
                                             : status == runtime::PickListStatus::hovered ? PickListStatus::hovered
                                                                                          : PickListStatus::opened);
        runtime::PickListStyle out;
        out.text = s.text;
        out.placeholder = s.placeholder;
        out.handle = s.handle;
        out.background = s.background;
        out.border = s.border;
        out.border_width = s.border_width;
        out.radius = s.radius;
        return out;
    };
}

runtime::MenuStyle pick_list_menu() {
    const auto s = pick_list_menu_style();
    runtime::MenuStyle out;
    out.background = s.background;
    out.border = s.border;
    out.border_width = s.border_width;
    out.radius = s.radius;
    out.text = s.text;
    out.selected_text = s.selected_text;
    out.selected_background = s.selected_background;
    return out;
}

}  // namespace wendral::theme
