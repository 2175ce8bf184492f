#pragma once
// What an update may ask of the runtime besides changing state. The runtime performs a task
// after the view has been rebuilt for the update that answered it, so a task can reach a
// widget that the same update brought into the view.
#include <optional>
#include <string>
#include <utility>

namespace runtime {

class Task {
public:
    static Task none() { return {}; }
    // The update changed nothing the view shows (it only noted a cursor position, say): the
    // runtime neither rebuilds the view nor redraws for it, unless another message of the same
    // round asks for that.
    static Task keep_view() {
        Task t;
        t.keep_view_ = true;
        return t;
    }
    // The update changed only what moving parts read as they draw (a live level held by the
    // application): the view stands, and the moving parts are drawn again.
    static Task redraw_moving() {
        Task t;
        t.keep_view_ = true;
        t.redraw_moving_ = true;
        return t;
    }
    // Gives keyboard focus to the text input with this widget id; every other input loses it.
    static Task focus(std::string widget_id) {
        Task t;
        t.focus_ = std::move(widget_id);
        return t;
    }

    bool is_none() const { return !focus_ && !keep_view_; }
    bool keeps_view() const { return keep_view_; }
    bool redraws_moving() const { return redraw_moving_; }
    const std::optional<std::string>& focus_target() const { return focus_; }
    friend bool operator==(const Task&, const Task&) = default;

private:
    std::optional<std::string> focus_;
    bool keep_view_ = false;
    bool redraw_moving_ = false;
};

}  // namespace runtime
