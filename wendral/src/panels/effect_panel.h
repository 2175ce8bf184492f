#pragma once
// The body of the selected effect's card on the effects page: a large display of the effect
// beside an XY pad that moves two of the effect's parameters at once (an axis picker above and
// below it), and under both the row of the effect's controls. A pure view: it reads the effect
// parameters, the live modulation and the rotor phases when built and changes parameters only
// through its controls' gestures. Which display and controls each effect gets is in
// effect_controls.h; the shared builders (standard knob and selector, tempo-sync knob, shape
// selector, model pick list, the values a display shows) are here.
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/fx/fx_knobs.h"
#include "karvel/src/params/fx/fx_params.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/segmented.h"

namespace wendral::panels {

using karvel::params::BoolParameter;
using karvel::params::EnumParameter;
using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::fx::EffectKind;
using karvel::params::fx::FxParams;
using runtime::Color;
using runtime::Element;

// Turns a control's gesture into the caller's message.
using GestureWrapper = std::function<std::any(gestures::ParamGesture)>;

// What the effect panel needs of the modulation state: the factory of a modulated knob on an
// effect destination (index 0..22) and the reader of a destination's live modulated value
// (normalized; none without a route into it). Either may be empty: knobs are then plain and
// displays show the parameters' own values.
struct EffectPanelContext {
    modulation::FxKnobFn knob;
    modulation::FxLiveValueFn live_value;
};

// Horn and drum rotor phases in turns.
using RotorPhases = std::optional<std::pair<float, float>>;

// What every builder of one panel shares while it is built.
struct PanelInputs {
    const FxParams& params;
    Color accent;
    const EffectPanelContext& context;
    const GestureWrapper& wrap;
    RotorPhases rotor_phases;
};

inline constexpr float k_xy_pad_side = 280.0f;  // also the pad column's width
inline constexpr float k_axis_pick_width = 112.0f;
inline constexpr float k_model_pick_width = 104.0f;
inline constexpr float k_panel_knob_diameter = 44.0f;
inline constexpr float k_panel_text_size = 11.0f;
inline constexpr float k_preview_bpm = 120.0f;  // synced rates and times show at this tempo

// The panel of `kind` (an index past the eight effects shows the Filter's).
Element effect_panel(EffectKind kind, const FxParams& params, Color accent, const EffectPanelContext& context,
                     const GestureWrapper& wrap, RotorPhases rotor_phases);

// The standard knob of the panels: diameter 44, text 11, control colour, a label under it.
std::unique_ptr<widgets::Knob> standard_knob(const FloatParameter& param, std::string label, bool bipolar = false);
std::unique_ptr<widgets::Knob> standard_knob(const EnumParameter& param, std::string label);
// A standard knob whose gestures go through the wrapper.
Element plain_knob(const PanelInputs& in, const FloatParameter& param, std::string label, bool bipolar = false);
// The standard knob on the parameter of effect destination `index`, as the context's
// modulated knob (a plain knob without a factory).
Element modulated_knob(const PanelInputs& in, std::size_t index, const FloatParameter& param, std::string label,
                       bool bipolar = false);
// A one-row selector of a fixed width in its container (10 above and below, so 48 high).
Element standard_selector(const PanelInputs& in, karvel::params::ParamRef param, std::vector<widgets::SegmentItem> items,
                          float width);
template <typename P>
Element text_selector(const PanelInputs& in, const P& param, std::initializer_list<std::string_view> labels, float width) {
    std::vector<widgets::SegmentItem> items;
    for (std::string_view l : labels) items.push_back(widgets::SegmentItem::label(std::string(l)));
    return standard_selector(in, param, std::move(items), width);
}

// The rate or time knob with its "Sync" switch beside it: while a division is chosen the knob
// edits the division (an enum knob, not modulated), otherwise the modulated rate or time.
Element tempo_sync_knob(const PanelInputs& in, const FloatParameter& rate, const EnumParameter& sync, std::string label,
                        std::size_t index);
// The sine / triangle selector of the chorus and the flanger, 84 wide.
Element shape_selector(const PanelInputs& in, const EnumParameter& shape);
std::vector<widgets::SegmentItem> shape_icon_options(std::uint8_t first, std::uint8_t end);
// The icon curve of a shape: 1 a triangle, anything else a sine; both run from 0 through +1
// and -1 back to 0 over one unit of x.
float lfo_icon_plot(std::uint8_t shape, float x);
// The delay's or the reverb's model: a pick list of the parameter's variants over the caption
// "Model". A value outside the models shows the first.
Element model_pick_list(const PanelInputs& in, const EnumParameter& type, std::int32_t models);

// The value a display shows of a float parameter: the live modulated value while a route feeds
// its destination `index`, else its current value; within its range, never NaN.
float display_value(const PanelInputs& in, const FloatParameter& param, std::optional<std::size_t> index);
// A rate a sync choice replaces, at the preview tempo; none while free.
std::optional<float> synced_rate_preview(const EnumParameter& sync);

// One choice of an axis picker: a knob of the effect's list, by its label and place.
struct AxisOption {
    std::string_view label;
    std::size_t index = 0;
    friend bool operator==(const AxisOption&, const AxisOption&) = default;
};
// Every knob of the list but the one the other axis shows, in list order.
std::vector<AxisOption> xy_axis_options(std::span<const karvel::params::fx::FxKnob> list, std::size_t other);
// Stores the chosen knob's place in a pad parameter, as one gesture.
gestures::ParamGesture axis_pick_message(const IntParameter& pad, const AxisOption& option);
// "X" or "Y", the pick list of the axis's knob and its value text at the right end.
Element xy_axis_picker(const PanelInputs& in, std::span<const karvel::params::fx::FxKnob> list, const IntParameter& pad,
                       std::size_t own, std::size_t other, std::string_view label);
// The Y picker, the pad (as large as the column's height allows, at most 280 square), the X
// picker and the hint.
Element xy_pad_column(const PanelInputs& in, EffectKind kind);

}  // namespace wendral::panels
