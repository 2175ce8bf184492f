#pragma once
// Window events as the runtime delivers them to widgets and listeners. Positions are in
// logical pixels relative to the window.
#include <cstdint>
#include <string>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

enum class MouseButton : std::uint8_t { left, right, middle };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;  // the platform's shortcut key (Ctrl on Windows and Linux)
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Keys with a name; character keys come as `none` with their character (and typed text).
enum class NamedKey : std::uint8_t {
    none,
    enter,
    escape,
    arrow_up,
    arrow_down,
    arrow_left,
    arrow_right,
    tab,
    backspace,
    del,
    home,
    end,
};

struct Event {
    enum class Kind : std::uint8_t {
        cursor_moved,
        cursor_entered,
        cursor_left,
        button_pressed,
        button_released,
        wheel_scrolled,
        key_pressed,
        key_released,
        modifiers_changed,
        window_moved,
        window_resized,
        // The window lost the keyboard focus (another window took it): a release or a key-up
        // may never come, so whatever waits for one gives up here.
        focus_lost,
        // The data the view shows changed (the audio side processed a block): at most one a
        // frame, sent by the frame tick, never by the platform.
        data_changed,
    };
    Kind kind = Kind::cursor_moved;
    Point position;  // cursor events, window moved
    MouseButton button = MouseButton::left;
    bool touch = false;  // pressed/released by a finger
    Point wheel_delta;   // lines; positive y scrolls up
    NamedKey key = NamedKey::none;
    char32_t character = 0;  // character keys: the key's character, lower case (shortcuts)
    std::u32string text;     // typed characters of a key press
    bool repeat = false;     // auto-repeated key press
    Modifiers modifiers;
    Size window_size;  // window resized (logical pixels)

    static Event cursor_moved_to(Point p) {
        Event e;
        e.kind = Kind::cursor_moved;
        e.position = p;
        return e;
    }
    static Event pressed(MouseButton b, Point p) {
        Event e;
        e.kind = Kind::button_pressed;
        e.button = b;
        e.position = p;
        return e;
    }
    static Event released(MouseButton b, Point p) {
        Event e;
        e.kind = Kind::button_released;
        e.button = b;
        e.position = p;
        return e;
    }
    static Event window_moved_to(Point p) {
        Event e;
        e.kind = Kind::window_moved;
        e.position = p;
        return e;
    }
    static Event resized(Size s) {
        Event e;
        e.kind = Kind::window_resized;
        e.window_size = s;
        return e;
    }
    static Event key_down(NamedKey k, Modifiers m = {}) {
        Event e;
        e.kind = Kind::key_pressed;
        e.key = k;
        e.modifiers = m;
        return e;
    }
    static Event key_up(NamedKey k, Modifiers m = {}) {
        Event e;
        e.kind = Kind::key_released;
        e.key = k;
        e.modifiers = m;
        return e;
    }
    // A character key that types `typed` (empty when a modifier makes it a shortcut).
    static Event character_down(char32_t c, std::u32string typed, Modifiers m = {}) {
        Event e;
        e.kind = Kind::key_pressed;
        e.character = c;
        e.text = std::move(typed);
        e.modifiers = m;
        return e;
    }
    static Event modifiers_changed_to(Modifiers m) {
        Event e;
        e.kind = Kind::modifiers_changed;
        e.modifiers = m;
        return e;
    }
    static Event focus_lost_now() {
        Event e;
        e.kind = Kind::focus_lost;
        return e;
    }
    static Event data_changed_now() {
        Event e;
        e.kind = Kind::data_changed;
        return e;
    }
};

// The cursor position a widget is given when the cursor is not available to it: outside the
// window, above an open menu, or outside a scroll area's visible part.
inline constexpr Point no_cursor{-1.0e9f, -1.0e9f};
inline bool cursor_available(Point p) { return p.x > -1.0e8f && p.y > -1.0e8f; }

// Whether a widget consumed an event. Every widget still sees every event; capture tells the
// others (and the window's listeners) that it was handled.
enum class Status : std::uint8_t { ignored, captured };

inline Status merge(Status a, Status b) {
    return a == Status::captured || b == Status::captured ? Status::captured : Status::ignored;
}

// The cursor shapes a widget may ask for.
enum class Interaction : std::uint8_t {
    none,  // no opinion: the parent's or the default arrow
    idle,
    pointer,
    grab,
    grabbing,
    text,
    crosshair,
    resize_horizontal,
    resize_vertical,
    not_allowed,
    hidden,
};

}  // namespace runtime
