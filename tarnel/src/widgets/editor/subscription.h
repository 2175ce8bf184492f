#pragma once
// The window-wide filters of the editor's subscription: each turns one window event into an
// application message, or into nothing.
#include <optional>

#include "editor_runtime/src/core/event.h"
#include "tarnel/src/widgets/editor/editor_message.h"

namespace tarnel::widgets::editor {

// The data-changed event, sent once per frame after the audio thread processed audio, is the
// refresh.
std::optional<AppMsg> refresh_event_filter(const runtime::Event& event);
std::optional<AppMsg> resize_event_filter(const runtime::Event& event);
// While the browser is open: Enter (unless a widget captured it: the search field submits
// itself), the arrows and Escape. Auto-repeated presses count; modifiers are not looked at.
std::optional<AppMsg> browser_key_filter(const runtime::Event& event, runtime::Status status);

}  // namespace tarnel::widgets::editor
