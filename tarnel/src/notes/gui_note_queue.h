#pragma once
// The editor-to-audio note queue and the held-note mask. The editor appends with a blocking
// lock; the audio thread only ever tries the lock once per block, and a block that finds it
// taken leaves the events for the next one. The mask is two atomic words the audio thread
// writes and the editor's keyboard reads.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace tarnel::notes {

struct GuiNoteEvent {
    static constexpr std::uint8_t k_note_off_flag = 1;

    std::uint8_t flags = 0;  // bit 0: note-off
    std::uint8_t note = 0;
    float velocity = 0.0f;  // 0 for a note-off

    static GuiNoteEvent note_on(std::uint8_t note, float velocity) { return {0, note, velocity}; }
    static GuiNoteEvent note_off(std::uint8_t note) { return {k_note_off_flag, note, 0.0f}; }
    bool is_note_off() const { return (flags & k_note_off_flag) != 0; }
};

class GuiNoteQueue {
public:
    static constexpr std::size_t k_reserved_events = 64;

    GuiNoteQueue();
    GuiNoteQueue(const GuiNoteQueue&) = delete;
    GuiNoteQueue& operator=(const GuiNoteQueue&) = delete;

    // [editor] Appends an event, waiting for the lock if the audio thread holds it. The list
    // grows past its reserved room here, never on the audio side.
    void push(const GuiNoteEvent& event);

    // [audio] Calls f(event) for every queued event, oldest first, while holding the lock, then
    // empties the list without releasing its storage. Returns false, calling nothing, when
    // events are queued and the lock is taken. Never waits and never allocates; with nothing
    // queued it does not try the lock (an event pushed meanwhile is taken by the next call).
    template <typename F>
    bool try_drain(F&& f) {
        if (!queued_.load(std::memory_order_acquire)) return true;
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        for (const GuiNoteEvent& e : events_) f(e);
        events_.clear();
        queued_.store(false, std::memory_order_relaxed);
        return true;
    }

    // [audio] Moves up to out.size() of the oldest events into `out` and returns how many;
    // events that do not fit stay queued. 0 when the lock is taken.
    std::size_t try_drain_into(std::span<GuiNoteEvent> out);

    // [editor] Number of queued events (takes the lock).
    std::size_t pending();

    // Held-note mask. [audio] writes with atomic bit operations; notes outside 0..127 are
    // ignored.
    void set_held(std::int32_t note);
    void clear_held(std::int32_t note);
    void clear_all_held();
    // [any]
    bool is_held(std::int32_t note) const;
    // [editor] Element n is bit n of the mask; each word is loaded atomically on its own.
    std::array<bool, 128> unpack_held_notes() const;
    // The two mask words (notes 0..63, then 64..127) for code that sets bits directly.
    std::atomic<std::uint64_t>* held_words() { return held_; }
    const std::atomic<std::uint64_t>* held_words() const { return held_; }

private:
    std::mutex mutex_;
    std::vector<GuiNoteEvent> events_;             // guarded by mutex_
    std::atomic<bool> queued_{false};              // events_ is not empty; written under mutex_
    std::atomic<std::uint64_t> held_[2] = {0, 0};  // [audio] writes, [any] reads
};

}  // namespace tarnel::notes

namespace tarnel::notes {

// The held-note mask as 128 booleans (the editor's keyboard display).
inline std::array<bool, 128> unpack_held_notes(const GuiNoteQueue& queue) { return queue.unpack_held_notes(); }

}  // namespace tarnel::notes
