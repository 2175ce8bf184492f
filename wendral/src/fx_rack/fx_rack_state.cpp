/*
 * Turns window events and row messages into selection, hover and drag state, and a finished drag
 * into edits of the effect order. rack_release_filter translates raw events, update acts on the
 * resulting messages, and moved_in_order computes the order that update compares with the current
 * one. For one click on a row, Press has to reach update before AnyPress, or the drag would be
 * cancelled as soon as it began.
 */
#include "wendral/src/fx_rack/fx_rack_state.h"

#include <algorithm>
#include <utility>

#include "karvel/src/params/fx/fx_order_edits.h"

namespace wendral::fx_rack {

using karvel::effects::EffectKind;
using karvel::effects::FxOrder;

FxOrder moved_in_order(FxOrder order, EffectKind kind, std::size_t position) {
    const auto found = std::find(order.begin(), order.end(), kind);
    if (found == order.end() || position >= order.size()) return order;
    const auto from = static_cast<std::size_t>(found - order.begin());
    // Rotating the stretch between the two places shifts the effects in it by one. With A B C D,
    // moving A to 2 rotates slots 0 to 2 into B C A D; moving D to 1 rotates slots 1 to 3 into A D
    // B C.
    if (from < position)
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    order.begin() + static_cast<std::ptrdiff_t>(position) + 1);
    else if (from > position)
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(position), order.begin() + static_cast<std::ptrdiff_t>(from),
                    order.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    return order;
}

FxRackUpdate FxRackState::update(FxRackMsg message, const karvel::params::fx::FxParams& params) {
    using M = FxRackMsg;
    if (auto* p = std::get_if<M::Param>(&message.value)) return {FxRackUpdate::PassGesture{p->gesture}};
    if (auto* p = std::get_if<M::Press>(&message.value)) {
        // Rows send kinds 0..7 only; anything else is not a row of this rack.
        if (p->kind < k_rack_rows) {
            // Selection and drag start together, so a plain click is a drag dropped on its own
            // row. The selection stays when the drag ends or is cancelled.
            selected_kind = p->kind;
            dragged_kind = p->kind;
            press_pending = true;
        }
    } else if (auto* h = std::get_if<M::HoverRow>(&message.value)) {
        if (h->row < k_rack_rows) hovered_row = h->row;
    } else if (auto* u = std::get_if<M::UnhoverRow>(&message.value)) {
        // An exit from a row that is no longer the hovered one changes nothing.
        if (hovered_row == u->row) hovered_row.reset();
    } else if (std::holds_alternative<M::AnyPress>(message.value)) {
        // When Press has just set the flag, the new drag survives and the flag is used up below;
        // the next press finds it false.
        if (!press_pending) dragged_kind = k_no_effect;  // a drag whose release never came
        press_pending = false;
    } else if (std::holds_alternative<M::Cancel>(message.value)) {
        dragged_kind = k_no_effect;
        press_pending = false;
    } else if (std::holds_alternative<M::Release>(message.value)) {
        // Cleared ahead of the returns below, so the drag ends whether or not the drop moves
        // anything.
        const std::uint8_t dragged = std::exchange(dragged_kind, k_no_effect);
        press_pending = false;
        if (dragged == k_no_effect || !hovered_row) return {};
        const FxOrder order = karvel::params::fx::fx_slot_values(params);
        // `dragged` is an effect while the hovered row is a slot in the order; the two numbers
        // agree only by chance.
        const FxOrder moved = moved_in_order(order, static_cast<EffectKind>(dragged), *hovered_row);
        if (moved == order) return {};  // dropped on its own row, or not in the order
        return {FxRackUpdate::Edits{karvel::params::fx::fx_order_updates(params, moved)}};
    }
    return {};
}

// Keeps no state, so it reports these events when no drag runs as well; update then finds nothing
// to drop and answers Nothing.
std::optional<FxRackMsg> rack_release_filter(const runtime::Event& event) {
    using K = runtime::Event::Kind;
    switch (event.kind) {
        case K::button_released:
            if (event.button == runtime::MouseButton::left) return FxRackMsg{FxRackMsg::Release{}};
            return std::nullopt;
        case K::button_pressed:
            if (event.button == runtime::MouseButton::left) return FxRackMsg{FxRackMsg::AnyPress{}};
            return std::nullopt;
        case K::cursor_left:
        case K::focus_lost: return FxRackMsg{FxRackMsg::Cancel{}};
        case K::key_pressed:
            if (event.key == runtime::NamedKey::escape) return FxRackMsg{FxRackMsg::Cancel{}};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace wendral::fx_rack
