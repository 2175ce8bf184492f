/*
 * Keeps an on/off value in two forms, the base value that was set and the current value after
 * modulation, each also as a 0..1 number. Every setter ends in store_unmodulated(), which
 * recomputes the current pair from the base and the stored offset and then raises the change
 * count. The atomics are written one by one with relaxed order, so a reader on another thread can
 * briefly see a mix of old and new.
 */
#include "karvel/src/params/model/bool_parameter.h"

#include <cmath>

#include "karvel/src/params/model/text_format.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params {

BoolParameter::BoolParameter(std::string name, bool default_value) : name_(std::move(name)), default_(default_value) {
    value_.store(default_value);
    unmodulated_.store(default_value);
    normalized_.store(default_value ? 1.0f : 0.0f);
    unmodulated_normalized_.store(default_value ? 1.0f : 0.0f);
}

// Atomics cannot be moved, so their values are loaded one at a time; move a parameter only while
// no other thread writes it. The change count pointer goes along.
BoolParameter::BoolParameter(BoolParameter&& o) noexcept
    : name_(std::move(o.name_)), unit_(std::move(o.unit_)), value_to_text_(std::move(o.value_to_text_)),
      text_to_value_(std::move(o.text_to_value_)), flags_(o.flags_), default_(o.default_), value_(o.value()),
      normalized_(o.normalized_value()), unmodulated_(o.unmodulated_value()),
      unmodulated_normalized_(o.unmodulated_normalized_value()), modulation_offset_(o.modulation_offset()),
      changes_(o.changes_) {}

BoolParameter&& BoolParameter::with_value_to_text(BoolToText fn) && {
    set_value_to_text(std::move(fn));
    return std::move(*this);
}
BoolParameter&& BoolParameter::with_text_to_value(TextToBool fn) && {
    set_text_to_value(std::move(fn));
    return std::move(*this);
}
BoolParameter&& BoolParameter::with_flags(std::uint32_t bits) && {
    add_flags(bits);
    return std::move(*this);
}

std::string BoolParameter::plain_text(bool on) const {
    if (value_to_text_) return value_to_text_(on);
    return on ? "On" : "Off";
}

std::string BoolParameter::value_text(float normalized, bool with_unit) const {
    std::string text = plain_text(normalized > 0.5f);
    if (with_unit) text += unit_;
    return text;
}

std::optional<float> BoolParameter::text_to_normalized(std::string_view text) const {
    text = trim(text);
    if (text_to_value_) {
        // A custom parser can reject text with nullopt; the default below cannot, and reads
        // unknown text as off.
        const auto on = text_to_value_(text);
        if (!on) return std::nullopt;
        return *on ? 1.0f : 0.0f;
    }
    return (equals_ignore_ascii_case(text, "on") || equals_ignore_ascii_case(text, "true")) ? 1.0f : 0.0f;
}

bool BoolParameter::store_unmodulated(bool u) const {
    const float un = u ? 1.0f : 0.0f;
    unmodulated_.store(u, std::memory_order_relaxed);
    unmodulated_normalized_.store(un, std::memory_order_relaxed);
    const float o = modulation_offset_.load(std::memory_order_relaxed);
    bool v = u;
    float n = un;
    // Off with an offset of 0.7 gives 0.7 and so on; on with an offset of -0.5 gives exactly 0.5,
    // which is off because the comparison is strict.
    if (o != 0.0f) {
        n = num::clamp_ignore_nan(un + o, 0.0f, 1.0f);
        v = n > 0.5f;
    }
    normalized_.store(n, std::memory_order_relaxed);
    // The exchange returns the previous value, so the result tells whether the modulated state
    // flipped, not whether the base did.
    const bool changed = value_.exchange(v, std::memory_order_relaxed) != v;
    // Raised after all the stores, and even when the on/off state stayed, since the base or the
    // normalized number may differ.
    if (changes_) changes_->raise();
    return changed;
}

bool BoolParameter::set_normalized(float normalized) const {
    // Without this check NaN would compare as not above 0.5 and switch the parameter off.
    if (!std::isfinite(normalized)) return false;
    return store_unmodulated(normalized > 0.5f);
}

bool BoolParameter::set_plain(bool on) const { return store_unmodulated(on); }

bool BoolParameter::set_modulation_offset(float offset) const {
    if (!std::isfinite(offset)) return false;
    // Stored first because store_unmodulated() reads it back. An offset of 0 brings the current
    // value back to the base.
    modulation_offset_.store(offset, std::memory_order_relaxed);
    return store_unmodulated(unmodulated_value());
}

}  // namespace karvel::params
