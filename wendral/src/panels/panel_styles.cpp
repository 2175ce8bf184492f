/*
 * Builds style values from the shared palette and the theme's faces and keeps no state, so equal
 * arguments give equal looks. A button style maps the current status, and for four of them a flag,
 * to a complete style; the captured forms fix the flag and leave only the status to be supplied
 * later. Where several looks could apply, the order of the branches decides which one wins.
 * Container styles fill a fresh style and, except for the header strip, pass it through snapped()
 * as the last step.
 */
#include "wendral/src/panels/panel_styles.h"

#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace wendral::panels {

namespace palette = theme::palette;

namespace {

using theme::pressed_face;
using theme::raised_face;
using theme::raised_shadow;

// Disabled draws as active; pressed counts as hovered where a style does not tell them apart.
bool lit(ButtonStatus s) { return s == ButtonStatus::hovered || s == ButtonStatus::pressed; }

// The direction is not set here: it is whatever a default Background has, since the theme's
// gradient_from_stops fills in only the stops.
runtime::Background vertical(Color top, Color bottom) { return theme::gradient_from_stops({{0.0f, top}, {1.0f, bottom}}); }

ContainerStyle snapped(ContainerStyle s) {
    s.snap = true;
    return s;
}

}  // namespace

// Pairs become stops in the order given, with their offsets handed on unchanged, so callers list
// them from left to right.
runtime::Background gradient_from_stops_horizontal(const std::vector<std::pair<float, Color>>& stops) {
    std::vector<runtime::GradientStop> list;
    list.reserve(stops.size());
    for (const auto& [offset, colour] : stops) list.push_back({offset, colour});
    return runtime::Background::linear(runtime::Background::k_left_to_right, list);
}

// Face and text brighten together when lit; the border stays the same in every status, so hovering
// never shifts the outline.
ButtonStyle style_button_subtle(ButtonStatus status) {
    ButtonStyle s;
    s.background = runtime::Background::solid(lit(status) ? palette::grid : palette::card_bottom);
    s.text_color = lit(status) ? palette::text : palette::dim_text;
    s.border_color = palette::hairline;
    s.border_width = 1.0f;
    s.radius = 8.0f;
    return s;
}

ButtonStyle style_button_ghost(ButtonStatus status) {
    ButtonStyle s;
    if (lit(status)) s.background = runtime::Background::solid(palette::grid);
    s.text_color = lit(status) ? palette::text : palette::dim_text;
    s.radius = 6.0f;
    return s;
}

ButtonStyle style_button_gradient(ButtonStatus status, bool flagged) {
    ButtonStyle s;
    // The flag is tested before the status, so a flagged row keeps its accent wash under the
    // pointer. An unflagged row that is not lit keeps the default background.
    if (flagged)
        s.background = gradient_from_stops_horizontal(
            {{0.0f, palette::accent.with_alpha(0.14f)}, {1.0f, palette::accent.with_alpha(0.03f)}});
    else if (lit(status))
        s.background = runtime::Background::solid(Color{1.0f, 1.0f, 1.0f, 0.03f});
    s.text_color = palette::text;
    s.radius = 0.0f;
    return s;
}

ButtonStyle style_button_selectable(ButtonStatus status, bool selected) {
    ButtonStyle s;
    // A selected chip ignores the status altogether: face, shadow and text stay the same when it
    // is hovered or pressed.
    if (selected) {
        s.background = raised_face();
        s.shadow = raised_shadow();
    } else {
        s.background =
            runtime::Background::solid(lit(status) ? Color{1.0f, 1.0f, 1.0f, 0.035f} : Color{0.0f, 0.0f, 0.0f, 0.18f});
    }
    s.text_color = selected || lit(status) ? palette::text : palette::dim_text;
    s.radius = 6.0f;
    return s;
}

ButtonStyle style_button_toggle(ButtonStatus status, bool selected) {
    ButtonStyle s;
    // Pressed must be tested before selected, or pressing the selected segment would show no
    // change. The sunken face also goes without the shadow, which belongs to the raised look.
    if (status == ButtonStatus::pressed) {
        s.background = pressed_face();
    } else if (selected) {
        s.background = raised_face();
        s.shadow = raised_shadow();
    } else if (status == ButtonStatus::hovered) {
        s.background = runtime::Background::solid(Color{1.0f, 1.0f, 1.0f, 0.035f});
    }
    s.text_color = selected || lit(status) ? palette::text : palette::dim_text;
    s.radius = 6.0f;
    return s;
}

ButtonStyle style_tab_button(ButtonStatus status, bool selected) {
    // Only hovering lightens; a pressed tab uses the plain colours. The test leaves out
    // `selected`, so a selected tab still lightens under the pointer.
    const float t = status == ButtonStatus::hovered ? 0.08f : 0.0f;
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color a = widgets::lerp_color(palette::raised_top, white, t);
    const Color b = widgets::lerp_color(palette::raised_bottom, white, t);
    ButtonStyle s;
    // Sunken is the raised gradient with its two ends swapped, so both looks share the hover
    // lightening already mixed into a and b.
    if (selected || status == ButtonStatus::pressed) {
        s.background = vertical(b, a);
    } else {
        s.background = vertical(a, b);
        s.shadow = raised_shadow();
    }
    // Unlike the other flagged styles, hovering does not brighten the text here; only selection
    // does.
    s.text_color = selected ? palette::text : palette::dim_text;
    s.radius = 5.0f;
    return s;
}

// The flag is captured by value, so the function stays valid after the builder returns but keeps
// the flag it was made with. A changed selection needs a new function; the same holds for the
// three below.
runtime::ButtonStyleFn button_gradient(bool flagged) {
    return [flagged](ButtonStatus s) { return style_button_gradient(s, flagged); };
}
runtime::ButtonStyleFn button_selectable(bool selected) {
    return [selected](ButtonStatus s) { return style_button_selectable(s, selected); };
}
runtime::ButtonStyleFn button_toggle(bool selected) {
    return [selected](ButtonStatus s) { return style_button_toggle(s, selected); };
}
runtime::ButtonStyleFn tab_button(bool selected) {
    return [selected](ButtonStatus s) { return style_tab_button(s, selected); };
}
runtime::ButtonStyleFn faded_when_disabled(runtime::ButtonStyleFn style) {
    return [style = std::move(style)](ButtonStatus status) {
        if (status != ButtonStatus::disabled) return style(status);
        // The wrapped style is asked for its active look and never sees the disabled status, so
        // any button style can be wrapped without handling it.
        ButtonStyle s = style(ButtonStatus::active);
        // Alpha is scaled rather than replaced, which keeps translucent faces in proportion: an
        // idle chip's 0.18 becomes 0.063, an opaque stop becomes 0.35.
        for (auto& stop : s.background.stops) stop.color = stop.color.with_alpha(stop.color.a * 0.35f);
        s.border_color = s.border_color.with_alpha(s.border_color.a * 0.35f);
        s.shadow.reset();
        s.text_color = palette::hint_text;
        return s;
    };
}

ContainerStyle route_card_style(bool hovered) {
    ContainerStyle s;
    s.background = runtime::Background::solid(hovered ? Color{1.0f, 1.0f, 1.0f, 0.035f} : Color{0.0f, 0.0f, 0.0f, 0.16f});
    s.radius = 5.0f;
    return snapped(s);
}

ContainerStyle mod_badge_style(std::optional<Color> border, Color highlight, bool highlighted) {
    ContainerStyle s;
    s.background = runtime::Background::solid(Color{0.0f, 0.0f, 0.0f, 0.25f});
    // The highlight wins over a given border colour. With neither, the width is 0 and the hairline
    // colour is only a filler.
    s.border_width = highlighted || border ? 1.0f : 0.0f;
    s.border_color = highlighted ? highlight : border ? *border : palette::hairline;
    s.radius = 3.0f;
    return snapped(s);
}

ContainerStyle source_chip_style(std::optional<Color> colour) {
    ContainerStyle s;
    // A colour selects the sunken face with a border in that colour; without one the chip is
    // raised and relies on its shadow instead of a border.
    if (colour) {
        s.background = pressed_face();
        s.border_color = *colour;
        s.border_width = 1.0f;
    } else {
        s.background = raised_face();
        s.shadow = raised_shadow();
    }
    s.radius = 4.0f;
    return snapped(s);
}

ContainerStyle route_popover_style() {
    ContainerStyle s;
    s.background = runtime::Background::solid(Color{0.0f, 0.0f, 0.0f, 0.25f});
    s.radius = 3.0f;
    return snapped(s);
}

ContainerStyle tooltip_style() {
    ContainerStyle s;
    s.background = runtime::Background::solid(palette::grid);
    s.border_color = palette::hairline;
    s.border_width = 1.0f;
    s.radius = 4.0f;
    return snapped(s);
}

ContainerStyle source_card_style(Color colour) {
    ContainerStyle s;
    s.background = runtime::Background::solid(colour);
    s.radius = 4.0f;
    return snapped(s);
}

ContainerStyle row_container_style() {
    ContainerStyle s;
    s.background = runtime::Background::solid(Color::hex(0x111316));
    // The top radius equals the 3 pixels of the theme's panel_card_style, so a strip at the top of
    // such a card follows its corners; change the two together.
    s.radius = runtime::Radius{3.0f, 3.0f, 0.0f, 0.0f};
    s.text_color = palette::text;
    return s;
}

}  // namespace wendral::panels
