#pragma once
// How many times the values of a parameter tree were written: every write of a value, a
// modulation offset or a smoother's target raises it once the new values are stored. The audio
// thread compares it with the count of its last look to skip re-reading a tree nobody wrote.
// A writer raises it after its stores (release) and a reader loads it before reading (acquire),
// so a reader that finds the count it saw last has seen every write made before that count; a
// write racing with a read raises the count again and is read at the next look.
#include <atomic>
#include <cstdint>

namespace karvel::params {

class ChangeCount {
public:
    // [any] After a write's stores.
    void raise() const { count_.fetch_add(1, std::memory_order_release); }
    // [any] Before the reads it covers.
    std::uint32_t load() const { return count_.load(std::memory_order_acquire); }

private:
    mutable std::atomic<std::uint32_t> count_{0};  // [any]
};

}  // namespace karvel::params
