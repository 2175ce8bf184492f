#pragma once
// A fixed-length array of floats published by the audio thread and read by the editor without
// locks. Every element is its own relaxed atomic: readers may see values of two blocks mixed,
// which the displays accept, but never a torn or racy value.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

namespace karvel {

class ModFeed {
public:
    explicit ModFeed(std::size_t length) : length_(length), values_(std::make_unique<std::atomic<float>[]>(length)) {
        for (std::size_t i = 0; i < length_; ++i) values_[i].store(0.0f, std::memory_order_relaxed);
    }

    std::size_t size() const { return length_; }

    // [audio] Element i = values[i] for i < values.size(), else 0.
    void store(std::span<const float> values) {
        const std::size_t given = values.size() < length_ ? values.size() : length_;
        for (std::size_t i = 0; i < given; ++i) values_[i].store(values[i], std::memory_order_relaxed);
        for (std::size_t i = given; i < length_; ++i) values_[i].store(0.0f, std::memory_order_relaxed);
    }

    // [any] Element index, or 0 past the end.
    float get(std::size_t index) const { return index < length_ ? values_[index].load(std::memory_order_relaxed) : 0.0f; }

private:
    std::size_t length_;
    std::unique_ptr<std::atomic<float>[]> values_;
};

}  // namespace karvel
