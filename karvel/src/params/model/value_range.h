#pragma once
// Mapping between a float parameter's plain value and the normalized 0..1 value that hosts
// and the editor exchange. All arithmetic is 32-bit float.
#include <cstdint>
#include <memory>

namespace karvel::params {

class ValueRange {
public:
    enum class Kind : std::uint8_t { linear, skewed, symmetric_skewed, reversed };

    // A range whose min exceeds its max, or with a NaN bound, is a programming error and stops
    // the program.
    static ValueRange linear(float min, float max);
    // factor 1 is linear; below 1 the low end gets more of the normalized travel.
    static ValueRange skewed(float min, float max, float factor);
    // The skew applies on both sides of center, which sits at normalized 0.5.
    static ValueRange symmetric_skewed(float min, float max, float factor, float center);
    // The inner range traversed backwards.
    static ValueRange reversed(const ValueRange& inner);

    // Clamps into [min, max] first; the result is in 0..1.
    float to_normalized(float plain) const;
    // n is clamped to 0..1 first (NaN counts as 0).
    float to_plain(float normalized) const;
    // round(x / step) * step, clamped into the underlying range.
    float snap(float plain, float step) const;

    Kind kind() const { return kind_; }
    // Bounds of the underlying (non-reversed) range.
    float min() const;
    float max() const;
    float factor() const { return factor_; }
    float center() const { return center_; }
    const ValueRange* inner() const { return inner_.get(); }

private:
    ValueRange(Kind kind, float min, float max, float factor, float center);

    Kind kind_ = Kind::linear;
    float min_ = 0.0f;
    float max_ = 1.0f;
    float factor_ = 1.0f;
    float center_ = 0.0f;
    std::shared_ptr<const ValueRange> inner_;  // reversed only
};

}  // namespace karvel::params
