#include "wendral/src/fx_rack/fx_rack_state.h"

namespace wendral::fx_rack {

FxRackUpdate FxRackState::update(FxRackMsg message, const karvel::params::fx::FxParams&) {
    if (auto* p = std::get_if<FxRackMsg::Param>(&message.value)) return {FxRackUpdate::PassGesture{p->gesture}};
    return {};
}

std::optional<FxRackMsg> rack_release_filter(const runtime::Event& event) {
    if (event.kind == runtime::Event::Kind::button_released && event.button == runtime::MouseButton::left)
        return FxRackMsg{FxRackMsg::Release{}};
    return std::nullopt;
}

}  // namespace wendral::fx_rack
