#pragma once
// Double-click detection. A press is a double click when it follows the previous press of the
// same button within 300 ms and less than 6 px away; the next press that passes the same test
// is a triple click, the one after that a double click again. Widgets keep the last click (or
// a ClickTracker) in their state.
#include <chrono>
#include <cstdint>
#include <optional>

#include "editor_runtime/src/core/event.h"

namespace runtime {

enum class ClickKind : std::uint8_t { single, double_click, triple };

struct Click {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds double_click_time{300};
    static constexpr float double_click_distance = 6.0f;

    Point position;
    MouseButton button = MouseButton::left;
    Clock::time_point time;
    ClickKind kind = ClickKind::single;

    // The click a press makes, classified against the previous click.
    static Click make(Point position, MouseButton button, Clock::time_point time, const std::optional<Click>& previous);
    // The same at the current time.
    static Click now(Point position, MouseButton button, const std::optional<Click>& previous) {
        return make(position, button, Clock::now(), previous);
    }
    bool is_double() const { return kind == ClickKind::double_click; }
};

// The last click and the step that classifies the next press.
struct ClickTracker {
    std::optional<Click> last;

    ClickKind press(Point position, MouseButton button, Click::Clock::time_point time = Click::Clock::now()) {
        last = Click::make(position, button, time, last);
        return last->kind;
    }
    void reset() { last.reset(); }
};

}  // namespace runtime
