#pragma once
// The effects rack's state, messages and update as the editor holds and drives them: the
// editor keeps one FxRackState, carries every FxRackMsg of the rack rows and of the window-wide
// release filter to FxRackState::update, and applies the FxRackUpdate it answers. Selecting
// and reordering are not built yet: the update passes the rows' gestures through and answers
// nothing to every other message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/event.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/param_edit.h"
#include "wendral/src/gestures/param_gesture.h"

namespace wendral::fx_rack {

// Dragged kind while no drag runs.
inline constexpr std::uint8_t k_no_effect = 255;

struct FxRackMsg {
    // The "On" switch or the mix knob of a row.
    struct Param {
        gestures::ParamGesture gesture;
    };
    // A left press on a row that none of its controls took.
    struct Press {
        std::uint8_t kind;
    };
    struct HoverRow {
        std::size_t row;
    };
    struct UnhoverRow {
        std::size_t row;
    };
    // The left button released anywhere in the window.
    struct Release {};

    using Variant = std::variant<Param, Press, HoverRow, UnhoverRow, Release>;
    Variant value;
};

struct FxRackUpdate {
    struct PassGesture {
        gestures::ParamGesture gesture;
    };
    struct Edits {
        std::vector<karvel::params::ParamEdit> edits;
    };
    struct Nothing {};

    using Variant = std::variant<PassGesture, Edits, Nothing>;
    Variant value = Nothing{};
};

struct FxRackState {
    std::optional<std::size_t> hovered_row;  // rack row under the pointer
    runtime::Color accent{1.0f, 0.541f, 0.239f, 1.0f};
    std::uint8_t selected_kind = 1;            // the effect whose panel is shown (Distortion)
    std::uint8_t dragged_kind = k_no_effect;   // the effect being dragged

    // Changes only this state; never calls the host.
    FxRackUpdate update(FxRackMsg message, const karvel::params::fx::FxParams& params);
};

// The window-wide filter of the editor's subscription: every release of the left button,
// wherever the cursor is and whether or not a widget captured it.
std::optional<FxRackMsg> rack_release_filter(const runtime::Event& event);

}  // namespace wendral::fx_rack
