/*
 * Keeps an integer parameter as an unmodulated base and a current value, each beside its
 * normalized float. Setters bring their input to an integer or an offset, then pass through
 * store_unmodulated, which derives the current pair from the base and the stored offset and raises
 * the change count. The atomics are written one by one with relaxed order, so readers get valid
 * single values but no consistent set of them.
 */
#include "karvel/src/params/model/int_parameter.h"

#include <cmath>

#include "karvel/src/params/model/text_format.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {

IntParameter::IntParameter(std::string name, std::int32_t default_value, IntValueRange range)
    : name_(std::move(name)), default_(default_value), range_(std::move(range)) {
    // Uses the member range_, since the argument was moved into it. The default itself is not
    // clamped.
    const float n = range_.to_normalized(default_value);
    value_.store(default_value);
    unmodulated_.store(default_value);
    normalized_.store(n);
    unmodulated_normalized_.store(n);
}

// Each atomic is copied by a load, as atomics cannot be moved; this needs a source that no other
// thread is writing.
IntParameter::IntParameter(IntParameter&& o) noexcept
    : name_(std::move(o.name_)), unit_(std::move(o.unit_)), value_to_text_(std::move(o.value_to_text_)),
      text_to_value_(std::move(o.text_to_value_)), flags_(o.flags_), default_(o.default_), range_(std::move(o.range_)),
      value_(o.value()), normalized_(o.normalized_value()), unmodulated_(o.unmodulated_value()),
      unmodulated_normalized_(o.unmodulated_normalized_value()), modulation_offset_(o.modulation_offset()),
      smoother_(std::move(o.smoother_)), changes_(o.changes_) {}

IntParameter&& IntParameter::with_smoother(SmoothingKind kind) && {
    set_smoother(std::move(kind));
    return std::move(*this);
}
IntParameter&& IntParameter::with_unit(std::string unit) && {
    set_unit(std::move(unit));
    return std::move(*this);
}
IntParameter&& IntParameter::with_value_to_text(IntToText fn) && {
    set_value_to_text(std::move(fn));
    return std::move(*this);
}
IntParameter&& IntParameter::with_text_to_value(TextToInt fn) && {
    set_text_to_value(std::move(fn));
    return std::move(*this);
}
IntParameter&& IntParameter::with_flags(std::uint32_t bits) && {
    add_flags(bits);
    return std::move(*this);
}

std::string IntParameter::plain_text(std::int32_t plain, bool with_unit) const {
    std::string text = value_to_text_ ? value_to_text_(plain) : std::to_string(plain);
    if (with_unit) text += unit_;
    return text;
}

std::string IntParameter::value_text(float normalized, bool with_unit) const {
    return plain_text(to_plain(normalized), with_unit);
}

std::optional<float> IntParameter::text_to_normalized(std::string_view text) const {
    text = trim(text);
    // The range takes effect in to_normalized below: in a range of 0 to 10, a typed 50 gives 1.0.
    const std::optional<std::int32_t> plain =
        text_to_value_ ? text_to_value_(text) : parse_int(strip_unit_repeats(text, unit_));
    if (!plain) return std::nullopt;
    return to_normalized(*plain);
}

bool IntParameter::store_unmodulated(std::int32_t u) const {
    const float un = to_normalized(u);
    unmodulated_.store(u, std::memory_order_relaxed);
    unmodulated_normalized_.store(un, std::memory_order_relaxed);
    const float o = modulation_offset_.load(std::memory_order_relaxed);
    std::int32_t v = u;
    float n = un;
    if (o != 0.0f) {
        // The normalized value keeps its fraction while the plain one is rounded: in 0 to 4, base
        // 1 with offset 0.3 gives n = 0.55 and v = 2, from 2.2.
        n = num::clamp_ignore_nan(un + o, 0.0f, 1.0f);
        v = to_plain(n);
    }
    normalized_.store(n, std::memory_order_relaxed);
    const bool changed = value_.exchange(v, std::memory_order_relaxed) != v;
    // Not tied to changed, because the base or the normalized value can move while the rounded
    // value stays put.
    if (changes_) changes_->raise();
    return changed;
}

bool IntParameter::set_normalized(float normalized) const {
    if (!std::isfinite(normalized)) return false;
    // The normalized base is recomputed from the rounded integer: in 0 to 4, an input of 0.3
    // becomes 1 and is stored as 0.25.
    return store_unmodulated(to_plain(normalized));
}

bool IntParameter::set_plain(std::int32_t plain) const { return store_unmodulated(range_.clamp(plain)); }

bool IntParameter::set_modulation_offset(float offset) const {
    if (!std::isfinite(offset)) return false;
    // Must come before store_unmodulated, which loads it. The base is written back unchanged, so
    // offsets never accumulate in it.
    modulation_offset_.store(offset, std::memory_order_relaxed);
    return store_unmodulated(unmodulated_value());
}

}  // namespace karvel::params
