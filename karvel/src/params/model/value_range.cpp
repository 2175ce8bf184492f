/*
 * Maps plain values to the normalized 0..1 scale and back: linearly, with one power curve, or with
 * a power curve on each side of a center. The two directions mirror each other, to_normalized
 * raising the linear position to the factor and to_plain to its reciprocal, so a change to one
 * needs the matching change in the other. A reversed range holds another range and flips the
 * normalized side around it. All factories go through one constructor, which checks the bounds.
 */
#include "karvel/src/params/model/value_range.h"

#include <cmath>

#include <fmt/format.h>

#include "karvel/src/util/fatal.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {
namespace {

void check_bounds(float min, float max) {
    if (std::isnan(min) || std::isnan(max) || min > max) {
        fatal_error(fmt::format("$min > max, or either was NaN. min = {}, max = {}", min, max));
    }
}

// (x - lo) / (hi - lo) after clamping; an empty range (lo == hi) maps everything to 0.
float unit_position(float x, float lo, float hi) {
    // Keeps the division below from becoming 0 / 0.
    if (!(hi > lo)) return 0.0f;
    const float c = num::clamp_ignore_nan(x, lo, hi);
    return (c - lo) / (hi - lo);
}

}  // namespace

ValueRange::ValueRange(Kind kind, float min, float max, float factor, float center)
    : kind_(kind), min_(min), max_(max), factor_(factor), center_(center) {
    check_bounds(min, max);
}

ValueRange ValueRange::linear(float min, float max) { return ValueRange(Kind::linear, min, max, 1.0f, min); }

ValueRange ValueRange::skewed(float min, float max, float factor) { return ValueRange(Kind::skewed, min, max, factor, min); }

ValueRange ValueRange::symmetric_skewed(float min, float max, float factor, float center) {
    return ValueRange(Kind::symmetric_skewed, min, max, factor, center);
}

ValueRange ValueRange::reversed(const ValueRange& inner) {
    ValueRange r(Kind::reversed, inner.min(), inner.max(), 1.0f, inner.min());
    // A copy, so the caller's range may go away; copies of the reversed range share this one.
    r.inner_ = std::make_shared<const ValueRange>(inner);
    return r;
}

float ValueRange::min() const { return inner_ ? inner_->min() : min_; }
float ValueRange::max() const { return inner_ ? inner_->max() : max_; }

float ValueRange::to_normalized(float plain) const {
    const float lo = min_;
    const float hi = max_;
    switch (kind_) {
        case Kind::linear: return unit_position(plain, lo, hi);
        // In 0..100 with factor 0.5, plain 25 sits at position 0.25 and gives 0.5.
        case Kind::skewed: return num::clamp_ignore_nan(std::pow(unit_position(plain, lo, hi), factor_), 0.0f, 1.0f);
        case Kind::symmetric_skewed: {
            if (!(hi > lo)) return 0.0f;
            const float t = unit_position(plain, lo, hi);
            const float c = (center_ - lo) / (hi - lo);
            float n;
            // The center lands on 0.5 and each side fills its own half. In 0..10 with center 2 and
            // factor 0.5, plain 4 has t = 0.4 and c = 0.2, so sqrt(0.2 / 0.8) * 0.5 + 0.5 = 0.75.
            if (t > c) {
                n = std::pow((t - c) / (1.0f - c), factor_) * 0.5f + 0.5f;
            } else {
                n = (1.0f - std::pow((c - t) / c, factor_)) * 0.5f;
            }
            return num::clamp_ignore_nan(n, 0.0f, 1.0f);
        }
        case Kind::reversed: return 1.0f - inner_->to_normalized(plain);
    }
    return 0.0f;
}

float ValueRange::to_plain(float normalized) const {
    const float n = num::clamp_ignore_nan(normalized, 0.0f, 1.0f);
    const float lo = min_;
    const float hi = max_;
    switch (kind_) {
        case Kind::linear: return lo + n * (hi - lo);
        case Kind::skewed: return lo + std::pow(n, 1.0f / factor_) * (hi - lo);
        case Kind::symmetric_skewed: {
            if (!(hi > lo)) return lo;
            const float c = (center_ - lo) / (hi - lo);
            // Undoes the example in to_normalized: 0.75 gives 0.2 + 0.8 * 0.5^2 = 0.4, which is
            // plain 4 again.
            if (n > 0.5f) {
                return lo + (hi - lo) * (c + (1.0f - c) * std::pow((n - 0.5f) * 2.0f, 1.0f / factor_));
            }
            return lo + (hi - lo) * (c * (1.0f - std::pow((0.5f - n) * 2.0f, 1.0f / factor_)));
        }
        // Over a linear 0..10, normalized 0.25 becomes 0.75 and gives 7.5.
        case Kind::reversed: return inner_->to_plain(1.0f - n);
    }
    return lo;
}

float ValueRange::snap(float plain, float step) const {
    // Written as a negated comparison so that a NaN step also returns the value unsnapped.
    if (!(step > 0.0f) || !std::isfinite(step)) return plain;
    // The grid is made of multiples of step counted from zero, not from min. Rounding can pass a
    // bound: 1.0 in 0..1 with step 0.6 goes to 1.2, and the clamp brings it back to 1.
    const float snapped = std::round(plain / step) * step;
    return num::clamp_ignore_nan(snapped, min(), max());
}

}  // namespace karvel::params
