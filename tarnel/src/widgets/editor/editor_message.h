#pragma once
// The editor's messages: every element of the editor's view publishes an EditorMessage, or
// a message that a mapping turns into one (a control's ParamGesture, a panel's ModMsg).
#include <cstdint>
#include <variant>

#include "karvel/src/preset_browser/preset_browser_state.h"
#include "wendral/src/fx_rack/fx_rack_state.h"
#include "wendral/src/gestures/param_gesture.h"
#include "wendral/src/modulation/mod_ui_state.h"

namespace tarnel::widgets::editor {

// The application's own messages.
struct AppMsg {
    // The audio thread processed audio since the last frame.
    struct Refresh {};
    // The window changed size (the update reads the new size).
    struct WindowResized {};
    // A zoom chosen in the header's picker.
    struct SetZoom {
        float zoom;
    };
    // The browser views, the preset header and the browser keys. `key_repeat` marks a step
    // from an auto-repeated key, which loads at most once per refresh.
    struct PresetBrowser {
        karvel::preset_browser::PresetBrowserMsg message;
        bool key_repeat = false;
    };
    // The on-screen keyboard.
    struct NoteOn {
        std::uint8_t note;
    };
    struct NoteOff {
        std::uint8_t note;
    };

    using Variant = std::variant<Refresh, WindowResized, SetZoom, PresetBrowser, NoteOn, NoteOff>;
    Variant value;

    static AppMsg browser(karvel::preset_browser::PresetBrowserMsg message, bool key_repeat = false);
};

struct EditorMessage {
    // The line panel's envelope tabs: the line (0, 1) and envelope (0 pitch, 1 timbre, 2 amp)
    // the envelope card edits.
    struct SelectEnvelope {
        std::uint64_t line;
        std::uint64_t envelope;
    };
    // A page tab: the page number (`page_of` tells which page it shows).
    struct SetPage {
        std::uint64_t page;
    };

    using Variant = std::variant<AppMsg, wendral::gestures::ParamGesture, SelectEnvelope, SetPage,
                                 wendral::modulation::ModMsg, wendral::fx_rack::FxRackMsg>;
    Variant value;

    // The wrappers views map whole elements with.
    static EditorMessage from_app(AppMsg m) { return {std::move(m)}; }
    static EditorMessage from_gesture(wendral::gestures::ParamGesture g) { return {g}; }
    static EditorMessage from_page(std::uint64_t page) { return {SetPage{page}}; }
    static EditorMessage from_mod(wendral::modulation::ModMsg m) { return {std::move(m)}; }
    static EditorMessage from_fx_rack(wendral::fx_rack::FxRackMsg m) { return {std::move(m)}; }
};

// The panels' names for the two wrappers they are handed.
inline EditorMessage wrap_mod_msg(wendral::modulation::ModMsg m) { return EditorMessage::from_mod(std::move(m)); }
inline EditorMessage wrap_param_gesture(wendral::gestures::ParamGesture g) { return EditorMessage::from_gesture(g); }

}  // namespace tarnel::widgets::editor
