#include "karvel/src/feeds/osc_buffer.h"

namespace karvel {

OscBuffer::OscBuffer() {
    for (auto& s : samples_) s.store(0.0f, std::memory_order_relaxed);
}

void OscBuffer::push(float x) {
    constexpr std::size_t mask = k_ring_size - 1;
    // NaN fails both comparisons, so it never arms a trigger.
    if (trigger_ == k_no_trigger && last_ <= 0.0f && x > k_trigger_level) trigger_ = static_cast<std::uint32_t>(write_pos_);
    last_ = x;
    samples_[write_pos_].store(x, std::memory_order_relaxed);

    const std::size_t start = display_start_.load(std::memory_order_relaxed);
    if (trigger_ != k_no_trigger && ((write_pos_ + 1 + k_ring_size - trigger_) & mask) >= k_window_size) {
        display_start_.store(trigger_, std::memory_order_relaxed);
        trigger_ = k_no_trigger;
    } else if (start == ((write_pos_ + 2) & mask)) {
        // The writer is about to enter the shown window: jump to the newest samples.
        display_start_.store((write_pos_ + k_window_size + 1) & mask, std::memory_order_relaxed);
    }
    write_pos_ = (write_pos_ + 1) & mask;
}

std::array<float, OscBuffer::k_window_size> OscBuffer::snapshot() const {
    std::array<float, k_window_size> out{};
    const std::size_t start = display_start_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < k_window_size; ++i)
        out[i] = samples_[(start + i) & (k_ring_size - 1)].load(std::memory_order_relaxed);
    return out;
}

}  // namespace karvel
