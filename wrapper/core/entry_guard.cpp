/*
 * One atomic state passes a failure between threads: record claims the empty slot, fills it and
 * publishes it as ready; report logs it and empties the slot.
 */
#include "wrapper/core/entry_guard.h"

#include <cstring>

namespace wrapper {

void AudioFault::record(const char* entry, const char* what) noexcept {
    int expected = empty;
    if (!state_.compare_exchange_strong(expected, writing, std::memory_order_acquire)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    entry_ = entry;
    std::strncpy(what_, what ? what : "", sizeof(what_) - 1);
    // strncpy adds no terminator when the text fills its 159 characters.
    what_[sizeof(what_) - 1] = '\0';
    state_.store(ready, std::memory_order_release);
}

bool AudioFault::report(std::string_view target) noexcept {
    if (state_.load(std::memory_order_acquire) != ready) return false;
    // Failures counted after this exchange go into the next report.
    const unsigned dropped = dropped_.exchange(0, std::memory_order_relaxed);
    if (dropped > 0)
        log_error(target, "{} failed: {} (and {} more failures)", entry_, what_, dropped);
    else
        log_error(target, "{} failed: {}", entry_, what_);
    // Freed only after logging, so no new record can overwrite the text while it is read.
    state_.store(empty, std::memory_order_release);
    return true;
}

}  // namespace wrapper
