#pragma once
// The effects page: the "Chain" card listing the eight effects in processing order (a drag
// handle, an "On" switch, the name, a small mix knob and the mix value per row) and beside it
// the card of the selected effect with its own "On" switch and its panel. Rows are keyed by
// their effect, so a row's controls keep their state when the order changes under them.
#include <any>
#include <cstddef>
#include <functional>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/fx/fx_params.h"
#include "wendral/src/fx_rack/fx_rack_state.h"
#include "wendral/src/panels/effect_panel.h"

namespace wendral::fx_rack {

// Turns a rack message into the caller's message.
using RackWrapper = std::function<std::any(FxRackMsg)>;

inline constexpr float k_chain_card_width = 330.0f;
inline constexpr float k_rack_row_height = 30.0f;

// The whole effects page. Rack messages go through `rack_wrap`, the gestures of the selected
// effect's card through `wrap`; `context` reaches the effect panel unchanged.
runtime::Element fx_chain_view(const FxRackState& state, const karvel::params::fx::FxParams& params,
                               const RackWrapper& rack_wrap, const panels::EffectPanelContext& context,
                               const panels::GestureWrapper& wrap);

// Row `position` showing `kind`; publishes FxRackMsg.
runtime::Element fx_rack_row(const FxRackState& state, std::size_t position, karvel::params::fx::EffectKind kind,
                             const karvel::params::fx::FxParams& params);

// A row's look: raised while selected, faint otherwise, an accent border while it is where a
// dragged effect would land.
runtime::ContainerStyle rack_row_style(runtime::Color accent, bool selected, bool drop_target);

}  // namespace wendral::fx_rack
