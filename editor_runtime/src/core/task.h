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
    // Gives keyboard focus to the text input with this widget id; every other input loses it.
    static Task focus(std::string widget_id) {
        Task t;
        t.focus_ = std::move(widget_id);
        return t;
    }

    bool is_none() const { return !focus_; }
    const std::optional<std::string>& focus_target() const { return focus_; }
    friend bool operator==(const Task&, const Task&) = default;

private:
    std::optional<std::string> focus_;
};

}  // namespace runtime
