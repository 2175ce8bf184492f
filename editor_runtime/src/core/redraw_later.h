#pragma once
// A redraw asked for from inside a draw, for a later frame. A display that shows a picture it
// knows to be out of date on purpose (a costly cache recomputed at most a few times a second
// while its inputs keep moving) asks to be drawn again once the picture may be renewed, so the
// final state shows even when no event follows. The window's frame tick honours the earliest
// request. GUI thread only; draws are const, so the request is too.
#include <chrono>
#include <optional>

namespace runtime {

class RedrawLater {
public:
    using Clock = std::chrono::steady_clock;

    // Keeps the earliest of the times asked for.
    void request(Clock::time_point at) const {
        if (!due_ || at < *due_) due_ = at;
    }
    std::optional<Clock::time_point> due() const { return due_; }
    // Whether a requested time has come by `now`; a request that has come is used up.
    bool take_due(Clock::time_point now) const {
        if (!due_ || now < *due_) return false;
        due_.reset();
        return true;
    }

private:
    mutable std::optional<Clock::time_point> due_;
};

}  // namespace runtime
