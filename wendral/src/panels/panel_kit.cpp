/*
 * Builds the stock pieces of the panels: titles, captions, hairlines, cards and a row of toggle
 * buttons. Each function returns a new element tree and keeps no state. The pieces nest:
 * panel_card pads its content through wrap and, given a title or header, passes it to card_frame,
 * which stacks styled_row above the body. Whether content fills its parent is read from its size
 * hint, which has to happen before the content is moved into its new owner.
 */
#include "wendral/src/panels/panel_kit.h"

#include <utility>

#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/preset_browser/unicode_text.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"

namespace wendral::panels {

namespace palette = theme::palette;

using runtime::Alignment;
using runtime::FontFamily;
using runtime::FontWeight;
using runtime::Length;
using runtime::Padding;

namespace {

std::unique_ptr<runtime::Text> mono_caps(std::string_view text, Color colour) {
    auto t = runtime::text(karvel::preset_browser::to_upper(text));
    t->font({FontFamily::geist_mono, FontWeight::medium}).size(10.5f).color(colour);
    return t;
}

}  // namespace

// Carries the child's fill wishes over to the container, each axis on its own, so that wrapping a
// filling child does not hide that from the parent. The hint is taken first because child is empty
// after the move.
std::unique_ptr<runtime::Container> wrap(Element child) {
    const runtime::SizeHint hint = child->size();
    auto c = runtime::container(std::move(child));
    if (hint.width.fills()) c->width(Length::fill());
    if (hint.height.fills()) c->height(Length::fill());
    return c;
}

Element panel_title(std::string_view title) { return mono_caps(title, palette::text); }

Element caption_label(std::string_view text) {
    auto r = runtime::row();
    r->spacing(theme::unit8()).align_items(Alignment::center).width(Length::fill());
    // The rule fills the width the caption leaves free.
    r->push(mono_caps(text, palette::muted_text)).push(hrule(palette::hairline));
    return r;
}

Element hint_text(std::string_view text) {
    auto t = runtime::text(std::string(text));
    t->size(11.0f).color(palette::muted_text);
    return t;
}

Element crumb_separator() {
    auto t = runtime::text("\xE2\x80\xBA");  // U+203A
    t->size(12.0f).color(palette::inactive);
    auto c = runtime::container(std::move(t));
    c->width(Length::fixed(theme::unit12())).height(Length::fill()).center();
    return c;
}

Element hrule(Color colour) {
    auto c = runtime::container(runtime::space(Length::fill(), Length::fixed(1.0f)));
    c->width(Length::fill()).height(Length::fixed(1.0f)).style(theme::solid_fill_style(colour));
    return c;
}

Element hdivider() {
    auto r = runtime::row();
    r->width(Length::fill()).push(hrule(palette::hairline));
    return r;
}

Element chip_divider() {
    auto c = runtime::container(runtime::space(Length::fixed(1.0f), Length::fill()));
    c->width(Length::fixed(1.0f)).height(Length::fill()).style(theme::solid_fill_style(palette::hairline));
    return c;
}

// The strip of 23 plus the 1-high edge line makes a header 24 high.
Element styled_row(Element content) {
    auto strip = runtime::container(std::move(content));
    strip->width(Length::fill())
        .height(Length::fixed(23.0f))
        .padding({0.0f, 10.0f, 0.0f, 10.0f})
        .align_y(Alignment::center)
        .style(row_container_style());
    auto col = runtime::column();
    col->width(Length::fill());
    col->push(std::move(strip)).push(hrule(palette::dark_edge));
    return col;
}

std::unique_ptr<runtime::Container> card_frame(Element header, Element body, bool fill_height) {
    auto col = runtime::column();
    col->width(Length::fill());
    // The column does not derive this from the body, so the caller passes it; wrap then reads it
    // off the column and lets the card fill as well.
    if (fill_height) col->height(Length::fill());
    col->push(styled_row(std::move(header))).push(std::move(body));
    auto card = wrap(std::move(col));
    card->style(theme::panel_card_style());
    return card;
}

// The title strip appears if there is a title or a non-null header; with neither, the content gets
// a bare card. Padding sits on the inner container and the card style on the outer one.
std::unique_ptr<runtime::Container> panel_card(std::optional<std::string_view> title, Element header, Element content) {
    auto inner = wrap(std::move(content));
    inner->padding(Padding::all(theme::unit8()));
    if (title || header) {
        auto strip = runtime::row();
        strip->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
        if (title) strip->push(panel_title(*title));
        // Pushed even without a title, so a lone header still stands at the right end.
        strip->push(runtime::space(Length::fill(), Length::shrink()));
        if (header) strip->push(std::move(header));
        // Read into a variable first: inside the call below, inner could be moved from before its
        // size was asked, since argument order is unspecified.
        const bool fill_height = inner->size().height.fills();
        return card_frame(std::move(strip), std::move(inner), fill_height);
    }
    auto card = wrap(std::move(inner));
    card->style(theme::panel_card_style());
    return card;
}

Element section_box(std::string_view title, Element content) {
    // Taken before content is moved into the column.
    const bool fills_height = content->size().height.fills();
    auto col = runtime::column();
    col->spacing(theme::unit8()).width(Length::fill());
    if (fills_height) col->height(Length::fill());
    col->push(caption_label(title)).push(std::move(content));
    return col;
}

// A selected index past the labels leaves every button off.
std::unique_ptr<runtime::Container> segmented_row(std::span<const std::string_view> labels, std::size_t selected,
                                                  const std::function<std::any(std::size_t)>& on_press) {
    auto r = runtime::row();
    r->spacing(2.0f).width(Length::fill());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool on = i == selected;
        auto label = runtime::text(std::string(labels[i]));
        label->font({FontFamily::geist, on ? FontWeight::medium : FontWeight::normal})
            .size(12.0f)
            .width(Length::fill())
            .align_x(Alignment::center);
        auto b = runtime::button(std::move(label));
        b->width(Length::fill()).height(Length::fixed(24.0f)).padding({5.0f, 8.0f, 5.0f, 8.0f}).style(button_toggle(on));
        // on_press runs here, once per button while the row is built, and its result becomes the
        // button's message. It must therefore be non-empty when there are labels, and should only
        // make a message, not act on the choice.
        b->on_press(on_press(i));
        r->push(std::move(b));
    }
    auto frame = runtime::container(std::move(r));
    // Padding of 2 around buttons 24 high gives a frame 28 high.
    frame->width(Length::fill()).padding(Padding::all(2.0f)).style(theme::segmented_frame_style());
    return frame;
}

}  // namespace wendral::panels
