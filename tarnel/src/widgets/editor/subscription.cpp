/*
 * Turns window events into application messages without keeping any state. Each filter checks the
 * event's kind first and answers nothing for the rest, so one event can be offered to all three.
 */
#include "tarnel/src/widgets/editor/subscription.h"

namespace tarnel::widgets::editor {

namespace msg = karvel::preset_browser::msg;
using runtime::Event;
using runtime::NamedKey;

std::optional<AppMsg> refresh_event_filter(const Event& event) {
    if (event.kind == Event::Kind::data_changed) return AppMsg{AppMsg::Refresh{}};
    return std::nullopt;
}

std::optional<AppMsg> resize_event_filter(const Event& event) {
    if (event.kind == Event::Kind::window_resized) return AppMsg{AppMsg::WindowResized{}};
    return std::nullopt;
}

// Only Enter looks at the status, so the arrows and Escape act even on a captured press. The
// event's repeat flag travels with the message, which lets the receiver tell a held key from a
// fresh press.
std::optional<AppMsg> browser_key_filter(const Event& event, runtime::Status status) {
    if (event.kind != Event::Kind::key_pressed) return std::nullopt;
    auto browser = [&](karvel::preset_browser::PresetBrowserMsg m) { return AppMsg::browser(std::move(m), event.repeat); };
    switch (event.key) {
        case NamedKey::enter:
            if (status == runtime::Status::captured) return std::nullopt;
            return browser(msg::Submit{});
        case NamedKey::arrow_down: return browser(msg::Step{true});
        case NamedKey::arrow_up: return browser(msg::Step{false});
        case NamedKey::escape: return browser(msg::GoBack{});
        default: return std::nullopt;
    }
}

}  // namespace tarnel::widgets::editor
