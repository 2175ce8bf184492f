#pragma once
// An application in the runtime's shape: state, message, update, and a view rebuilt after
// each message, plus window-wide listeners (its subscription), recomputed after each update.
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/event.h"
#include "editor_runtime/src/core/task.h"
#include "editor_runtime/src/core/widget.h"

namespace runtime {

// A window-wide listener: sees every event of the window, also events a widget captured
// (the status says which), and may turn it into a message.
struct Listener {
    std::function<std::optional<std::any>(const Event&, Status)> filter;
};

class Application {
public:
    virtual ~Application() = default;
    // The view for a window of this logical size.
    virtual Element view(Size window) = 0;
    virtual void update(std::any message) = 0;
    // The update as the runtime calls it: an application whose update answers tasks (focus a
    // text input) overrides this one.
    virtual Task update_with_task(std::any message) {
        update(std::move(message));
        return Task::none();
    }
    virtual std::vector<Listener> subscription() { return {}; }
    // The window's scale factor the application wants (the zoom); the adapter applies a change
    // after each update.
    virtual float scale_factor() const { return 1.0f; }
};

// The typed form: Message is the application's own message type (a std::variant).
template <typename Message>
class TypedApplication : public Application {
public:
    // Applications override one of the two: the second when their update answers a task.
    virtual void update_message(Message) {}
    virtual Task update_message_with_task(Message message) {
        update_message(std::move(message));
        return Task::none();
    }
    void update(std::any message) final { update_with_task(std::move(message)); }
    Task update_with_task(std::any message) final {
        if (auto* m = std::any_cast<Message>(&message)) return update_message_with_task(std::move(*m));
        return Task::none();
    }
};

}  // namespace runtime
