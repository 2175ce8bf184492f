#pragma once
// The oscilloscope ring: the audio thread pushes the output while the editor is open, the
// scope display copies a 1024-sample window that starts on a rising crossing when one was
// found, else on the newest samples. Single writer, lock-free readers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace karvel {

class OscBuffer {
public:
    static constexpr std::size_t k_ring_size = 2048;
    static constexpr std::size_t k_window_size = 1024;
    static constexpr float k_trigger_level = 0.01f;

    OscBuffer();

    // [audio] One output sample.
    void push(float x);

    // [any] The display window, from its start in ring order.
    std::array<float, k_window_size> snapshot() const;

    // [any] Current window start (for tests and the display).
    std::size_t display_start() const { return display_start_.load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t k_no_trigger = 0xffffffffu;

    std::array<std::atomic<float>, k_ring_size> samples_;
    std::atomic<std::size_t> display_start_{0};
    // Writer-only state.
    std::size_t write_pos_ = 0;
    std::uint32_t trigger_ = k_no_trigger;
    float last_ = 0.0f;
};

}  // namespace karvel
