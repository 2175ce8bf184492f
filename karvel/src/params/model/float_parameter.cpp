/*
 * Holds a float parameter as two pairs of atomics, each with a plain and a normalized value: the
 * unmodulated pair is what was set, the other pair is that base with the modulation offset
 * applied. The three setters reject non-finite input and end in store_unmodulated, which rewrites
 * both pairs from the base and the stored offset. Text goes out through a custom formatter, the
 * step's decimals or the shortest form, and comes back as a normalized value without being stored.
 * Each atomic is written separately, so a reader on another thread may briefly see a new base
 * beside an old current value.
 */
#include "karvel/src/params/model/float_parameter.h"

#include <cmath>

#include "karvel/src/params/model/text_format.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {
namespace {

// Decimals that show a step size: 0 for steps of 1 or more, up to 5 for 0.00001.
int decimals_for_step(float step) {
    const float s = std::round(step * 1000000.0f) / 1000000.0f;
    if (s >= 1.0f) return 0;
    float scaled = s;
    // The first power of ten that lifts the step to 1 or more gives the count: 0.05 becomes 0.5,
    // then 5, so it shows 2 decimals.
    for (int d = 1; d <= 5; ++d) {
        scaled = s * std::pow(10.0f, static_cast<float>(d));
        if (scaled >= 1.0f) return d;
    }
    return 0;
}

}  // namespace

FloatParameter::FloatParameter(std::string name, float default_value, ValueRange range)
    : name_(std::move(name)), default_(default_value), range_(std::move(range)) {
    // Goes through range_ because the argument range has already been moved from. The default is
    // stored as given, neither clamped nor snapped.
    const float n = range_.to_normalized(default_value);
    value_.store(default_value);
    unmodulated_.store(default_value);
    normalized_.store(n);
    unmodulated_normalized_.store(n);
}

// Atomics cannot be moved, so each is loaded and a new one is started from the result. The loads
// are not one snapshot, so no other thread may be writing meanwhile.
FloatParameter::FloatParameter(FloatParameter&& o) noexcept
    : name_(std::move(o.name_)), unit_(std::move(o.unit_)), value_to_text_(std::move(o.value_to_text_)),
      text_to_value_(std::move(o.text_to_value_)), flags_(o.flags_), default_(o.default_), range_(std::move(o.range_)),
      step_size_(o.step_size_), value_(o.value()), normalized_(o.normalized_value()), unmodulated_(o.unmodulated_value()),
      unmodulated_normalized_(o.unmodulated_normalized_value()), modulation_offset_(o.modulation_offset()),
      smoother_(std::move(o.smoother_)), changes_(o.changes_) {}

FloatParameter&& FloatParameter::with_smoother(SmoothingKind kind) && {
    set_smoother(std::move(kind));
    return std::move(*this);
}
FloatParameter&& FloatParameter::with_unit(std::string unit) && {
    set_unit(std::move(unit));
    return std::move(*this);
}
FloatParameter&& FloatParameter::with_value_to_text(FloatToText fn) && {
    set_value_to_text(std::move(fn));
    return std::move(*this);
}
FloatParameter&& FloatParameter::with_text_to_value(TextToFloat fn) && {
    set_text_to_value(std::move(fn));
    return std::move(*this);
}
FloatParameter&& FloatParameter::with_flags(std::uint32_t bits) && {
    add_flags(bits);
    return std::move(*this);
}
FloatParameter&& FloatParameter::with_step_size(float step) && {
    // A zero, negative or non-finite step is ignored and leaves the parameter unstepped, or with
    // its earlier step.
    if (step > 0.0f && std::isfinite(step)) step_size_ = step;
    return std::move(*this);
}

float FloatParameter::to_plain(float normalized) const {
    const float x = range_.to_plain(normalized);
    return step_size_ ? range_.snap(x, *step_size_) : x;
}

std::string FloatParameter::plain_text(float plain, bool with_unit) const {
    std::string text;
    if (value_to_text_) {
        text = value_to_text_(plain);
    } else if (step_size_) {
        text = format_fixed(plain, decimals_for_step(*step_size_));
    } else {
        text = format_shortest(plain);
    }
    if (with_unit) text += unit_;
    return text;
}

std::string FloatParameter::value_text(float normalized, bool with_unit) const {
    return plain_text(to_plain(normalized), with_unit);
}

std::optional<float> FloatParameter::text_to_normalized(std::string_view text) const {
    text = trim(text);
    std::optional<float> plain;
    if (text_to_value_) {
        // A custom reader gets the trimmed text with the unit still in it; only the default path
        // strips the unit.
        plain = text_to_value_(text);
    } else {
        plain = parse_float(strip_unit_repeats(text, unit_));
    }
    if (!plain || !std::isfinite(*plain)) return std::nullopt;
    return to_normalized(*plain);
}

bool FloatParameter::store_unmodulated(float u) const {
    const float un = to_normalized(u);
    unmodulated_.store(u, std::memory_order_relaxed);
    unmodulated_normalized_.store(un, std::memory_order_relaxed);
    const float o = modulation_offset_.load(std::memory_order_relaxed);
    float v = u;
    float n = un;
    // Without an offset the base is kept exactly, sparing it a round trip through the range and
    // the step. With one, 0.5 + 0.7 is held at 1.0 before it is mapped back.
    if (o != 0.0f) {
        n = num::clamp_ignore_nan(un + o, 0.0f, 1.0f);
        v = to_plain(n);
    }
    normalized_.store(n, std::memory_order_relaxed);
    const float old = value_.exchange(v, std::memory_order_relaxed);
    // Raised even when the result is false: with modulation holding the value at the maximum, the
    // base can still move.
    if (changes_) changes_->raise();
    return old != v;  // a NaN on either side counts as a change
}

bool FloatParameter::set_normalized(float normalized) const {
    if (!std::isfinite(normalized)) return false;
    return store_unmodulated(to_plain(normalized));
}

bool FloatParameter::set_plain(float plain) const {
    if (!std::isfinite(plain)) return false;
    // Clamped but not snapped: with a step of 0.5, an unmodulated 0.3 stays 0.3 here, while
    // set_normalized snaps.
    return store_unmodulated(num::clamp_ignore_nan(plain, range_.min(), range_.max()));
}

bool FloatParameter::set_modulation_offset(float offset) const {
    if (!std::isfinite(offset)) return false;
    // Stored first, because store_unmodulated reads the offset back. It replaces the former
    // offset, so 0 restores the base value.
    modulation_offset_.store(offset, std::memory_order_relaxed);
    return store_unmodulated(unmodulated_value());
}

}  // namespace karvel::params
