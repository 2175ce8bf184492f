#pragma once
// A ring of samples with a write position and a 4-point (third-order Lagrange) fractional read.
//
// s(k) is the sample written k writes ago (s(0) the newest). The ring remembers how many
// samples were written since the last clear and reads anything older as 0, so `clear` costs
// nothing however long the ring is: switching a long delay on, or loading a preset, never
// wipes megabytes inside one audio sample. The observable contents are exactly those of a
// zero-filled ring.
#include <cstddef>
#include <vector>

namespace karvel::effects {

class DelayLine {
public:
    DelayLine() = default;
    explicit DelayLine(std::size_t length) { prepare(length); }

    // Allocates `length` samples (at least 1), all reading 0, write position 0.
    void prepare(std::size_t length);

    std::size_t length() const noexcept { return samples_.size(); }

    // Every sample reads 0 again and the write position returns to 0. O(1).
    void clear() noexcept {
        write_pos_ = 0;
        filled_ = 0;
    }

    // Stores x at the write position and advances it. Callers sanitise x first.
    void write(float x) noexcept {
        samples_[write_pos_] = x;
        if (++write_pos_ == samples_.size()) write_pos_ = 0;
        if (filled_ < samples_.size()) ++filled_;
    }

    // s(k), k reduced modulo the length.
    float tap(std::size_t k) const noexcept {
        const std::size_t n = samples_.size();
        if (k >= n) k %= n;
        if (k >= filled_) return 0.0f;
        const std::size_t back = k + 1;
        const std::size_t idx = write_pos_ >= back ? write_pos_ - back : write_pos_ + n - back;
        return samples_[idx];
    }

    // Fractional read at d samples: d is limited to [1, max(length - 3, 1)] (NaN reads at 1)
    // and the four taps s(i-1)..s(i+2) around i = floor(d) are interpolated.
    float read(float d) const noexcept;

    std::size_t write_position() const noexcept { return write_pos_; }

private:
    std::vector<float> samples_ = std::vector<float>(1, 0.0f);
    std::size_t write_pos_ = 0;
    std::size_t filled_ = 0;  // samples written since the last clear, at most the length
};

}  // namespace karvel::effects
