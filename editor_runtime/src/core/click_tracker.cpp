#include "editor_runtime/src/core/click_tracker.h"

#include <cmath>

namespace runtime {

Click Click::make(Point position, MouseButton button, Clock::time_point time, const std::optional<Click>& previous) {
    Click click{position, button, time, ClickKind::single};
    if (!previous || previous->button != button) return click;
    const auto elapsed = time - previous->time;
    // A clock that went backwards never makes a double click.
    if (elapsed < Clock::duration::zero() || elapsed > double_click_time) return click;
    const float distance = std::hypot(position.x - previous->position.x, position.y - previous->position.y);
    if (!(distance < double_click_distance)) return click;  // NaN positions count as far
    click.kind = previous->kind == ClickKind::double_click ? ClickKind::triple : ClickKind::double_click;
    return click;
}

}  // namespace runtime
