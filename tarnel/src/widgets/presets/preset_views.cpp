/*
 * Builds the preset browser and the header bar's preset box as element trees from a
 * PresetBrowserState and the index of the current preset. Nothing here changes that state: the
 * controls publish PresetBrowserMsg values, and a later build shows their effect. Presets are
 * passed around by their bank index, not by their place in a filtered list, so the same number
 * serves for names, tags, the highlight and loading. The list and the header position both come
 * from filter_presets, while the type counts come from search_presets. The chip and style
 * functions at the end are shared by these views.
 */
#include "tarnel/src/widgets/presets/preset_views.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/layout/scroll_area.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/text.h"
#include "tarnel/src/presets/character_tags.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/factory_preset_catalog.h"
#include "tarnel/src/presets/preset_category.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/drawing/color_mix.h"

namespace tarnel::widgets::presets {

namespace palette = wendral::theme::palette;

namespace msg = karvel::preset_browser::msg;
namespace panels = wendral::panels;
namespace theme = wendral::theme;
using karvel::preset_browser::k_all_types;
using karvel::preset_browser::PresetBrowserMsg;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using runtime::Padding;

namespace {

constexpr Color k_box_edge = Color::hex(0x050506);

const char* const k_middle_dot = "\xC2\xB7";      // U+00B7
const char* const k_caret_down = "\xEE\x84\xB6";  // U+E136, the icon font's caret down

// The shading lies between stops 0 and 0.12, running from a darkened inset colour to the plain
// one; past that the fill is even. The search field and the boxes share it so that they look
// alike.
runtime::Background box_background() {
    return theme::gradient_from_stops(
        {{0.0f, wendral::widgets::lerp_color(palette::inset, Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.55f)},
         {0.12f, palette::inset}});
}

std::unique_ptr<runtime::Text> label(std::string text, float size, Color colour,
                                     runtime::FontSpec font = {FontFamily::geist, FontWeight::normal}) {
    auto t = runtime::text(std::move(text));
    t->font(font).size(size).color(colour);
    return t;
}

std::string category_name(std::size_t index) {
    return std::string(tarnel::presets::preset_category_name(tarnel::presets::preset_category(index)));
}

// The caller chooses the message, so the header's arrows and its browse button share one look and
// differ in what they publish.
std::unique_ptr<runtime::Button> ghost_button(Element content, Padding padding, PresetBrowserMsg message) {
    auto b = runtime::button(std::move(content));
    b->padding(padding).style(panels::style_button_ghost).on_press(std::move(message));
    return b;
}

// The counts come from search_presets, not from the list shown beside the card. If the search
// yields 12 presets, 5 of them in category 2, "All" reads 12 and that category's chip reads 5.
Element type_card(const PresetBrowserState& state) {
    const tarnel::presets::FactoryPresetCatalog catalog;
    auto clear_text = runtime::text("Clear");
    clear_text->font({FontFamily::geist, FontWeight::normal}).size(11.0f);  // the button style's colour, faint when disabled
    auto clear = runtime::button(std::move(clear_text));
    clear->padding({1.0f, 7.0f, 1.0f, 7.0f}).style(panels::faded_when_disabled(panels::tab_button(false)));
    // With no filter set there is nothing to clear, so the button gets no message and takes its
    // disabled look.
    clear->on_press_maybe(state.no_filter() ? std::nullopt : std::optional<PresetBrowserMsg>(msg::ClearFilters{}));

    const auto matching = karvel::preset_browser::search_presets(state, catalog);
    auto chips = runtime::column();
    chips->spacing(3.0f).width(Length::fill());
    chips->push(filter_chip(state.type_filter, "All", matching.size(), k_all_types));
    for (std::uint8_t c = 0; c < tarnel::presets::kPresetCategoryCount; ++c) {
        const auto of_c = [&](std::size_t i) { return catalog.category(i) == c; };
        // The test runs over all presets, not the matching ones. A category that is empty in the
        // whole bank gets no chip, but one that merely has no match keeps its chip with a count of
        // 0, so the column does not shift as the search text changes.
        if (std::none_of(state.all_presets.begin(), state.all_presets.end(), of_c)) continue;
        const auto count = static_cast<std::size_t>(std::count_if(matching.begin(), matching.end(), of_c));
        chips->push(filter_chip(state.type_filter, catalog.category_name(c), count, c));
    }
    auto scroll = runtime::scroll_area(std::move(chips));
    auto card = panels::panel_card("Type", std::move(clear), std::move(scroll));
    card->width(Length::fixed(176.0f)).height(Length::fill());
    return card;
}

// The bit is a position in the mask, not a mask itself. With a character mask of 10, which is bits
// 1 and 3, the chips for 1 and 3 are lit. Pressing sends the bit number and leaves the flipping to
// the message's receiver.
Element character_chip(const PresetBrowserState& state, unsigned bit) {
    const bool on = (state.character_mask & (1u << bit)) != 0;
    auto content = runtime::row();
    content->spacing(theme::unit6()).align_items(Alignment::center);
    auto name = runtime::text(std::string(tarnel::presets::character_tag_name(bit)));
    name->size(11.0f);  // the button style's text colour
    content->push(chip_dot(on ? palette::accent : palette::inactive)).push(std::move(name));
    auto b = runtime::button(std::move(content));
    b->padding({2.0f, 8.0f, 2.0f, 8.0f}).style(panels::tab_button(on));
    b->on_press(PresetBrowserMsg{msg::ToggleCharacter{static_cast<std::uint8_t>(bit)}});
    return b;
}

// The row is built from the preset's bank index alone; whether it is the current one affects
// colours and font weight, not the layout.
Element preset_row(std::size_t index, bool current) {
    // The bar is present in each row and merely transparent when the preset is not current, so the
    // names stay aligned when the highlight moves.
    auto bar = runtime::container(runtime::space(Length::fixed(3.0f), Length::fill()));
    bar->width(Length::fixed(3.0f))
        .height(Length::fill())
        .style(theme::solid_fill_style(current ? palette::accent : Color::transparent()));
    auto name = label(std::string(tarnel::presets::preset_name(index)), 12.0f, current ? palette::accent : palette::dim_text,
                      {FontFamily::geist, current ? FontWeight::medium : FontWeight::normal});
    // The fixed widths of the name and the category make columns across rows that are laid out
    // separately; the tags take what is left.
    name->width(Length::fixed(220.0f));
    auto category = label(category_name(index), 10.5f, current ? palette::dim_text : palette::hint_text,
                          {FontFamily::geist_mono, FontWeight::normal});
    category->width(Length::fixed(90.0f));
    std::string tags;
    for (auto t : tarnel::presets::character_tag_names(tarnel::presets::preset_character_tags(index))) {
        // The separator goes before a tag once the string holds something, so one tag has no dot
        // and two tags have one dot between them. A preset without tags gives an empty text that
        // still fills its column.
        if (!tags.empty()) tags += std::string(" ") + k_middle_dot + " ";
        tags += t;
    }
    auto tag_text = label(std::move(tags), 11.0f, current ? palette::dim_text : palette::muted_text);
    tag_text->width(Length::fill());

    auto content = runtime::row();
    content->spacing(theme::unit10()).align_items(Alignment::center).width(Length::fill()).height(Length::fill());
    content->push(std::move(bar)).push(std::move(name)).push(std::move(category)).push(std::move(tag_text));
    auto b = runtime::button(std::move(content));
    b->width(Length::fill())
        .height(Length::fixed(26.0f))
        .padding({0.0f, theme::unit10(), 0.0f, 0.0f})
        .style(panels::button_gradient(current))
        .on_press(PresetBrowserMsg{msg::Load{index}});
    return b;
}

// Stacks the search field, the character chips, the result box and the key hints. The box takes
// either the list or a notice, so the parts around it are the same in both cases.
Element presets_card(const PresetBrowserState& state, std::size_t current) {
    const tarnel::presets::FactoryPresetCatalog catalog;
    const auto shown = karvel::preset_browser::filter_presets(state, catalog);
    // The first number follows the filters and the second is the whole catalog, so with 7 matches
    // among 40 presets it reads "7 of 40".
    auto counter = label(std::to_string(shown.size()) + " of " + std::to_string(catalog.count()), 11.0f, palette::muted_text,
                         {FontFamily::geist_mono, FontWeight::normal});

    auto content = runtime::column();
    content->spacing(theme::unit8()).width(Length::fill()).height(Length::fill());

    auto search = runtime::text_input("Search name, type or character\xE2\x80\xA6", state.search);
    // The id is the browser's shared constant, so code that addresses the field by that constant
    // finds this one. It must stay in step with it.
    search->id(std::string(karvel::preset_browser::k_search_field_id))
        .size(12.0f)
        .padding({8.0f, 10.0f, 8.0f, 10.0f})
        .style(preset_search_style);
    search->on_input([](std::string text) { return PresetBrowserMsg{msg::Search{std::move(text)}}; });
    search->on_submit(PresetBrowserMsg{msg::Submit{}});
    content->push(std::move(search));

    // The union is taken over all presets, so the chips do not come and go as filters narrow the
    // list. If no preset carries a tag, the whole row is left out.
    const auto all_tags = tarnel::presets::tag_union(state.all_presets);
    if (all_tags != 0) {
        auto row = runtime::row();
        row->spacing(theme::unit4()).align_items(Alignment::center);
        row->push(label("Character", 11.0f, palette::muted_text));
        // Bits 0 to 6 are tried and those in use get a chip: a union of 5 gives chips for bits 0
        // and 2. A tag on a higher bit would need this limit raised.
        for (unsigned bit = 0; bit < 7; ++bit)
            if ((all_tags & (1u << bit)) != 0) row->push(character_chip(state, bit));
        content->push(std::move(row));
    }

    Element box_content;
    // An empty result gets a text naming the way out, in place of a blank box.
    if (shown.empty()) {
        auto notice =
            runtime::container(label("No presets match. Clear the filters to see them all.", 12.0f, palette::muted_text));
        notice->padding(Padding::all(theme::unit12()));
        box_content = std::move(notice);
    } else {
        auto rows = runtime::column();
        rows->width(Length::fill());
        // The values in the list are bank indexes, so they can be compared with the current preset
        // directly. If the filters hide the current preset, no row is highlighted.
        for (std::size_t i : shown) rows->push(preset_row(i, i == current));
        box_content = runtime::scroll_area(std::move(rows));
    }
    auto box = panels::wrap(std::move(box_content));
    box->padding({theme::unit4(), 0.0f, theme::unit4(), 0.0f}).style(preset_box_style());
    content->push(std::move(box));

    // These chips are plain labels and publish nothing; the key handling has to agree with their
    // wording.
    auto hints = runtime::row();
    hints->spacing(theme::unit12()).align_items(Alignment::center);
    const std::string_view arrows[] = {"\xE2\x86\x91", "\xE2\x86\x93"};
    const std::string_view enter[] = {"Enter"};
    const std::string_view escape[] = {"Esc"};
    hints->push(key_hint_chip(arrows, "audition")).push(key_hint_chip(enter, "keep")).push(key_hint_chip(escape, "go back"));
    content->push(std::move(hints));

    auto card = panels::panel_card("Presets", std::move(counter), std::move(content));
    card->width(Length::fill()).height(Length::fill());
    return card;
}

}  // namespace

// Gives a position counted from 1 within the filtered list when the current preset is in it, else
// within the whole bank. With 4, 9 and 12 shown and 9 current, the result is 2 of 3. If the
// filters hide preset 9 and the full list runs in bank order, it is 10 of the bank's total.
PresetPosition preset_position(const PresetBrowserState& state, std::size_t current) {
    const auto shown = karvel::preset_browser::filter_presets(state, tarnel::presets::FactoryPresetCatalog{});
    const auto in = [&](const std::vector<std::size_t>& list) -> std::optional<std::size_t> {
        const auto it = std::find(list.begin(), list.end(), current);
        if (it == list.end()) return std::nullopt;
        return static_cast<std::size_t>(it - list.begin()) + 1;
    };
    if (auto p = in(shown)) return {*p, shown.size()};
    // A preset found in neither list gets position 0, which cannot be mistaken for a real place
    // because those start at 1.
    return {in(state.all_presets).value_or(0), tarnel::presets::factory_preset_count()};
}

// Lays out a back arrow, a browse button with the preset's name and position, and a forward arrow.
// The asterisk after the name marks an edited sound.
std::unique_ptr<runtime::Container> preset_header_bar(const PresetBrowserState& state, std::size_t current, bool edited) {
    const std::size_t count = tarnel::presets::factory_preset_count();
    // Keeps the index used for the name and category inside the bank: with 40 presets, 45 becomes
    // 39. The test for an empty bank prevents 0 - 1 from wrapping to a huge unsigned value.
    const std::size_t shown = std::min(current, count > 0 ? count - 1 : 0);
    auto arrow = [](const char* glyph, bool forward) {
        auto t = runtime::text(glyph);
        t->size(16.0f).width(Length::fill()).align_x(Alignment::center);
        // The arrows send a direction, not a target index, so the choice of the next preset is
        // left to the message's receiver.
        auto b = ghost_button(std::move(t), {2.0f, 0.0f, 2.0f, 0.0f}, PresetBrowserMsg{msg::Step{forward}});
        b->width(Length::fixed(28.0f));
        return b;
    };

    auto content = runtime::row();
    content->spacing(theme::unit4()).align_items(Alignment::center);
    content->push(label(std::string(tarnel::presets::preset_name(shown)), 12.0f, palette::text));
    if (edited) content->push(label("*", 12.0f, palette::accent));
    const PresetPosition pos = preset_position(state, current);
    content->push(label(
        category_name(shown) + " " + k_middle_dot + " " + std::to_string(pos.position) + "/" + std::to_string(pos.total),
        11.0f, palette::muted_text));
    // The caret is a private-use code point, so it has to be drawn in the icon font; a text font
    // would not have this glyph.
    content->push(label(k_caret_down, 11.0f, palette::muted_text, {FontFamily::phosphor, FontWeight::normal}));
    auto browse = ghost_button(std::move(content), {4.0f, 6.0f, 4.0f, 6.0f},
                               PresetBrowserMsg{msg::Toggle{edited ? std::nullopt : std::optional<std::size_t>(current)}});

    auto row = runtime::row();
    row->spacing(2.0f).align_items(Alignment::center);
    row->push(arrow("\xE2\x80\xB9", false)).push(std::move(browse)).push(arrow("\xE2\x80\xBA", true));
    auto box = runtime::container(std::move(row));
    box->height(Length::fixed(32.0f)).padding({2.0f, 4.0f, 2.0f, 4.0f}).align_y(Alignment::center).style(preset_box_style());
    return box;
}

// The type card has a fixed width and the presets card fills the rest, so a resize goes to the
// list.
Element preset_browser_view(const PresetBrowserState& state, std::size_t current) {
    auto row = runtime::row();
    row->spacing(3.0f).width(Length::fill()).height(Length::fill());
    row->push(type_card(state)).push(presets_card(state, current));
    return row;
}

// The name dims at a count of 0, and the chip is lit when its type equals the filter. "All" goes
// through the same comparison with its own special value, which therefore must not equal a
// category's index.
Element filter_chip(std::uint8_t type_filter, std::string_view name, std::size_t count, std::uint8_t type) {
    const bool selected = type_filter == type;
    auto text = label(std::string(name), 12.0f, count > 0 ? palette::text : palette::hint_text,
                      {FontFamily::geist, selected ? FontWeight::medium : FontWeight::normal});
    text->width(Length::fill());
    auto content = runtime::row();
    content->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
    content->push(chip_dot(selected ? palette::accent : palette::inactive))
        .push(std::move(text))
        .push(label(std::to_string(count), 11.0f, palette::muted_text, {FontFamily::geist_mono, FontWeight::normal}));
    auto b = runtime::button(std::move(content));
    b->width(Length::fill()).padding({5.0f, 8.0f, 5.0f, 8.0f}).style(panels::button_selectable(selected));
    // A type without matches cannot be chosen, as that would lead to an empty list. The selected
    // chip is exempt and stays enabled even when a search brings its count to 0.
    b->on_press_maybe(count == 0 && !selected ? std::nullopt : std::optional<PresetBrowserMsg>(msg::SetType{type}));
    return b;
}

// The size of 5 belongs with the radius of 2.5 in chip_dot_style, which makes the square a circle;
// change them together.
Element chip_dot(Color colour) {
    auto c = runtime::container(runtime::space(Length::fixed(5.0f), Length::fixed(5.0f)));
    c->width(Length::fixed(5.0f)).height(Length::fixed(5.0f)).style(chip_dot_style(colour));
    return c;
}

// Draws one cap for each key and then a single description, so two arrow keys can share one hint.
// The texts are copied into strings, so the caller's array need not outlive the call.
Element key_hint_chip(std::span<const std::string_view> keys, std::string_view description) {
    auto row = runtime::row();
    row->spacing(theme::unit4()).align_items(Alignment::center);
    for (std::string_view k : keys) {
        auto cap = runtime::container(
            label(std::string(k), 10.5f, palette::dim_text, {FontFamily::geist_mono, FontWeight::normal}));
        cap->padding({1.0f, 5.0f, 1.0f, 5.0f}).style(key_cap_style());
        row->push(std::move(cap));
    }
    row->push(label(std::string(description), 11.0f, palette::muted_text));
    return row;
}

// Used by both the result box and the header's preset box. Its fill, border width and radius match
// those of preset_search_style, so a change here is wanted there as well.
runtime::ContainerStyle preset_box_style() {
    runtime::ContainerStyle s;
    s.text_color = palette::text;
    s.background = box_background();
    s.border_color = k_box_edge;
    s.border_width = 1.0f;
    s.radius = 4.0f;
    return s;
}

runtime::TextInputStyle preset_search_style(runtime::TextInputStatus status) {
    runtime::TextInputStyle s;
    s.background = box_background();
    s.border_width = 1.0f;
    s.radius = 4.0f;
    // Focus changes the border colour alone; the width stays at 1, so the field does not shift
    // when it is clicked. Any other status looks the same as the idle one.
    s.border_color = status.kind == runtime::TextInputStatus::Kind::focused ? palette::accent.with_alpha(0.5f) : k_box_edge;
    s.icon = palette::muted_text;
    s.placeholder = palette::muted_text;
    s.value = palette::text;
    s.selection = palette::accent.with_alpha(0.35f);
    return s;
}

// The cap sets no text colour, because key_hint_chip already colours the label inside it.
runtime::ContainerStyle key_cap_style() {
    runtime::ContainerStyle s;
    s.background = theme::raised_face();
    s.radius = 3.0f;
    s.shadow = theme::raised_shadow();
    return s;
}

runtime::ContainerStyle chip_dot_style(Color colour) {
    runtime::ContainerStyle s;
    s.background = runtime::Background::solid(colour);
    s.radius = 2.5f;
    return s;
}

}  // namespace tarnel::widgets::presets
