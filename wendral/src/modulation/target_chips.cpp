/*
 * Turns destinations into small badges that show their routes and report clicks and hovering. A
 * row takes one snapshot of the slots and shares it among its chips, so their bars, label colours
 * and route lists agree within a build. A chip is nested from the inside out: bars and label,
 * styled body, route popover, click area, hover area.
 */
#include "wendral/src/modulation/target_chips.h"

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/modulation/amount_bar.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::Length;

// Codes 3 and 4 share a name, as do 5 and 6, so the text alone does not identify a destination.
// The views point at string literals and stay valid.
std::string_view target_short_name(std::uint8_t d) {
    switch (d) {
        case 1: return "Pitch";
        case 2: return "Amp";
        case 3:
        case 4: return "Timbre";
        case 5:
        case 6: return "Level";
        default: return {};
    }
}

namespace {

Element target_chip(const ModUiState& state, const ModSnapshot& snap, std::uint8_t d) {
    const std::uint8_t dest[1] = {d};
    std::vector<RouteEntry> routes = routes_to_destinations(snap, dest);
    const bool lit = mod_dest_highlighted(state, d, snap);
    // A dragged source takes precedence over the armed one; with neither, the border below stays
    // unset.
    const std::uint8_t active = is_source(state.dragged) ? state.dragged : state.armed;

    auto markers = runtime::row();
    markers->spacing(2.0f).align_items(Alignment::center).height(Length::fixed(16.0f));
    for (const auto& r : routes) markers->push(amount_bar(source_colour(r.source), std::nullopt, 3.0f));
    markers->push(runtime::space(Length::fixed(theme::unit4()), Length::shrink()));
    auto label = runtime::text(std::string(target_short_name(d)));
    // Highlighting wins over having routes, and a chip without either gets the hint colour.
    label->font({runtime::FontFamily::geist, runtime::FontWeight::medium})
        .size(11.0f)
        .color(lit               ? state.accent
               : !routes.empty() ? palette::dim_text
                                 : palette::hint_text);
    markers->push(std::move(label));

    auto body = runtime::container(std::move(markers));
    const std::optional<Color> border = is_source(active) ? std::optional(source_colour(active)) : std::nullopt;
    body->padding({0.0f, 6.0f, 0.0f, 0.0f}).clip().style(panels::mod_badge_style(border, state.accent, lit));

    // The routes are moved away here, so the bars and the label's colour, which read them, must be
    // finished first.
    Element listed = route_popover(state, std::move(body), std::move(routes), std::nullopt);
    auto click = runtime::mouse_area(std::move(listed));
    click->on_press(ModMsg{ModMsg::ClickDest{d}}).interaction(runtime::Interaction::pointer);
    auto hover = runtime::mouse_area(std::move(click));
    // Both hover messages carry the destination, which is also the key that tells the chips of a
    // row apart.
    hover->on_enter(ModMsg{ModMsg::HoverDest{d}}).on_exit(ModMsg{ModMsg::UnhoverDest{d}}).key(d);
    return hover;
}

}  // namespace

Element mod_target_chips(const ModUiState& state, std::span<const std::uint8_t> destinations, ModSlots slots) {
    const ModSnapshot snap = mod_slot_snapshot(slots);
    auto r = runtime::row();
    r->spacing(theme::unit6()).align_items(Alignment::center);
    for (const std::uint8_t d : destinations) r->push(target_chip(state, snap, d));
    return r;
}

}  // namespace wendral::modulation
