/*
 * Builds the effects page as two cards side by side: the chain of draggable rows in slot order,
 * and the panel of the selected effect. fx_chain_view reads the order from the parameters and
 * calls fx_rack_row for each slot, which takes its look from rack_row_style and the drag state.
 * Nothing here changes state: widgets emit messages, which are mapped outward layer by layer. Row
 * messages leave through the rack wrapper, while the panel's gestures leave through the plain
 * gesture wrapper and so do not carry a rack message.
 */
#include "wendral/src/fx_rack/fx_rack_view.h"

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "editor_runtime/src/widgets/text.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::fx_rack {

namespace palette = theme::palette;

using karvel::effects::EffectKind;
using karvel::params::fx::FxParams;
using runtime::Alignment;
using runtime::Color;
using runtime::Element;
using runtime::Length;

namespace {

// Returned as a Text rather than an Element so that callers can still set width, font or alignment
// before pushing it.
std::unique_ptr<runtime::Text> label(std::string content, float size, Color colour) {
    auto t = runtime::text(std::move(content));
    t->size(size).color(colour);
    return t;
}

// The drag handle: two columns of three dots, as tall as a line of 12-pixel text. (The
// embedded faces have no braille pattern to draw it as a character.)
class GripDots final : public runtime::Widget {
public:
    static constexpr float k_width = 8.0f;
    static constexpr float k_height = 12.0f * 1.3f;

    runtime::SizeHint size() const override { return {Length::fixed(k_width), Length::fixed(k_height)}; }
    runtime::LayoutNode layout(runtime::Tree&, const runtime::Limits& limits) override {
        const runtime::Size s = limits.resolve(size()).clamp({k_width, k_height});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const runtime::Tree&, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext&) const override {
        const runtime::Rect& b = layout.bounds;
        // Dots are placed from the centre, so they stay centred if the bounds differ from the
        // asked size. With bounds of 8 x 15.6 at the origin, the columns fall at x 2 and 6 and the
        // rows at y 4.3, 7.8 and 11.3.
        const float cx = b.x + b.width * 0.5f, cy = b.y + b.height * 0.5f;
        for (int col = 0; col < 2; ++col)
            for (int row = 0; row < 3; ++row)
                draw::fill_dot(g, cx + (col == 0 ? -2.0f : 2.0f), cy + 3.5f * static_cast<float>(row - 1), 1.1f,
                               palette::hint_text);
    }
};

// The toggle and the knob emit parameter gestures, but a row's messages must share one type.
// Wrapped as Param they can sit beside Press and the hover messages, and FxRackState::update hands
// the gesture back unchanged as PassGesture.
Element as_rack_messages(Element e) {
    return runtime::map<gestures::ParamGesture>(std::move(e),
                                                [](gestures::ParamGesture g) { return FxRackMsg{FxRackMsg::Param{g}}; });
}

}  // namespace

// Selection picks the face and the drop target adds a border, independently of each other, so a
// row can show either without losing the other.
runtime::ContainerStyle rack_row_style(Color accent, bool selected, bool drop_target) {
    runtime::ContainerStyle s;
    s.radius = 6.0f;
    if (selected) {
        s.background = theme::raised_face();
        s.shadow = theme::raised_shadow();
    } else {
        s.background = runtime::Background::solid(Color{0.0f, 0.0f, 0.0f, 0.18f});
    }
    if (drop_target) {
        s.border_width = 1.0f;
        s.border_color = accent;
    }
    s.snap = true;
    return s;
}

Element fx_rack_row(const FxRackState& state, std::size_t position, EffectKind kind, const FxParams& params) {
    // Read once for the whole row: it dims the name and value and disables the knob, while the
    // toggle is given the parameter itself.
    const bool on = params.on_switch(kind).value();
    const auto k = static_cast<std::uint8_t>(karvel::effects::index_of(kind));

    auto toggle = std::make_unique<widgets::ParamToggle>(params.on_switch(kind), "On");
    toggle->accent = state.accent;

    auto knob = std::make_unique<widgets::Knob>(params.mix(kind));
    knob->diameter = 24.0f;
    knob->text_size = 11.0f;
    knob->color = state.accent;
    knob->disabled = !on;
    const bool selected = k == state.selected_kind;
    // The selected row's raised face is the track's own colour: a darker groove shows there.
    if (selected) knob->track = palette::well;

    auto name = label(std::string(karvel::effects::effect_kind_name(kind)), 12.0f, on ? palette::text : palette::hint_text);
    // Takes up the slack in the row, which pushes the knob and value to the right edge and lines
    // them up from row to row.
    name->width(Length::fill());

    auto value = label(params.mix(kind).display_text(), 11.0f, on ? palette::dim_text : palette::hint_text);
    // A fixed width with end alignment keeps the knob beside it from shifting when the text
    // changes length.
    value->font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal})
        .width(Length::fixed(36.0f))
        .align_x(Alignment::end);

    auto r = runtime::row();
    r->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
    r->push(std::make_unique<GripDots>());
    r->push(as_rack_messages(std::move(toggle)));
    r->push(std::move(name));
    r->push(as_rack_messages(std::move(knob)));
    r->push(std::move(value));

    auto box = runtime::container(std::move(r));
    box->width(Length::fill())
        .height(Length::fixed(k_rack_row_height))
        .padding({0.0f, 8.0f, 0.0f, 8.0f})
        .align_y(Alignment::center)
        .style(rack_row_style(state.accent, selected, state.is_drop_target(position, k)));

    // Keyed by the effect: after a reorder each row finds its own state again.
    auto area = runtime::mouse_area(std::move(box));
    // Press carries the effect and the hover messages carry the slot, because a drop needs to know
    // what moves and where to. Effect 5 standing in slot 2 sends Press 5, HoverRow 2 and
    // UnhoverRow 2, and has key 6. Swapping the two would still compile but would move the wrong
    // effect once the order differs from the kinds' own.
    area->on_press(FxRackMsg{FxRackMsg::Press{k}})
        .on_enter(FxRackMsg{FxRackMsg::HoverRow{position}})
        .on_exit(FxRackMsg{FxRackMsg::UnhoverRow{position}})
        .interaction(runtime::Interaction::grab)
        .key(k + 1u);
    return area;
}

Element fx_chain_view(const FxRackState& state, const FxParams& params, const RackWrapper& rack_wrap,
                      const panels::EffectPanelContext& context, const panels::GestureWrapper& wrap) {
    // Taken from the slot parameters on each build, so a reorder from any source shows up without
    // being copied into the rack's state.
    const karvel::effects::FxOrder order = karvel::params::fx::fx_slot_values(params);

    auto rows = runtime::column();
    rows->spacing(3.0f).width(Length::fill()).height(Length::fill()).keyed();
    for (std::size_t i = 0; i < order.size(); ++i) rows->push(fx_rack_row(state, i, order[i], params));
    // This filling space absorbs the height left under the rows and holds the hint at the bottom
    // of the card.
    rows->push(runtime::space(Length::shrink(), Length::fill()));
    rows->push(label("Drag to reorder", 11.0f, palette::hint_text));

    auto mix_caption = label("Mix", 11.0f, palette::muted_text);
    mix_caption->width(Length::fixed(68.0f));
    // The rows speak FxRackMsg, which the rack wrapper turns into the caller's message type; the
    // mapping covers the whole column, so each row goes through it.
    auto chain = panels::panel_card("Chain", std::move(mix_caption), runtime::map<FxRackMsg>(std::move(rows), rack_wrap));
    chain->width(Length::fixed(k_chain_card_width)).height(Length::fill());

    // An index that names no effect falls back to Distortion, so the card has a panel to show.
    const auto selected = karvel::effects::effect_kind_from_index(state.selected_kind).value_or(EffectKind::Distortion);
    // Bound to the same parameter as the toggle in the selected row, so the two are views of one
    // switch.
    auto on = std::make_unique<widgets::ParamToggle>(params.on_switch(selected), "On");
    on->accent = state.accent;
    on->compact = true;
    // Fetched whichever effect is selected, since effect_panel takes the same arguments for each
    // kind.
    const panels::RotorPhases rotor = std::pair{params.rotary_feed.horn_phase(), params.rotary_feed.drum_phase()};
    auto panel = panels::effect_panel(selected, params, state.accent, context, wrap, rotor);
    auto card = panels::panel_card(karvel::effects::effect_kind_name(selected),
                                   runtime::map<gestures::ParamGesture>(std::move(on), wrap), std::move(panel));
    // The chain card has a fixed width, so this one takes whatever the window leaves beside it.
    card->width(Length::fill()).height(Length::fill());

    auto page = runtime::row();
    page->spacing(3.0f).align_items(Alignment::start).width(Length::fill()).height(Length::fill());
    page->push(runtime::retained(std::move(chain))).push(runtime::retained(std::move(card)));
    return page;
}

}  // namespace wendral::fx_rack
