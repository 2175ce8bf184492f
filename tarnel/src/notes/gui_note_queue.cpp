/*
 * Carries editor notes to the audio thread through a mutex-guarded list, and held keys back
 * through two atomic words. The `queued_` flag mirrors whether the list has events, which lets a
 * drain skip the lock when there is nothing to take. The mask needs no lock because each change is
 * a single atomic operation.
 */
#include "tarnel/src/notes/gui_note_queue.h"

#include <algorithm>

namespace tarnel::notes {

GuiNoteQueue::GuiNoteQueue() { events_.reserve(k_reserved_events); }

void GuiNoteQueue::push(const GuiNoteEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    // Set while the lock is held, so a drain cannot clear the flag after this event was added.
    queued_.store(true, std::memory_order_release);
}

std::size_t GuiNoteQueue::try_drain_into(std::span<GuiNoteEvent> out) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    // 0 can also mean an empty queue, so callers cannot tell the two apart.
    if (!lock.owns_lock()) return 0;
    const std::size_t n = std::min(out.size(), events_.size());
    std::copy_n(events_.begin(), n, out.begin());
    // Erasing from the front keeps the storage; the list is at most a few events long.
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
    // Events that did not fit keep the flag true; otherwise try_drain would skip them until the
    // next push.
    queued_.store(!events_.empty(), std::memory_order_relaxed);
    return n;
}

std::size_t GuiNoteQueue::pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

void GuiNoteQueue::set_held(std::int32_t note) {
    if (note < 0 || note > 127) return;
    // Note 70 sets bit 6 of word 1.
    held_[static_cast<std::size_t>(note) / 64].fetch_or(std::uint64_t{1} << (note % 64), std::memory_order_relaxed);
}

void GuiNoteQueue::clear_held(std::int32_t note) {
    if (note < 0 || note > 127) return;
    held_[static_cast<std::size_t>(note) / 64].fetch_and(~(std::uint64_t{1} << (note % 64)), std::memory_order_relaxed);
}

void GuiNoteQueue::clear_all_held() {
    held_[0].store(0, std::memory_order_relaxed);
    held_[1].store(0, std::memory_order_relaxed);
}

bool GuiNoteQueue::is_held(std::int32_t note) const {
    if (note < 0 || note > 127) return false;
    const std::uint64_t word = held_[static_cast<std::size_t>(note) / 64].load(std::memory_order_relaxed);
    return ((word >> (note % 64)) & 1u) != 0;
}

std::array<bool, 128> GuiNoteQueue::unpack_held_notes() const {
    std::array<bool, 128> out{};
    const std::uint64_t lo = held_[0].load(std::memory_order_relaxed);
    const std::uint64_t hi = held_[1].load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < 64; ++i) {
        out[i] = ((lo >> i) & 1u) != 0;
        out[i + 64] = ((hi >> i) & 1u) != 0;
    }
    return out;
}

}  // namespace tarnel::notes
