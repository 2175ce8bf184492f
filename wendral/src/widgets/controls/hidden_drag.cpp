/*
 * Keeps one value drag's record, pairing each cursor hide with one show, and turns pointer
 * positions into steps. begin_hidden_drag notes both the widget and the screen position of the
 * press; drag_delta then reports movement, and ending, overwriting or destroying a hidden record
 * brings the cursor back.
 */
#include "wendral/src/widgets/controls/hidden_drag.h"

#include "editor_runtime/src/platform/cursor_control.h"

namespace wendral::widgets {

void HiddenDrag::take(HiddenDrag& o) {
    state = o.state;
    start_x = o.start_x;
    start_y = o.start_y;
    screen_x = o.screen_x;
    screen_y = o.screen_y;
    last_x = o.last_x;
    last_y = o.last_y;
    o.state = idle;
}

HiddenDrag& HiddenDrag::operator=(HiddenDrag&& o) noexcept {
    if (this != &o) {
        const bool was_hidden = state == hidden;
        take(o);
        if (was_hidden) show_cursor();  // after the new record's hide: the count stays balanced
    }
    return *this;
}

HiddenDrag::~HiddenDrag() { release_hidden_cursor(*this); }

void HiddenDrag::end() {
    if (state == hidden) show_cursor();
    state = idle;
}

HiddenDrag begin_hidden_drag(float x, float y, bool hide) {
    HiddenDrag d;
    d.start_x = d.last_x = x;
    d.start_y = d.last_y = y;
    d.state = HiddenDrag::visible;
    int sx = 0, sy = 0;
    // The position must be read before hiding, because drag_delta needs it to put the cursor back.
    // If the read fails, the drag runs visible.
    if (hide && runtime::cursor::get_position(sx, sy)) {
        d.screen_x = sx;
        d.screen_y = sy;
        runtime::cursor::show(false);
        d.state = HiddenDrag::hidden;
    }
    return d;
}

void restart_hidden_drag(HiddenDrag& record, float x, float y, bool hide) { record = begin_hidden_drag(x, y, hide); }

std::pair<float, float> drag_delta(HiddenDrag& d, float x, float y) {
    // Putting the cursor back makes each offset from the press a complete step: pressed at y 100,
    // moves to 97 and then 98 give -3 and -2.
    if (d.state == HiddenDrag::hidden) {
        const float dx = x - d.start_x, dy = y - d.start_y;
        // NaN compares unequal, so it counts as movement.
        if (!(dx == 0.0f && dy == 0.0f)) runtime::cursor::set_position(d.screen_x, d.screen_y);
        return {dx, dy};
    }
    const float dx = x - d.last_x, dy = y - d.last_y;
    d.last_x = x;
    d.last_y = y;
    return {dx, dy};
}

void show_cursor() { runtime::cursor::show(true); }

void release_hidden_cursor(HiddenDrag& d) {
    if (d.state == HiddenDrag::hidden) {
        show_cursor();
        d.state = HiddenDrag::idle;
    }
}

}  // namespace wendral::widgets
