#pragma once
// One value drag that may hide the system cursor and hold it where the drag began, so the
// screen edge never stops a drag. A record in state `hidden` stands for exactly one
// outstanding hide; every way out of that state shows the cursor once (see release()).
#include <cstdint>
#include <utility>

namespace wendral::widgets {

struct HiddenDrag {
    enum State : std::uint32_t { visible = 0, hidden = 1, idle = 2 };

    std::uint32_t state = idle;
    float start_x = 0.0f, start_y = 0.0f;     // widget coordinates at the press
    std::int32_t screen_x = 0, screen_y = 0;  // system cursor at the press (hidden only)
    float last_x = 0.0f, last_y = 0.0f;

    HiddenDrag() = default;
    HiddenDrag(const HiddenDrag&) = delete;
    HiddenDrag& operator=(const HiddenDrag&) = delete;
    // Moving hands the outstanding hide over; the source becomes idle.
    HiddenDrag(HiddenDrag&& o) noexcept { take(o); }
    HiddenDrag& operator=(HiddenDrag&& o) noexcept;
    ~HiddenDrag();

    bool is_idle() const { return state == idle; }
    bool is_hidden() const { return state == hidden; }

    // Ends the drag: shows the cursor when it was hidden, then idle.
    void end();

private:
    void take(HiddenDrag& o);
};

HiddenDrag begin_hidden_drag(float x, float y, bool hide);
// Starts a drag over an existing record (rule: the new hide happens before the old record's
// show, so the count stays balanced).
void restart_hidden_drag(HiddenDrag& record, float x, float y, bool hide);
std::pair<float, float> drag_delta(HiddenDrag& drag, float x, float y);
void show_cursor();
void release_hidden_cursor(HiddenDrag& drag);

}  // namespace wendral::widgets
