/*
 * Builds the modulation page: a row of four source cards above a routing card that holds the list
 * of routes and three play knobs. modulation_panel takes one snapshot to find the used slots and
 * passes their indices to route_cards, which has route_card build a card per index from the slot's
 * parameters. Controls bound to a parameter publish their gesture as ModMsg::Param; adding,
 * removing and hovering have messages of their own, so nothing here changes a parameter or the
 * state. The texts and toggles carry the values read while the page is built, so a change appears
 * when it is built again.
 */
#include "wendral/src/modulation/modulation_panel.h"

#include <string>
#include <vector>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/model/param_ref.h"
#include "wendral/src/modulation/amount_bar.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/source_panels/source_panels.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_slider.h"

namespace wendral::modulation {

namespace palette = theme::palette;

using karvel::params::ParamRef;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using runtime::Padding;

namespace {

// route_cards and the empty-list hint in modulation_panel both derive their height from this,
// which keeps the routing area the same size with and without routes.
constexpr float k_card_height = 24.0f;

// For controls that set a value in a single press. It takes the plain value, such as 0 or 1 for a
// flag or the number of a list entry, and normalizes it because that is what a gesture carries.
ModMsg one_shot(ParamRef p, float plain) {
    return ModMsg{ModMsg::Param{gestures::ParamGesture::one_shot(p, p.to_normalized(plain))}};
}

// Sliders and knobs publish ParamGesture themselves, while the page's other widgets publish
// ModMsg; wrapping the gesture lets them sit in one tree.
Element gestures_as_mod(Element e) {
    return runtime::map<gestures::ParamGesture>(std::move(e),
                                                [](gestures::ParamGesture g) { return ModMsg{ModMsg::Param{g}}; });
}

std::unique_ptr<runtime::Text> text(std::string content, float size, Color colour, runtime::FontSpec font = {}) {
    auto t = runtime::text(std::move(content));
    t->size(size).color(colour).font(font);
    return t;
}

// A button with an immediate tooltip above it (gap 0, padding 5).
Element with_tip(Element button, std::string_view tip) {
    auto t = runtime::tooltip(std::move(button), tooltip_bubble(tip), runtime::TooltipPosition::top);
    t->gap(0.0f).padding(5.0f);
    return t;
}

// The number picked is sent as the parameter's plain value, so the options must be values of
// `param` and not positions in the list. An empty `selected` leaves the field without a choice.
template <typename Label>
std::unique_ptr<runtime::PickList> slot_pick_list(ParamRef param, std::vector<std::int32_t> options,
                                                  std::optional<std::int32_t> selected, Label label, float width,
                                                  Color accent) {
    auto list = runtime::pick_list<std::int32_t>(std::move(options), selected, std::move(label),
                                                 [param](std::int32_t v) { return one_shot(param, static_cast<float>(v)); });
    theme::compact_pick_list(*list, accent).width(Length::fixed(width));
    return list;
}

// Both ends are included: (1, 3) gives 1, 2, 3. The list is empty when `last` is below `first`.
std::vector<std::int32_t> range_of(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// `i` is the slot's index from 0, not the card's place in the list. It goes into the remove and
// hover messages, so `slot` must be the entry at that index.
Element route_card(const ModUiState& state, const karvel::params::matrix::ModSlotParams& slot, std::size_t i) {
    const std::int32_t src_value = slot.source.value();
    // The range is checked before the value is narrowed to 8 bits, since a value such as 256 would
    // otherwise wrap to 0. What is out of range is shown as source 0; the parameter itself is left
    // alone.
    const std::uint8_t s = src_value >= 0 && src_value < k_source_count ? static_cast<std::uint8_t>(src_value) : 0;
    const std::int32_t dst_value = slot.destination.value();
    // Here 0 means no destination, so anything outside 1 to k_last_destination is shown as not
    // routed.
    const std::uint8_t d = dst_value >= 1 && dst_value <= k_last_destination ? static_cast<std::uint8_t>(dst_value) : 0;
    const std::int32_t via = slot.via.value();
    const float a = slot.amount.value();
    const bool flipped = slot.flip.value();
    const bool bypassed = slot.bypass.value();
    const Color c = bypassed ? palette::hint_text : source_colour(s);

    auto line = runtime::row();
    line->height(Length::fixed(k_card_height)).spacing(theme::unit4()).align_items(Alignment::center);

    // Stripe and tag: a press toggles the bypass.
    auto stripe = runtime::row();
    stripe->spacing(theme::unit6()).height(Length::fill()).align_items(Alignment::center);
    stripe->push(amount_bar(c, std::nullopt, 4.0f));
    auto tag = text(std::string(source_tag(s)), 10.5f, bypassed ? palette::hint_text : palette::dim_text,
                    {FontFamily::geist_mono, FontWeight::medium});
    tag->width(Length::fixed(16.0f));
    stripe->push(std::move(tag));
    // The press carries the opposite of the value read when the card was built. Until the card is
    // built again, a second press would send the same value and not switch back.
    auto bypass = runtime::button(std::move(stripe));
    bypass->padding({})
        .height(Length::fill())
        .style(&panels::style_button_subtle)
        .on_press(one_shot(slot.bypass, bypassed ? 0.0f : 1.0f));
    line->push(with_tip(std::move(bypass), bypassed ? "Bypassed: click to turn on" : "Click to bypass"));

    // The options start at 0 because 0 is a real source; the destination list below starts at 1
    // because 0 there means none.
    line->push(slot_pick_list(
        slot.source, range_of(0, k_source_count - 1), std::optional<std::int32_t>(s),
        [](std::int32_t v) { return std::string(source_name(static_cast<std::uint8_t>(v))); }, 84.0f, state.accent));
    // The field is too narrow for the full names ("FX Distortion Drive", "... Tone" and
    // "... Mix" would all read "FX Distortion"): it shows the short name, the menu and the
    // tooltip the full one.
    auto destination = slot_pick_list(
        slot.destination, range_of(1, k_last_destination), d != 0 ? std::optional<std::int32_t>(d) : std::nullopt,
        [instrument = state.instrument](std::int32_t v) {
            // Uses a copied pointer to the instrument, which outlives the state, so asking for a
            // name later does not reach back into `state`.
            return std::string(instrument->destination_name(static_cast<std::uint8_t>(v)));
        },
        96.0f, state.accent);
    // Without a destination there is no name for the field or the tooltip, so the list is pushed
    // bare with nothing selected.
    if (d != 0) {
        destination->field_label(std::string(destination_short_name(d)));
        line->push(with_tip(std::move(destination), state.instrument->destination_name(d)));
    } else {
        line->push(std::move(destination));
    }
    // One entry longer than the source list, 0 to k_source_count. A value out of range is shown as
    // 0.
    line->push(slot_pick_list(
        slot.via, range_of(0, k_source_count), std::optional<std::int32_t>(via >= 1 && via <= k_source_count ? via : 0),
        [](std::int32_t v) { return mod_source_short_name(v); }, 50.0f, state.accent));

    // Bypassing disables the slider but leaves the amount in its parameter, so the same amount is
    // there when the route is turned on again.
    auto slider = std::make_unique<widgets::ParamSlider>(slot.amount);
    slider->width = Length::fixed(52.0f);
    slider->accent = c;
    slider->disabled = bypassed;
    line->push(gestures_as_mod(std::move(slider)));

    auto amount = text(state.instrument->amount_text(d == 1, a), 11.0f, bypassed ? palette::hint_text : palette::text,
                       {FontFamily::geist_mono, FontWeight::normal});
    amount->width(Length::fixed(56.0f)).align_x(Alignment::end);
    line->push(std::move(amount));

    // The label tells the resulting swing and not the flip flag: a flipped bipolar source reads
    // "+". The tooltip below compares this text, so a change to the label has to be made there
    // too.
    const std::string polarity = route_polarity_label(s, flipped);
    auto flip = runtime::button(text(polarity, 11.0f, palette::text, {FontFamily::geist_mono, FontWeight::medium}));
    // The toggle style is fixed at on, because it is the sign in the label that tells the two
    // settings apart.
    flip->padding({0.0f, 5.0f, 0.0f, 5.0f})
        .style(panels::button_toggle(true))
        .on_press(one_shot(slot.flip, flipped ? 0.0f : 1.0f));
    line->push(with_tip(std::move(flip),
                        polarity == "+" ? "Swings one way: click for both" : "Swings both ways: click for one way"));

    auto remove = runtime::button(text("\xC3\x97", 12.0f, palette::text));
    // Sends the slot's index and leaves it to the update to answer with the edits that free the
    // slot.
    remove->padding({0.0f, 6.0f, 0.0f, 6.0f}).style(&panels::style_button_subtle).on_press(ModMsg{ModMsg::RemoveSlot{i}});
    line->push(std::move(remove));

    auto card = runtime::container(std::move(line));
    // An empty hovered_slot is unequal to every index, so with no route hovered no card is lit.
    card->padding({0.0f, 4.0f, 0.0f, 0.0f}).clip().style(panels::route_card_style(state.hovered_slot == i));
    // Keyed by the slot: when a freed slot moves the later cards up, no card inherits another
    // slot's open drag, menu or hover.
    auto area = runtime::mouse_area(std::move(card));
    area->on_enter(ModMsg{ModMsg::HoverSlot{i}}).on_exit(ModMsg{ModMsg::UnhoverSlot{i}}).key(i + 1);
    return area;
}

std::unique_ptr<widgets::Knob> play_knob(std::unique_ptr<widgets::Knob> k, const char* label) {
    k->label = label;
    k->diameter = 36.0f;
    k->text_size = 11.0f;
    k->color = palette::accent;
    k->label_font = {FontFamily::geist, FontWeight::normal};
    return k;
}

}  // namespace

// Unipolar gives "+" and bipolar "±", and a flip swaps the two. It is the test knob_mod_range uses
// to let the source swing below zero, so the label and the knob's arc agree.
const char* route_polarity_label(std::uint8_t source, bool flipped) {
    return source_is_bipolar(source) != flipped ? "\xC2\xB1" : "+";
}

// The height depends on `rows` and not on the number of cards, so a short list leaves blank space
// below it. It allows one gap per row, one more than the column puts between its cards.
Element route_cards(std::size_t rows, const ModUiState& state, ModSlots slots, std::span<const std::size_t> indices) {
    auto col = runtime::column();
    col->width(Length::fill())
        .height(Length::fixed((theme::unit4() + k_card_height) * static_cast<float>(rows)))
        .spacing(theme::unit4())
        .align_items(Alignment::start);
    // An index past the last slot is skipped, which keeps slots[i] within the array.
    for (const std::size_t i : indices)
        if (i < k_mod_slot_count) col->push(route_card(state, slots[i], i));
    return col;
}

Element modulation_panel(const ModUiState& state, const ModulationPanelInputs& in) {
    // The source cards, the slot count and the choice of cards all use this one reading, so they
    // agree with each other.
    const ModSnapshot snap = mod_slot_snapshot(in.slots);

    auto sources = runtime::row();
    sources->spacing(3.0f).height(Length::fill()).width(Length::fill());
    // The number is the source's index, and it must match the name and the panel on the same line;
    // nothing else ties the three together.
    sources->push(source_card(*state.instrument, snap, "Env 1", 0, source_panels::env_source_panel(in.env_1, state.accent)));
    sources->push(source_card(*state.instrument, snap, "Env 2", 1, source_panels::env_source_panel(in.env_2, state.accent)));
    sources->push(source_card(*state.instrument, snap, "LFO 1", 2, source_panels::lfo_source_panel(in.lfo_1, state.accent)));
    sources->push(source_card(*state.instrument, snap, "LFO 2", 3, source_panels::lfo_source_panel(in.lfo_2, state.accent)));

    // Holds slot indices in slot order. With slots 0, 2 and 5 in use it is {0, 2, 5} and n is 3:
    // the cards close up, but each still acts on its own slot.
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < k_mod_slot_count; ++i)
        if (snap[i].used()) used.push_back(i);
    const std::size_t n = used.size();

    auto header = runtime::row();
    header->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    header->push(panels::panel_title("Routing"));
    header->push(runtime::space(Length::fill(), Length::shrink()));
    header->push(text(std::to_string(n) + " / " + std::to_string(k_mod_slot_count) + " slots", 11.0f,
                      n == k_mod_slot_count ? state.accent : palette::muted_text,
                      {FontFamily::geist_mono, FontWeight::normal}));
    auto add = runtime::button(text("+ Add", 11.0f, palette::text));
    add->padding({1.0f, 8.0f, 1.0f, 8.0f}).style(&panels::style_button_subtle);
    // With all slots used the button gets no message to publish, as there is no slot left for a
    // new route.
    add->on_press_maybe(n < k_mod_slot_count ? std::optional(ModMsg{ModMsg::Add{}}) : std::nullopt);
    header->push(std::move(add));

    Element cards;
    if (n > 0) {
        // The first four used slots go left and the rest right: 6 routes split into 4 and 2. With
        // 3 routes the right column is empty but keeps its fixed height.
        const std::size_t split = std::min<std::size_t>(n, 4);
        auto r = runtime::row();
        r->spacing(theme::unit12()).width(Length::fill());
        // The spans below point into the local `used`. That works because route_cards walks them
        // before it returns and no card keeps one.
        r->push(route_cards(4, state, in.slots, std::span(used).first(split)));
        r->push(panels::chip_divider());
        r->push(route_cards(4, state, in.slots, std::span(used).subspan(split)));
        cards = std::move(r);
    } else {
        auto hint = runtime::container(
            panels::hint_text("Nothing routed. Drag a source onto a control, click one to arm it, or Add."));
        // The same height as route_cards gives for 4 rows, so the page does not shift when the
        // first route appears. The two have to change together.
        hint->height(Length::fixed((theme::unit4() + k_card_height) * 4.0f));
        cards = std::move(hint);
    }
    auto cards_area = runtime::container(std::move(cards));
    cards_area->width(Length::fill());

    auto knobs = runtime::row();
    knobs->spacing(theme::unit8());  // the labels "Vel sens" and "Vel curve" are wider than a knob
    {
        // The three play knobs bypass modulated_knob, so they carry no modulation range, route
        // ring or popover; their gestures are merely wrapped as ModMsg.
        auto bend = std::make_unique<widgets::Knob>(in.bend_range);
        knobs->push(gestures_as_mod(play_knob(std::move(bend), "Bend")));
        auto sens = std::make_unique<widgets::Knob>(in.velocity.sensitivity);
        knobs->push(gestures_as_mod(play_knob(std::move(sens), "Vel sens")));
        auto curve = std::make_unique<widgets::Knob>(in.velocity.curve);
        curve->bipolar = true;
        knobs->push(gestures_as_mod(play_knob(std::move(curve), "Vel curve")));
    }
    auto play_col = runtime::column();
    play_col->spacing(theme::unit8());
    play_col->push(panels::caption_label("Play")).push(std::move(knobs));
    auto play = runtime::container(std::move(play_col));
    // A fixed width here leaves the remaining width of the row to the route columns, whose
    // container fills.
    play->width(Length::fixed(180.0f));

    auto body_row = runtime::row();
    body_row->spacing(theme::unit12()).align_items(Alignment::start).width(Length::fill());
    body_row->push(std::move(cards_area)).push(std::move(play));
    auto body = runtime::container(std::move(body_row));
    body->width(Length::fill()).height(Length::fill()).padding(Padding::all(theme::unit8()));

    Element routing = runtime::retained(panels::card_frame(std::move(header), std::move(body), true));

    auto page = runtime::column();
    page->spacing(3.0f).width(Length::fill()).height(Length::fill());
    page->push(std::move(sources)).push(std::move(routing));
    return page;
}

}  // namespace wendral::modulation
