/*
 * Assembles the body of one effect's card: a display beside an XY pad column, above a row of
 * controls. effect_panel bundles its arguments into a PanelInputs, gets the display and controls
 * from effect_body and lays them out, while the other builders take that same PanelInputs.
 * Gestures run the other way: a control emits a ParamGesture and wrapped() turns it into the
 * caller's message where the builder finishes the element. PanelInputs holds references, so
 * callbacks kept by a widget capture pointers to parameters instead, and those parameters must
 * outlive the elements.
 */
#include "wendral/src/panels/effect_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/layout/square_fit.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/tempo/sync_rate.h"
#include "karvel/src/util/numeric.h"
#include "wendral/src/panels/effect_controls.h"
#include "wendral/src/source_panels/source_panels.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/theme/styles.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace wendral::panels {

namespace palette = theme::palette;

using gestures::ParamGesture;
using karvel::params::fx::FxKnob;
using runtime::Alignment;
using runtime::Length;

namespace {

// Highest sync value that counts as a division; division_of reads anything above it as
// free-running.
constexpr std::int32_t k_last_division = 12;

// Without a wrapper the element goes out unchanged and publishes bare ParamGestures. Apply this
// once per element: after mapping, the messages are whatever the wrapper returned and need no
// longer be ParamGestures.
Element wrapped(Element e, const GestureWrapper& wrap) {
    if (!wrap) return e;
    return runtime::map<ParamGesture>(std::move(e), wrap);
}

runtime::FontSpec geist() { return {runtime::FontFamily::geist, runtime::FontWeight::normal}; }
runtime::FontSpec mono() { return {runtime::FontFamily::geist_mono, runtime::FontWeight::normal}; }

std::unique_ptr<runtime::Text> panel_text(std::string content, Color colour, runtime::FontSpec font) {
    auto t = runtime::text(std::move(content));
    t->size(k_panel_text_size).color(colour).font(font);
    return t;
}

// A template so that float and enum parameters get the same look from one place; the two
// standard_knob overloads are its callers.
template <typename P>
// NOLINTNEXTLINE(performance-unnecessary-value-param): label is moved into the knob
std::unique_ptr<widgets::Knob> knob_record(const P& param, std::string label, bool bipolar) {
    auto k = std::make_unique<widgets::Knob>(param);
    k->label_font = geist();
    k->color = palette::accent;
    k->label = std::move(label);
    k->diameter = k_panel_knob_diameter;
    k->text_size = k_panel_text_size;
    k->bipolar = bipolar;
    return k;
}

// The controls of the row stand at equal distances with half a distance at both ends.
Element controls_row(std::vector<Element> controls) {
    // The free width is shared by portions: three controls give spacers of 1, 2, 2 and 1, so of
    // six parts each inner gap takes two and each end one. The row's own spacing has to stay zero
    // or the ends would no longer be half a gap.
    auto r = runtime::row();
    r->spacing(0.0f).width(Length::fill()).align_items(Alignment::start);
    r->push(runtime::space(Length::portion(1), Length::shrink()));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (i > 0) r->push(runtime::space(Length::portion(2), Length::shrink()));
        r->push(std::move(controls[i]));
    }
    r->push(runtime::space(Length::portion(1), Length::shrink()));
    return r;
}

// Folds every value outside 1 to 12, negative ones included, into 0 for "free", so callers test
// one value and can narrow the result to 8 bits without loss.
std::int32_t division_of(const EnumParameter& sync) {
    const std::int32_t v = sync.value();
    return v >= 1 && v <= k_last_division ? v : 0;
}

}  // namespace

std::unique_ptr<widgets::Knob> standard_knob(const FloatParameter& param, std::string label, bool bipolar) {
    return knob_record(param, std::move(label), bipolar);
}

std::unique_ptr<widgets::Knob> standard_knob(const EnumParameter& param, std::string label) {
    return knob_record(param, std::move(label), false);
}

Element plain_knob(const PanelInputs& in, const FloatParameter& param, std::string label, bool bipolar) {
    return wrapped(standard_knob(param, std::move(label), bipolar), in.wrap);
}

Element modulated_knob(const PanelInputs& in, std::size_t index, const FloatParameter& param, std::string label,
                       bool bipolar) {
    auto k = standard_knob(param, std::move(label), bipolar);
    // Without a factory the index goes unused and the knob edits the parameter directly.
    if (!in.context.knob) return wrapped(std::move(k), in.wrap);
    // The factory maps its modulation messages itself; the knob's own gestures pass here.
    return wrapped(in.context.knob(index, std::move(k)), in.wrap);
}

// The reference is resolved to its concrete parameter type before the selector is built. A float
// parameter yields no selector but an empty space of the same width and height, so the controls
// row keeps its layout.
Element standard_selector(const PanelInputs& in, karvel::params::ParamRef param, std::vector<widgets::SegmentItem> items,
                          float width) {
    std::unique_ptr<widgets::Segmented> s;
    param.visit([&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, FloatParameter>) {
            s = nullptr;  // a selector needs steps
        } else {
            s = std::make_unique<widgets::Segmented>(p, std::move(items));
        }
    });
    if (!s) return runtime::space(Length::fixed(width), Length::fixed(48.0f));
    s->font = geist();
    s->width = Length::fixed(width);
    s->accent = palette::accent;
    s->text_size = k_panel_text_size;
    auto box = runtime::container(std::move(s));
    box->padding({10.0f, 0.0f, 10.0f, 0.0f});
    return wrapped(std::move(box), in.wrap);
}

// division_of picks which single knob is built, so a sync value past the last division shows the
// rate knob, just as synced_rate_preview reports no rate for it. The label is moved in only one
// branch of the conditional.
Element tempo_sync_knob(const PanelInputs& in, const FloatParameter& rate, const EnumParameter& sync, std::string label,
                        std::size_t index) {
    // The division knob and the rate knob are keyed by their parameters: whichever leaves the
    // view mid-drag (the division turned down to "Hz", sync switched by the host) ends its
    // own gesture.
    Element knob = division_of(sync) != 0 ? wrapped(standard_knob(sync, std::move(label)), in.wrap)
                                          : modulated_knob(in, index, rate, std::move(label));
    auto side = runtime::column();
    side->spacing(0.0f);
    // Drops the switch to the knob's middle: 44 * 0.5 - 11 = 11, so its top edge starts 11 above
    // the knob's centre line.
    side->push(runtime::space(Length::shrink(), Length::fixed(k_panel_knob_diameter * 0.5f - 11.0f)));
    side->push(wrapped(source_panels::sync_toggle(sync), in.wrap));
    auto r = runtime::row();
    r->spacing(2.0f).align_items(Alignment::start);
    r->push(std::move(knob)).push(std::move(side));
    return r;
}

float lfo_icon_plot(std::uint8_t shape, float x) {
    if (shape == 1) {
        // Subtracting the floor makes the curve periodic for negative x too. The three pieces meet
        // at the corners: f = 0.1 gives 0.4, 0.25 gives 1, 0.5 gives 0, 0.75 gives -1 and 0.9
        // gives -0.4.
        const float f = x - std::floor(x);
        if (f < 0.25f) return 4.0f * f;
        if (f < 0.75f) return 2.0f - 4.0f * f;
        return 4.0f * f - 4.0f;
    }
    return std::sin(2.0f * std::numbers::pi_v<float> * x);
}

// Covers the half-open range from first up to but excluding end, so 0 and 2 give the icons of
// shapes 0 and 1. Each icon captures its shape by value because it is drawn after the loop
// variable is gone.
std::vector<widgets::SegmentItem> shape_icon_options(std::uint8_t first, std::uint8_t end) {
    std::vector<widgets::SegmentItem> items;
    for (unsigned s = first; s < end; ++s)
        items.push_back(widgets::SegmentItem::icon([s](float x) { return lfo_icon_plot(static_cast<std::uint8_t>(s), x); }));
    return items;
}

Element shape_selector(const PanelInputs& in, const EnumParameter& shape) {
    return standard_selector(in, shape, shape_icon_options(0, 2), 84.0f);
}

Element model_pick_list(const PanelInputs& in, const EnumParameter& type, std::int32_t models) {
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs low <= high. Asking
    // for 5 models of a 3-variant parameter lists 3, and the list always has at least one entry.
    models = std::clamp<std::int32_t>(models, 1, std::max(type.variant_count(), 1));
    std::vector<std::int32_t> options;
    options.reserve(static_cast<std::size_t>(models));
    for (std::int32_t i = 0; i < models; ++i) options.push_back(i);
    const std::int32_t v = type.value();
    // Only the shown choice falls back to the first model; the parameter itself keeps its value
    // until the user picks.
    const std::int32_t selected = v >= 0 && v < models ? v : 0;
    const EnumParameter* param = &type;
    auto list = runtime::pick_list<std::int32_t>(
        std::move(options), selected, [param](std::int32_t i) { return std::string(param->variant_name(i)); },
        [param](std::int32_t i) { return ParamGesture::one_shot(*param, param->to_normalized(i)); });
    theme::compact_pick_list(*list, in.accent).width(Length::fixed(k_model_pick_width));
    auto col = runtime::column();
    col->spacing(theme::unit4()).align_items(Alignment::center);
    col->push(std::move(list)).push(panel_text("Model", palette::muted_text, geist()));
    return wrapped(std::move(col), in.wrap);
}

// Takes the live normalized value if there is a finite one, maps it to plain units and snaps it to
// the parameter's step; otherwise starts from the parameter's own value. Passing no index skips
// the live lookup.
float display_value(const PanelInputs& in, const FloatParameter& param, std::optional<std::size_t> index) {
    const float lo = param.to_plain(0.0f), hi = param.to_plain(1.0f);
    float v = param.value();
    if (index && in.context.live_value)
        if (const std::optional<float> n = in.context.live_value(*index); n && std::isfinite(*n)) {
            v = param.to_plain(std::clamp(*n, 0.0f, 1.0f));
            // Modulation moves continuously, so a stepped parameter is rounded to its grid: with
            // step 0.5, 1.3 becomes 1.5. Rounding can overshoot the range, as 1.0 with step 0.35
            // becomes 1.05, which the clamp below brings back.
            if (const auto step = param.step_size(); step && *step > 0.0f) v = std::round(v / *step) * *step;
        }
    // Ordered with min and max because a parameter's plain value may fall as its normalized value
    // rises.
    return karvel::num::clamp_or(v, std::min(lo, hi), std::max(lo, hi), param.default_value());
}

std::optional<float> synced_rate_preview(const EnumParameter& sync) {
    const std::int32_t c = division_of(sync);
    if (c == 0) return std::nullopt;
    return karvel::tempo::sync_rate_hz(static_cast<std::uint8_t>(c), k_preview_bpm);
}

// The stored index is the place in the full list, not in the options: four knobs with other = 1
// give 0, 2 and 3. An other past the end leaves nothing out. Options hold only a view of the
// label, so its text must outlive the picker.
std::vector<AxisOption> xy_axis_options(std::span<const FxKnob> list, std::size_t other) {
    std::vector<AxisOption> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i != other) out.push_back({list[i].label, i});
    return out;
}

ParamGesture axis_pick_message(const IntParameter& pad, const AxisOption& option) {
    // The cap of 1,048,576 keeps the narrowing from size_t to 32 bits in range.
    const auto index = static_cast<std::int32_t>(std::min<std::size_t>(option.index, 1u << 20));
    return ParamGesture::one_shot(pad, pad.to_normalized(index));
}

Element xy_axis_picker(const PanelInputs& in, std::span<const FxKnob> list, const IntParameter& pad, std::size_t own,
                       std::size_t other, std::string_view label) {
    // The pad pair is clamped into the list; a place past it shows nothing rather than failing.
    if (own >= list.size() || !list[own].parameter) return runtime::space(Length::fill(), Length::shrink());
    const FxKnob& entry = list[own];
    // Starts from the knob's base position; a finite live value replaces it, so the text at the
    // right follows modulation while the picker stays on the chosen knob.
    float n = entry.parameter->unmodulated_normalized_value();
    if (entry.fx_mod_index != karvel::params::fx::k_no_fx_mod_index && in.context.live_value)
        if (const auto live = in.context.live_value(entry.fx_mod_index); live && std::isfinite(*live))
            n = std::clamp(*live, 0.0f, 1.0f);
    const IntParameter* pad_param = &pad;
    // The selection is compared by label and index together, and the options omit other, so own
    // must differ from other for the shown choice to be among them.
    auto picker = runtime::pick_list<AxisOption>(
        xy_axis_options(list, other), AxisOption{entry.label, own}, [](const AxisOption& o) { return std::string(o.label); },
        [pad_param](const AxisOption& o) { return axis_pick_message(*pad_param, o); });
    theme::compact_pick_list(*picker, in.accent).width(Length::fixed(k_axis_pick_width));

    auto r = runtime::row();
    r->spacing(theme::unit6()).align_items(Alignment::center).width(Length::fill());
    r->push(panel_text(std::string(label), in.accent, mono()));
    r->push(wrapped(std::move(picker), in.wrap));
    r->push(runtime::space(Length::fill(), Length::shrink()));
    r->push(panel_text(entry.parameter->value_text(n, true), palette::text, mono()));
    return r;
}

Element xy_pad_column(const PanelInputs& in, EffectKind kind) {
    const std::vector<FxKnob> list = karvel::params::fx::fx_knob_list(in.params, kind);
    const auto [x, y] = karvel::params::fx::fx_pad_pair(in.params, kind);
    // The modulo keeps the subscript in bounds, as this function does not check kind itself the
    // way effect_panel does.
    const auto& pads = in.params.pads[karvel::effects::index_of(kind) % karvel::effects::k_effect_count];

    auto col = runtime::column();
    col->spacing(theme::unit6()).width(Length::fixed(k_xy_pad_side)).height(Length::fill()).align_items(Alignment::start);
    col->push(xy_axis_picker(in, list, pads.y, y, x, "Y"));
    // The pad needs a parameter on both axes. If either is absent the column still gets its
    // pickers and hint, only without the pad.
    if (x < list.size() && y < list.size() && list[x].parameter && list[y].parameter) {
        // Captures by reference, which holds because it is called only while the pad is being
        // built. An empty result means no modulation to show on that axis.
        auto live = [&](const FxKnob& k) -> std::optional<float> {
            if (k.fx_mod_index == karvel::params::fx::k_no_fx_mod_index || !in.context.live_value) return std::nullopt;
            return in.context.live_value(k.fx_mod_index);
        };
        widgets::XyPad pad{.live_x = live(list[x]),
                           .live_y = live(list[y]),
                           .width = Length::fill(),
                           .height = Length::fill(),
                           .x_param = *list[x].parameter,
                           .y_param = *list[y].parameter,
                           .x_name = std::string(list[x].label),
                           .y_name = std::string(list[y].label),
                           .wheel_param = karvel::params::ParamRef(in.params.mix(kind)),
                           .color = in.accent};
        // Where the card is shorter than the column would be, the pad gives way.
        auto fit = runtime::square_fit(wrapped(widgets::xy_pad(std::move(pad)), in.wrap), k_xy_pad_side);
        fit->align_x(Alignment::center);
        col->push(std::move(fit));
    }
    col->push(xy_axis_picker(in, list, pads.x, x, y, "X"));
    auto hint = runtime::text("Shift fine \xC2\xB7 double-click reset \xC2\xB7 wheel mix");
    hint->size(k_panel_text_size).color(palette::hint_text);
    col->push(std::move(hint));
    return col;
}

Element effect_panel(EffectKind kind, const FxParams& params, Color accent, const EffectPanelContext& context,
                     const GestureWrapper& wrap, RotorPhases rotor_phases) {
    // Must come before anything uses kind, so that the display, the controls and the pad column
    // all agree on the Filter.
    if (karvel::effects::index_of(kind) >= karvel::effects::k_effect_count) kind = EffectKind::Filter;
    const PanelInputs in{params, accent, context, wrap, rotor_phases};
    EffectBody body = effect_body(kind, in);

    // The display and controls already publish the caller's messages, so they are placed without
    // another wrapped().
    auto display = runtime::container(std::move(body.display));
    display->width(Length::fill()).height(Length::fill());

    // The upper row fills, so it takes the height that the controls row below leaves over.
    auto upper = runtime::row();
    upper->spacing(theme::unit12()).height(Length::fill()).width(Length::fill());
    upper->push(std::move(display)).push(xy_pad_column(in, kind));

    auto col = runtime::column();
    col->spacing(theme::unit12()).height(Length::fill()).width(Length::fill()).align_items(Alignment::start);
    col->push(std::move(upper)).push(controls_row(std::move(body.controls)));
    return col;
}

}  // namespace wendral::panels
