#pragma once
// A delay ring of the rotary speaker: a power-of-two length, so positions wrap with a mask,
// and a copy of its first k_mirror samples past the end, so that any k_mirror + 1 neighbouring
// samples are one contiguous read however they straddle the end. s(k) is the sample written
// k writes ago (s(0) the newest), as for DelayLine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace karvel::effects {

class RotorRing {
public:
    static constexpr std::size_t k_mirror = 4;

    // `length` samples (a power of two, at least 2), all 0; allocates.
    void prepare(std::size_t length) {
        length_ = length;
        mask_ = static_cast<std::uint32_t>(length - 1);
        samples_.assign(length + k_mirror, 0.0f);
        position_ = 0;
    }

    std::size_t length() const noexcept { return length_; }
    std::uint32_t mask() const noexcept { return mask_; }

    // Every sample back to 0, the write position to the start.
    void clear() noexcept {
        std::fill(samples_.begin(), samples_.end(), 0.0f);
        position_ = 0;
    }

    // Stores n samples (at most the length), oldest first.
    void write(const float* x, std::size_t n) noexcept {
        float* p = samples_.data();
        const std::size_t start = position_;
        const std::size_t first = n < length_ - start ? n : length_ - start;
        std::copy_n(x, first, p + start);
        std::copy_n(x + first, n - first, p);
        // The mirror follows whatever landed in the first k_mirror places.
        if (start < k_mirror || n > first) std::copy_n(p, k_mirror, p + length_);
        position_ = static_cast<std::uint32_t>((start + n) & mask_);
    }

    // Position the next sample will be written to.
    std::uint32_t position() const noexcept { return position_; }
    // The samples; index i and i + length hold the same sample for i < k_mirror.
    const float* data() const noexcept { return samples_.data(); }

    // s(k), k reduced modulo the length.
    float tap(std::size_t k) const noexcept { return samples_[(position_ - 1 - static_cast<std::uint32_t>(k)) & mask_]; }

private:
    std::vector<float> samples_ = std::vector<float>(1 + k_mirror, 0.0f);
    std::size_t length_ = 1;
    std::uint32_t mask_ = 0;
    std::uint32_t position_ = 0;
};

}  // namespace karvel::effects
