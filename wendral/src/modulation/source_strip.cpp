/*
 * Builds what a modulation route starts from, stacking small pieces: a level bar and a label make
 * a chip, a mouse area turns the chip or a card's title into a drag handle, and a tooltip may go
 * around that. The builders read ModUiState and the slots and change neither; presses and hovers
 * leave as ModMsg, and a later build shows what came of them. The strip has two layouts, and
 * whether state.armed is a valid source picks between them. Live levels skip that cycle, because
 * the bars share the feed and read it while drawing.
 */
#include "wendral/src/modulation/source_strip.h"

#include <array>
#include <cmath>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/modulation/amount_bar.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using runtime::Padding;

namespace {

// Used for the chips and for the strip's row alike, so a chip fits the row exactly; change the
// height here and both follow.
constexpr float k_chip_height = 22.0f;

std::unique_ptr<runtime::Text> small_text(std::string content, Color colour) {
    auto t = runtime::text(std::move(content));
    t->size(11.0f).color(colour);
    return t;
}

Element message_button(std::string label, float horizontal_padding, ModMsg message) {
    auto t = runtime::text(std::move(label));
    t->size(11.0f);
    auto b = runtime::button(std::move(t));
    b->padding({2.0f, horizontal_padding, 2.0f, horizontal_padding}).style(&panels::style_button_subtle);
    b->on_press(std::move(message));
    return b;
}

// A chip's body: the level bar and what follows it, in a 22-pixel chip.
Element chip_body(Element bar, Element label, std::optional<Color> border) {
    // The outer container alone fixes the height. The row and the label's container fill it, which
    // gives align_y room to centre the label beside the bar.
    auto inner = runtime::row();
    inner->align_items(Alignment::center).height(Length::fill());
    auto padded = runtime::container(std::move(label));
    padded->padding({0.0f, 7.0f, 0.0f, 7.0f}).height(Length::fill()).align_y(Alignment::center);
    inner->push(std::move(bar)).push(std::move(padded));
    auto chip = runtime::container(std::move(inner));
    chip->height(Length::fixed(k_chip_height)).style(panels::source_chip_style(border));
    return chip;
}

// A pointer area that starts a drag of `source` on a left press, and reports hovering.
std::unique_ptr<runtime::MouseArea> source_handle(Element content, std::uint8_t source, runtime::Interaction cursor,
                                                  bool hover) {
    auto a = runtime::mouse_area(std::move(content));
    // The key is the source's code, so handles in one row stay distinct as long as the row lists
    // no source twice.
    a->on_press(ModMsg{ModMsg::StartDrag{source}}).interaction(cursor).key(source);
    // Both messages name the source, so the receiver can tell which chip an exit belongs to even
    // when the pointer has moved straight on to its neighbour.
    if (hover) a->on_enter(ModMsg{ModMsg::HoverSource{source}}).on_exit(ModMsg{ModMsg::UnhoverSource{source}});
    return a;
}

Element above(Element content, Element tip) {
    auto t = runtime::tooltip(std::move(content), std::move(tip), runtime::TooltipPosition::top);
    t->gap(4.0f);
    return t;
}

}  // namespace

Element source_tag_badge(std::uint8_t source, Color colour) {
    auto t = runtime::text(std::string(source_tag(source)));
    t->font({FontFamily::geist_mono, FontWeight::medium}).size(10.5f).color(colour);
    return t;
}

// `via` is shifted by one against the source codes: 1 stands for source 0 and 13 for source 12.
// Anything outside that range, negative values included, reads as none. The check has to come
// before the subtraction, so that via - 1 fits the narrow type.
std::string mod_source_short_name(std::int32_t via) {
    if (via < 1 || via > k_source_count) return "\xE2\x80\x94";                        // em dash
    return "\xC3\x97 " + std::string(source_tag(static_cast<std::uint8_t>(via - 1)));  // multiplication sign
}

void source_chip_row(const std::shared_ptr<const karvel::ModFeed>& source_values, runtime::Flex& row,
                     std::span<const std::uint8_t> sources) {
    std::array<float, k_source_count> values{};
    // Starting values for this build, indexed by source code; without a feed they are all 0.
    for (std::uint8_t s = 0; s < k_source_count; ++s) values[s] = source_values ? source_values->get(s) : 0.0f;
    for (const std::uint8_t s : sources) {
        // is_source guards the index into `values`; a code that is no source gets level 0 and,
        // below, no follow function.
        const float live = is_source(s) ? values[s] : 0.0f;
        // The bar reads the feed as it draws: it follows the source without the view being built again.
        std::function<float()> follow;
        // The function outlives this call, so it holds its own shared_ptr to the feed and a copy
        // of the code; references to the parameters would dangle.
        if (source_values && is_source(s)) follow = [feed = source_values, s] { return feed->get(s); };
        Element chip = chip_body(live_amount_bar(source_colour(s), live, 4.0f, std::move(follow)),
                                 source_tag_badge(s, palette::text), std::nullopt);
        chip = source_handle(std::move(chip), s, runtime::Interaction::grab, true);
        row.push(above(std::move(chip), tooltip_bubble(source_name(s))));
    }
}

// Carries no mouse area of its own: mod_strip wraps it in a handle for the armed source, while
// drag_ghost shows it bare.
Element source_chip(std::uint8_t source) {
    auto label = runtime::row();
    label->spacing(theme::unit6()).align_items(Alignment::center);
    label->push(source_tag_badge(source, palette::text)).push(small_text(std::string(source_name(source)), palette::text));
    return chip_body(amount_bar(source_colour(source), std::nullopt, 4.0f), std::move(label), source_colour(source));
}

Element mod_strip(const ModUiState& state, ModSlots slots, StripPage page, ModUiState::Clock::time_point now) {
    auto r = runtime::row();
    r->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill()).height(Length::fixed(k_chip_height));
    // Looked up once, so the text and the "Mod page" button agree within one build.
    const ModUiState::Notice* notice = state.current_notice(now);
    // Holds r by reference, so it has to be called before r is returned.
    const auto push_mod_page_button = [&r, page] {
        if (page != StripPage::modulation) r->push(message_button("Mod page", 8.0f, ModMsg{ModMsg::OpenModPage{}}));
    };
    if (is_source(state.armed)) {
        // An armed source that can add no route says so at once, where the banner would promise one.
        const std::uint8_t s = state.armed;
        const bool full = used_slot_count(mod_slot_snapshot(slots)) == k_mod_slot_count;
        // The armed chip still publishes StartDrag on a press, so it can be dragged as well as the
        // plain chips; it reports no hovering.
        r->push(source_handle(source_chip(s), s, runtime::Interaction::pointer, false));
        // A current notice wins over the full-matrix text, and either one replaces the banner.
        if (notice || full) {
            r->push(small_text(notice ? notice->text : full_matrix_notice(), state.accent));
        } else {
            std::string banner = "Drag a control to set its ";
            banner += source_name(s);
            banner += " amount; click to add or remove it";
            r->push(small_text(std::move(banner), source_colour(s)));
        }
        // The stretching space takes up the spare width and so pushes what follows to the right
        // edge.
        r->push(runtime::space(Length::fill(), Length::shrink()));
        if (notice || full) push_mod_page_button();
        r->push(message_button("Done", 10.0f, ModMsg{ModMsg::Escape{}}));
        return r;
    }
    r->push(small_text("Voice", palette::muted_text));
    source_chip_row(state.source_values, *r, k_voice_sources);
    auto divider = runtime::container(panels::chip_divider());
    divider->height(Length::fixed(14.0f));
    r->push(std::move(divider));
    r->push(small_text("Play", palette::muted_text));
    source_chip_row(state.source_values, *r, k_play_sources);
    // The hint and the notice exclude each other. The hint follows the chips directly, while the
    // notice stands behind the stretching space, at the right.
    if (!notice) r->push(small_text("Click to arm, or drag onto a control", palette::hint_text));
    r->push(runtime::space(Length::fill(), Length::shrink()));
    if (notice) {
        r->push(small_text(notice->text, state.accent));
        push_mod_page_button();
    }
    return r;
}

Element drag_ghost(const ModUiState& state, Element view, const std::function<std::any(ModMsg)>& mapping) {
    // Stays empty while nothing is dragged. The runtime's drag_ghost is called in both cases, so
    // the view is wrapped the same way before, during and after a drag.
    Element ghost;
    if (is_source(state.dragged)) ghost = runtime::map<ModMsg>(source_chip(state.dragged), mapping);
    // With the cursor at (100, 50) the chip's top left corner lies at (112, 58), clear of the
    // pointer's tip.
    const runtime::Point at{state.cursor.x + 12.0f, state.cursor.y + 8.0f};
    return runtime::drag_ghost(std::move(view), std::move(ghost), at, runtime::GhostAnchor::top_left);
}

std::string source_route_list(const ModInstrument& instrument, const ModSnapshot& slots, std::uint8_t source) {
    std::string names;
    // One flag per destination code, with one extra place so that the code itself is the index.
    // This relies on a used slot's destination being at most k_last_destination.
    std::array<bool, k_last_destination + 1> listed{};
    for (const auto& v : slots) {
        // The isfinite test is needed beside the comparison, since NaN is unequal to 0 and would
        // pass as an active amount. Unused slots drop out here, before their destination serves as
        // an index.
        if (v.source != source || v.bypassed || !v.used() || !std::isfinite(v.amount) || v.amount == 0.0f) continue;
        // Routes to destinations 1, 2 and 1 again list two names: the first slot that reaches a
        // destination sets its place and later ones add nothing.
        if (listed[v.destination]) continue;
        listed[v.destination] = true;
        if (!names.empty()) names += ", ";
        names += instrument.destination_name(v.destination);
    }
    return names.empty() ? std::string() : "\xE2\x86\x92 " + names;  // rightwards arrow
}

Element source_card(const ModInstrument& instrument, const ModSnapshot& slots, std::string_view title, std::uint8_t source,
                    Element panel) {
    auto swatch = runtime::container(runtime::space(Length::fixed(8.0f), Length::fixed(8.0f)));
    swatch->width(Length::fixed(8.0f)).height(Length::fixed(8.0f)).style(panels::source_card_style(source_colour(source)));
    auto title_group = runtime::row();
    title_group->spacing(theme::unit8()).align_items(Alignment::center);
    title_group->push(std::move(swatch)).push(panels::panel_title(title));
    Element handle = source_handle(std::move(title_group), source, runtime::Interaction::grab, true);
    handle = above(std::move(handle), tooltip_bubble("Drag onto a control, or click to arm"));

    auto header = runtime::row();
    header->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    header->push(std::move(handle));
    header->push(runtime::space(Length::fill(), Length::shrink()));
    // Pushed even when the list is empty, so the header has the same children with and without
    // routes.
    header->push(small_text(source_route_list(instrument, slots, source), palette::muted_text));

    // The panel speaks ParamGesture and the rest of the card ModMsg; wrapping each gesture in
    // ModMsg::Param gives the card one message type.
    auto body = runtime::container(runtime::map<gestures::ParamGesture>(
        std::move(panel), [](gestures::ParamGesture g) { return ModMsg{ModMsg::Param{g}}; }));
    body->padding(Padding::all(theme::unit8())).width(Length::fill());

    return runtime::retained(panels::card_frame(std::move(header), std::move(body), true));
}

}  // namespace wendral::modulation
