#include "wendral/src/modulation/mod_ui_state.h"

#include <utility>

namespace wendral::modulation {

ModUiState ModUiState::initial(std::shared_ptr<const karvel::ModFeed> source_values,
                               std::shared_ptr<const karvel::ModFeed> dest_values) {
    ModUiState s;
    s.source_values = std::move(source_values);
    s.dest_values = std::move(dest_values);
    return s;
}

ModUpdate ModUiState::update(ModMsg message, ModSlots) {
    if (auto* p = std::get_if<ModMsg::Param>(&message.value)) return {ModUpdate::PassGesture{p->gesture}};
    if (std::holds_alternative<ModMsg::OpenModPage>(message.value)) {
        notice.reset();
        return {ModUpdate::ShowModPage{}};
    }
    return {};
}

void ModUiState::clear_page_hover() {
    hovered_slot.reset();
    hovered_dest = k_none;
    flash.reset();
}

std::optional<ModMsg> mod_event_filter(const runtime::Event& event) {
    using K = runtime::Event::Kind;
    switch (event.kind) {
        case K::cursor_moved: return ModMsg{ModMsg::CursorMoved{event.position}};
        case K::cursor_left: return ModMsg{ModMsg::CancelDrag{}};
        case K::button_released:
            if (event.button == runtime::MouseButton::left) return ModMsg{ModMsg::PointerReleased{}};
            return std::nullopt;
        case K::key_pressed:
            if (event.key == runtime::NamedKey::escape) return ModMsg{ModMsg::Escape{}};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace wendral::modulation
