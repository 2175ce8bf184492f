/*
 * Maps integers to 0..1 and back, either directly or, for a reversed range, by flipping the
 * normalized value around an inner range that does the real work. Differences are taken in 64
 * bits, since max - min can exceed 32.
 */
#include "karvel/src/params/model/int_value_range.h"

#include <cmath>

#include <fmt/format.h>

#include "karvel/src/util/fatal.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {

IntValueRange::IntValueRange(std::int32_t min, std::int32_t max) : min_(min), max_(max) {
    if (min > max) fatal_error(fmt::format("$min > max, or either was NaN. min = {}, max = {}", min, max));
}

IntValueRange IntValueRange::linear(std::int32_t min, std::int32_t max) { return IntValueRange(min, max); }

IntValueRange IntValueRange::reversed(const IntValueRange& inner) {
    IntValueRange r(inner.min(), inner.max());
    // Holds its own shared copy, so the argument may go away and copies of the reversed range
    // share one inner range.
    r.inner_ = std::make_shared<const IntValueRange>(inner);
    return r;
}

float IntValueRange::to_normalized(std::int32_t plain) const {
    // In a reversed 0 to 10, plain 3 gives 1 - 0.3 = 0.7, and to_plain flips it back.
    if (inner_) return 1.0f - inner_->to_normalized(plain);
    if (max_ <= min_) return 0.0f;  // a one-value range: no 0/0
    const float t = static_cast<float>(static_cast<std::int64_t>(plain) - min_) /
                    static_cast<float>(static_cast<std::int64_t>(max_) - min_);
    return num::clamp_ignore_nan(t, 0.0f, 1.0f);
}

std::int32_t IntValueRange::to_plain(float normalized) const {
    const float n = num::clamp_ignore_nan(normalized, 0.0f, 1.0f);
    if (inner_) return inner_->to_plain(1.0f - n);
    const float span = static_cast<float>(static_cast<std::int64_t>(max_) - min_);
    const std::int64_t v = static_cast<std::int64_t>(min_) + num::round_saturating<std::int64_t>(span * n);
    // A float span can round up past max: over the full 32-bit range it becomes 2^32, so n = 1
    // lands one above max and is pulled back.
    return v > max_ ? max_ : (v < min_ ? min_ : static_cast<std::int32_t>(v));
}

std::int32_t IntValueRange::clamp(std::int32_t plain) const {
    const std::int32_t lo = min();
    const std::int32_t hi = max();
    return plain < lo ? lo : (plain > hi ? hi : plain);
}

std::int32_t IntValueRange::step_count() const {
    const std::int64_t d = static_cast<std::int64_t>(max()) - min();
    return d > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(d);
}

}  // namespace karvel::params
