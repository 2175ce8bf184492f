#pragma once
// Editor gestures on their way to the host: a fixed ring written by the GUI thread and read
// by whichever host thread flushes parameters (never two readers at once). No allocation,
// no lock; when the ring is full the newest gesture is dropped.
#include <array>
#include <atomic>
#include <cstdint>

namespace wrapper {

struct Gesture {
    enum class Type : std::uint8_t { begin, value, end };
    Type type = Type::value;
    std::uint32_t param_index = 0;
    float normalized = 0.0f;
};

class GestureQueue {
public:
    static constexpr std::uint32_t k_capacity = 1024;

    // [GUI] Returns false when the ring is full.
    bool push(const Gesture& g) {
        const std::uint32_t w = write_.load(std::memory_order_relaxed);
        const std::uint32_t r = read_.load(std::memory_order_acquire);
        if (w - r >= k_capacity) return false;
        slots_[w % k_capacity] = g;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }

    // [host flush thread]
    bool pop(Gesture& out) {
        const std::uint32_t r = read_.load(std::memory_order_relaxed);
        const std::uint32_t w = write_.load(std::memory_order_acquire);
        if (r == w) return false;
        out = slots_[r % k_capacity];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Gesture, k_capacity> slots_{};
    std::atomic<std::uint32_t> write_{0};  // [GUI]
    std::atomic<std::uint32_t> read_{0};   // [host flush thread]
};

}  // namespace wrapper
