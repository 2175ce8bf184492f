#pragma once
// The effects rack's state, messages and update as the editor holds and drives them: the
// editor keeps one FxRackState, carries every FxRackMsg of the rack rows and of the window-wide
// filter to FxRackState::update, and applies the FxRackUpdate it answers. A press on a row
// selects that effect and starts a drag; the next left release over another row moves the
// effect there, as one edit of the eight order slots. The order itself is never kept here: it
// is read from the slot parameters every time.
//
// A drag never outlives the press that began it: besides the release it ends (without a
// reorder) when the cursor leaves the window, on Escape, when the window loses the keyboard
// focus, and at the next left press anywhere, so a release lost to another window can never
// let a later click complete it.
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
#include "wendral/src/theme/palette.h"

namespace wendral::fx_rack {

// Dragged kind while no drag runs.
inline constexpr std::uint8_t k_no_effect = 255;
inline constexpr std::size_t k_rack_rows = karvel::effects::k_effect_count;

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
    // A drag gives up without a reorder: the cursor left the window, Escape, or the window
    // lost the keyboard focus.
    struct Cancel {};
    // A left press anywhere in the window, after the row's own Press when a row took it.
    struct AnyPress {};

    using Variant = std::variant<Param, Press, HoverRow, UnhoverRow, Release, Cancel, AnyPress>;
    Variant value;
};

struct FxRackUpdate {
    struct PassGesture {
        gestures::ParamGesture gesture;
    };
    // The new order, one edit per slot.
    struct Edits {
        std::vector<karvel::params::ParamEdit> edits;
    };
    struct Nothing {};

    using Variant = std::variant<PassGesture, Edits, Nothing>;
    Variant value = Nothing{};
};

struct FxRackState {
    std::optional<std::size_t> hovered_row;  // rack row under the pointer
    runtime::Color accent = theme::palette::accent;
    std::uint8_t selected_kind = 1;           // the effect whose panel is shown (Distortion)
    std::uint8_t dragged_kind = k_no_effect;  // the effect being dragged
    // The drag began with the press being handled now: the window-wide AnyPress that follows
    // it in the same event belongs to it rather than ending it.
    bool press_pending = false;

    bool dragging() const { return dragged_kind != k_no_effect; }
    // The hovered row is drawn as where the dragged effect would land.
    bool is_drop_target(std::size_t row, std::uint8_t kind_at_row) const {
        return dragging() && hovered_row == row && dragged_kind != kind_at_row;
    }

    // Changes only this state; never calls the host.
    FxRackUpdate update(FxRackMsg message, const karvel::params::fx::FxParams& params);
};

// `order` with `kind` taken out and put in again at `position` (the others keep their relative
// order); the order unchanged when `kind` is not in it or already stands there.
karvel::effects::FxOrder moved_in_order(karvel::effects::FxOrder order, karvel::params::fx::EffectKind kind,
                                        std::size_t position);

// The window-wide filter of the editor's subscription: every release of the left button,
// wherever the cursor is and whether or not a widget captured it, is a Release; every left
// press an AnyPress; the cursor leaving the window, Escape and the loss of the keyboard focus
// a Cancel. Other buttons send nothing.
std::optional<FxRackMsg> rack_release_filter(const runtime::Event& event);

}  // namespace wendral::fx_rack
