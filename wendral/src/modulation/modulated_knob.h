#pragma once
// A knob wired to the modulation matrix of its own destination: around the knob the range the
// routes into it swing the value over (an arc in the source's colour), the value the engine
// applies right now (a dot), a dashed ring while a source is dragged or armed and a solid one
// while the destination is lit. Dragging the ring sets a route's amount; with a source armed
// a click adds or removes the route and a drag creates it and sets its amount at once. A
// popover above the knob lists the routes into it. The same logic serves the main page's
// integer knobs (Detune, Vibrato Depth, Vibrato Rate) and the effects' float knobs, whose
// displays also read the live modulated value from here.
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"
#include "wendral/src/modulation/mod_ui_state.h"
#include "wendral/src/widgets/controls/knob.h"

namespace wendral::modulation {

// One route into a control.
struct RouteEntry {
    std::size_t slot = 0;  // counted from 1
    float amount = 0.0f;
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
};

// The used slots whose destination is one of `destinations`, in slot order; bypassed routes and
// routes with amount 0 included.
std::vector<RouteEntry> routes_to_destinations(const ModSnapshot& slots, std::span<const std::uint8_t> destinations);
// The views of the armed source's slots; all eight when nothing is armed.
std::vector<ModSlotView> armed_source_slot_views(const ModSnapshot& slots, const ModUiState& state);
// The (low, high) range amount x source (x second source) can take, in units of the amount;
// a bypassed slot gives (0, 0).
std::pair<float, float> knob_mod_range(const ModSlotView& slot);

// A parameter's unmodulated value, and its normalized value at a value: integers at round(x)
// (halves away from zero, saturating, NaN 0), floats at the plain value.
float int_target_value(const karvel::params::IntParameter& p);
float int_target_normalize(const karvel::params::IntParameter& p, float x);
float float_target_value(const karvel::params::FloatParameter& p);
float float_target_normalize(const karvel::params::FloatParameter& p, float plain);

// `content` with, while no source is dragged or armed and `routes` is not empty, a popover
// above it listing the routes (source → destination, amount, slot) and the hint under them.
runtime::Element route_popover(const ModUiState& state, runtime::Element content, std::vector<RouteEntry> routes,
                               std::optional<std::string> hint);

// The main page's knob on destination 7 (Detune), 8 (Vibrato Depth) or 9 (Vibrato Rate): an
// integer knob whose modulation fields this fills in. Publishes ModMsg.
runtime::Element modulated_knob(const ModUiState& state, std::unique_ptr<widgets::Knob> knob, std::uint8_t destination,
                                ModSlots slots);

// What an effect knob on a modulation destination needs: the modulation state, the matrix,
// the effect parameters, and the mapping of ModMsg into the caller's message.
struct FxKnobContext {
    const ModUiState& state;
    ModSlots slots;
    const karvel::params::fx::FxParams& fx;
    std::function<std::any(ModMsg)> mapper;
};
struct FxLiveValueContext {
    const ModUiState& state;
    const karvel::params::fx::FxParams& fx;
    ModSlots slots;
};

// The float knob of effect destination `index` (0..22: destination index + 10). Publishes
// what the context's mapper makes of its ModMsg.
runtime::Element modulated_fx_knob(const FxKnobContext& context, std::size_t index, std::unique_ptr<widgets::Knob> knob);
// The normalized value of effect destination `index` as the matrix moves it now; none without
// the feed or without a route into it (a bypassed route counts).
std::optional<float> fx_live_mod_value(const FxLiveValueContext& context, std::size_t index);

// The two callables the effects page hands to each effect panel; they read the contexts, so
// they are called while the view that made them is built.
using FxKnobFn = std::function<runtime::Element(std::size_t index, std::unique_ptr<widgets::Knob> knob)>;
using FxLiveValueFn = std::function<std::optional<float>(std::size_t index)>;
FxKnobFn fx_knob_fn(const FxKnobContext& context);
FxLiveValueFn fx_live_value_fn(const FxLiveValueContext& context);

}  // namespace wendral::modulation
