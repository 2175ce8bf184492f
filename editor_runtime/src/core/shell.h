#pragma once
// What a widget may do while it handles an event: publish messages (in order), capture the
// event, and ask for a redraw at the next frame.
#include <any>
#include <functional>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/event.h"
#include "editor_runtime/src/core/tree.h"

namespace runtime {

class Shell {
public:
    // Appends a message; a mapping element around the widget turns it into its parent's type
    // before it reaches the list.
    template <typename M>
    void publish(M message) {
        publish_any(std::any(std::move(message)));
    }
    void publish_any(std::any message) {
        for (auto it = mappers_.rbegin(); it != mappers_.rend(); ++it) message = (*it)(std::move(message));
        messages_.push_back(std::move(message));
    }

    void capture_event() { status_ = Status::captured; }
    Status event_status() const { return status_; }
    bool is_event_captured() const { return status_ == Status::captured; }

    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return redraw_; }
    // The layout depends on widget state that changed (a scroll offset): lay the view out again
    // before the next event or frame. Implies a redraw.
    void invalidate_layout() { relayout_ = redraw_ = true; }
    bool layout_invalidated() const { return relayout_; }

    std::vector<std::any>& messages() { return messages_; }
    std::vector<std::any> take_messages() { return std::exchange(messages_, {}); }
    void reset_event() { status_ = Status::ignored; }
    void clear_redraw() { redraw_ = relayout_ = false; }

    // Mapping elements push their mapper while their child handles an event (or is dropped).
    using Mapper = MessageMapper;
    void push_mapper(const Mapper* mapper) { mappers_.push_back(std::ref(*mapper)); }
    void pop_mapper() { mappers_.pop_back(); }

private:
    std::vector<std::any> messages_;
    std::vector<std::reference_wrapper<const Mapper>> mappers_;
    Status status_ = Status::ignored;
    bool redraw_ = false;
    bool relayout_ = false;
};

}  // namespace runtime
