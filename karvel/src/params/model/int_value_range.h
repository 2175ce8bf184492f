#pragma once
// Mapping between an integer parameter's plain value and the normalized 0..1 value.
#include <cstdint>
#include <memory>

namespace karvel::params {

class IntValueRange {
public:
    // min > max is a programming error and stops the program.
    static IntValueRange linear(std::int32_t min, std::int32_t max);
    static IntValueRange reversed(const IntValueRange& inner);

    // (v - min) / (max - min) clamped to 0..1; a one-value range (min == max) gives 0.
    float to_normalized(std::int32_t plain) const;
    // min + round((max - min) * clamp(n, 0, 1)), halves away from zero, NaN counting as 0,
    // saturating at the 32-bit limits.
    std::int32_t to_plain(float normalized) const;
    // v clamped into [min, max].
    std::int32_t clamp(std::int32_t plain) const;

    bool is_reversed() const { return inner_ != nullptr; }
    std::int32_t min() const { return inner_ ? inner_->min() : min_; }
    std::int32_t max() const { return inner_ ? inner_->max() : max_; }
    // max - min (saturating): the number of steps hosts show.
    std::int32_t step_count() const;

private:
    IntValueRange(std::int32_t min, std::int32_t max);

    std::int32_t min_ = 0;
    std::int32_t max_ = 0;
    std::shared_ptr<const IntValueRange> inner_;
};

}  // namespace karvel::params
