#pragma once
// A ring of samples with a write position and a 4-point (third-order Lagrange) fractional read.
//
// s(k) is the sample written k writes ago (s(0) the newest). The ring remembers how many
// samples were written since the last clear and reads anything older as 0, so `clear` costs
// nothing however long the ring is: switching a long delay on, or loading a preset, never
// wipes megabytes inside one audio sample. The observable contents are exactly those of a
// zero-filled ring.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

    // write for each of n samples, oldest first.
    void write_block(const float* x, std::size_t n) noexcept {
        const std::size_t length = samples_.size();
        while (n > 0) {
            const std::size_t room = length - write_pos_;
            const std::size_t k = n < room ? n : room;
            std::copy_n(x, k, samples_.data() + write_pos_);
            write_pos_ = write_pos_ + k == length ? 0 : write_pos_ + k;
            filled_ = filled_ + k < length ? filled_ + k : length;
            x += k;
            n -= k;
        }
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
    float read(float d) const noexcept {
        d = d > 1.0f ? d : 1.0f;  // NaN lands on 1
        d = d < max_read_ ? d : max_read_;
        // Through a signed integer: d is in [1, length) and the signed conversions are single
        // instructions on x86-64.
        const auto whole = static_cast<std::int64_t>(d);
        const float t = d - static_cast<float>(whole);
        const auto i = static_cast<std::size_t>(whole);
        // All four taps were written since the last clear (always so once the ring has filled):
        // walk back from s(i-1) with one wrap check per tap. i + 2 < length here, so no modulo.
        if (i + 2 < filled_) {
            const std::size_t n = samples_.size();
            const float* p = samples_.data();
            std::size_t j = write_pos_ >= i ? write_pos_ - i : write_pos_ + n - i;
            const float y0 = p[j];
            j = (j == 0 ? n : j) - 1;
            const float y1 = p[j];
            j = (j == 0 ? n : j) - 1;
            const float y2 = p[j];
            j = (j == 0 ? n : j) - 1;
            return interpolate(t, y0, y1, y2, p[j]);
        }
        return read_partly_filled(i, t);
    }

    std::size_t write_position() const noexcept { return write_pos_; }
    // Samples written since the last clear, at most the length: s(k) for k below it is stored.
    std::size_t filled() const noexcept { return filled_; }
    // The ring itself, for loops that compute their own indices: s(k) sits at
    // (write position - 1 - k) modulo the length.
    const float* data() const noexcept { return samples_.data(); }

private:
    // The read while some of the four taps predate the last clear (they read 0).
    float read_partly_filled(std::size_t i, float t) const noexcept;

    // Third-order Lagrange weights at t in [0, 1) over s(i-1)..s(i+2).
    static float interpolate(float t, float y0, float y1, float y2, float y3) noexcept {
        const float tp1 = t + 1.0f;
        const float tm1 = t - 1.0f;
        const float tm2 = t - 2.0f;
        const float w0 = -t * tm1 * tm2 * (1.0f / 6.0f);
        const float w1 = tp1 * tm1 * tm2 * 0.5f;
        const float w2 = -tp1 * t * tm2 * 0.5f;
        const float w3 = tp1 * t * tm1 * (1.0f / 6.0f);
        return ((w0 * y0 + w1 * y1) + w2 * y2) + w3 * y3;
    }

    std::vector<float> samples_ = std::vector<float>(1, 0.0f);
    std::size_t write_pos_ = 0;
    std::size_t filled_ = 0;  // samples written since the last clear, at most the length
    float max_read_ = 1.0f;   // the longest fractional read: max(length - 3, 1)
};

}  // namespace karvel::effects
