/*
 * Gives the float, integer, bool and enum parameters one interface in which plain values are
 * floats. Most calls are forwarded by visit to the parameter's own method, and compile-time
 * branches cover the kinds that need a conversion or lack a feature. Integers and enums are
 * rounded on the way in, and bools switch at 0.5. Setters return what the parameter reports, so a
 * false result means that its current value did not change.
 */
#include "karvel/src/params/model/param_ref.h"

#include <cmath>
#include <type_traits>

#include "karvel/src/util/numeric.h"

namespace karvel::params {
namespace {

// These select branches with if constexpr, so a call such as step_count() is never compiled for a
// FloatParameter, which has no such method.
template <typename P>
constexpr bool is_float = std::is_same_v<P, FloatParameter>;
template <typename P>
constexpr bool is_int = std::is_same_v<P, IntParameter>;
template <typename P>
constexpr bool is_bool = std::is_same_v<P, BoolParameter>;
template <typename P>
constexpr bool is_enum = std::is_same_v<P, EnumParameter>;

// Saturates because casting a float beyond the 32-bit range to an integer is undefined in C++.
std::int32_t to_int(float plain) { return num::round_saturating<std::int32_t>(plain); }

}  // namespace

const void* ParamRef::address() const {
    return visit([](const auto& p) -> const void* { return &p; });
}

const std::string& ParamRef::name() const {
    // The return type must be spelled out: a plain lambda would return a copy of the string, and
    // the reference handed to the caller would dangle.
    return visit([](const auto& p) -> const std::string& { return p.name(); });
}

const std::string& ParamRef::unit() const {
    return visit([](const auto& p) -> const std::string& { return p.unit(); });
}

ParamHostFlags ParamRef::flags() const {
    return visit([](const auto& p) { return p.flags(); });
}

std::optional<std::int32_t> ParamRef::step_count() const {
    // The explicit return type gives every kind the same result; otherwise the branches would
    // deduce different types.
    return visit([](const auto& p) -> std::optional<std::int32_t> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (is_float<P>) {
            return std::nullopt;
        } else if constexpr (is_bool<P>) {
            return 1;
        } else {
            return p.step_count();
        }
    });
}

std::optional<float> ParamRef::step_size() const {
    const FloatParameter* f = as_float();
    return f ? f->step_size() : std::nullopt;
}

std::optional<std::int32_t> ParamRef::int_min() const {
    if (const IntParameter* i = as_int()) return i->range().min();
    if (as_enum()) return 0;
    return std::nullopt;
}

std::optional<std::int32_t> ParamRef::int_max() const {
    if (const IntParameter* i = as_int()) return i->range().max();
    // Variants count from 0, so three of them span 0 to 2.
    if (const EnumParameter* e = as_enum()) return e->variant_count() - 1;
    return std::nullopt;
}

float ParamRef::range_min() const {
    if (const FloatParameter* f = as_float()) return f->range().min();
    if (const IntParameter* i = as_int()) return static_cast<float>(i->range().min());
    // Enums and bools both start at 0.
    return 0.0f;
}

float ParamRef::range_max() const {
    if (const FloatParameter* f = as_float()) return f->range().max();
    if (const IntParameter* i = as_int()) return static_cast<float>(i->range().max());
    if (const EnumParameter* e = as_enum()) return static_cast<float>(e->variant_count() - 1);
    return 1.0f;
}

std::int32_t ParamRef::variant_count() const {
    const EnumParameter* e = as_enum();
    // Zero tells the caller that this is not an enum.
    return e ? e->variant_count() : 0;
}

float ParamRef::normalized_value() const {
    return visit([](const auto& p) { return p.normalized_value(); });
}

float ParamRef::plain_value() const {
    // A float holds integers exactly up to 2^24; beyond that, a large integer value may come out
    // rounded.
    return visit([](const auto& p) { return static_cast<float>(p.value()); });
}

float ParamRef::unmodulated_normalized_value() const {
    return visit([](const auto& p) { return p.unmodulated_normalized_value(); });
}

float ParamRef::unmodulated_plain_value() const {
    return visit([](const auto& p) { return static_cast<float>(p.unmodulated_value()); });
}

float ParamRef::modulation_offset() const {
    return visit([](const auto& p) { return p.modulation_offset(); });
}

float ParamRef::default_normalized() const {
    return visit([](const auto& p) { return p.default_normalized(); });
}

float ParamRef::default_plain() const {
    return visit([](const auto& p) { return static_cast<float>(p.default_value()); });
}

float ParamRef::to_plain(float normalized) const {
    return visit([normalized](const auto& p) -> float {
        using P = std::decay_t<decltype(p)>;
        if constexpr (is_bool<P>) {
            // The fraction is kept, so 0.3 stays 0.3; preview_normalized is the one that decides
            // between on and off.
            return num::clamp_ignore_nan(normalized, 0.0f, 1.0f);
        } else {
            return static_cast<float>(p.to_plain(normalized));
        }
    });
}

float ParamRef::to_normalized(float plain) const {
    return visit([plain](const auto& p) -> float {
        using P = std::decay_t<decltype(p)>;
        if constexpr (is_float<P>) {
            return p.to_normalized(plain);
        } else if constexpr (is_bool<P>) {
            return num::clamp_ignore_nan(plain, 0.0f, 1.0f);
        } else {
            // Rounded to the nearest integer before mapping, so 2.6 is treated as 3.
            return p.to_normalized(to_int(plain));
        }
    });
}

// Shows where a normalized value would land, without storing it: an integer range of 0 to 4 turns
// 0.3 into 1 and then 0.25. Modulation plays no part.
float ParamRef::preview_normalized(float normalized) const {
    return visit([normalized](const auto& p) -> float {
        using P = std::decay_t<decltype(p)>;
        if constexpr (is_bool<P>) {
            // Exactly 0.5 counts as off, the same threshold set_plain uses.
            return normalized > 0.5f ? 1.0f : 0.0f;
        } else {
            return p.to_normalized(p.to_plain(normalized));
        }
    });
}

std::string ParamRef::value_text(float normalized, bool with_unit) const {
    return visit([&](const auto& p) { return p.value_text(normalized, with_unit); });
}

std::string ParamRef::display_text() const {
    return visit([](const auto& p) { return p.display_text(); });
}

std::optional<float> ParamRef::text_to_normalized(std::string_view text) const {
    return visit([text](const auto& p) { return p.text_to_normalized(text); });
}

bool ParamRef::set_normalized(float normalized) const {
    return visit([normalized](const auto& p) { return p.set_normalized(normalized); });
}

bool ParamRef::set_plain(float plain) const {
    // Checked before any conversion, because afterwards it would be lost: infinity would turn a
    // bool on, NaN would turn it off, and the integer setters have no way to tell.
    if (!std::isfinite(plain)) return false;
    return visit([plain](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (is_float<P>) {
            return p.set_plain(plain);
        } else if constexpr (is_bool<P>) {
            return p.set_plain(plain > 0.5f);
        } else {
            return p.set_plain(to_int(plain));
        }
    });
}

bool ParamRef::set_modulation_offset(float offset) const {
    return visit([offset](const auto& p) { return p.set_modulation_offset(offset); });
}

void ParamRef::smoother_set_target(float sample_rate) const {
    visit([sample_rate](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        // The target is the current value with modulation included, so this has to be called after
        // a change for the smoother to learn of it. Bools are left out at compile time.
        if constexpr (!is_bool<P>) p.smoothed().set_target(sample_rate, p.value());
    });
}

void ParamRef::smoother_reset() const {
    visit([](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        // Hands over the same modulated value as smoother_set_target, but needs no sample rate.
        if constexpr (!is_bool<P>) p.smoothed().reset(p.value());
    });
}

void ParamRef::count_changes_in(const ChangeCount* changes) const {
    // For float and integer parameters this sets a plain pointer, not an atomic, so it must be
    // done before other threads can write the parameter. The count must outlive the parameter's
    // last write.
    visit([changes](const auto& p) { p.count_changes_in(changes); });
}

}  // namespace karvel::params
