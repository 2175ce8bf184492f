#include "wendral/src/gestures/param_gesture.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/util/numeric.h"

namespace wendral::gestures {

namespace {
float clamp01(float n) { return std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f; }

// Integer at a normalized value: min + round((max - min) * n), halves away from zero.
std::int32_t int_at(ParamRef p, float n) {
    const std::int32_t lo = p.int_min().value_or(0), hi = p.int_max().value_or(0);
    return lo + karvel::num::round_saturating<std::int32_t>(static_cast<double>(hi - lo) * clamp01(n));
}
float int_normalized(ParamRef p, std::int32_t v) {
    const std::int32_t lo = p.int_min().value_or(0), hi = p.int_max().value_or(0);
    if (hi <= lo) return 0.0f;
    return clamp01(static_cast<float>(static_cast<double>(v - lo) / static_cast<double>(hi - lo)));
}
// An index that names no variant counts as the first.
std::int32_t variant_of(ParamRef p, std::int32_t index) { return index >= 0 && index < p.variant_count() ? index : 0; }
std::int32_t current_int(ParamRef p) { return karvel::num::round_saturating<std::int32_t>(p.unmodulated_plain_value()); }

// Plain values equal for the purpose of publishing; NaN is never equal.
bool same(float a, float b) { return a == b; }

void float_set(GestureList& out, ParamRef p, float plain) {
    if (!same(plain, p.unmodulated_plain_value())) out.push_back(ParamGesture::set(p, p.to_normalized(plain)));
}
}  // namespace

void set_float_param(GestureList& out, ParamRef p, float normalized) {
    if (!std::isfinite(normalized)) return;  // a control that computed no number moves nothing
    const float n = clamp01(normalized);
    // Asked for the position it holds (a drag that has not moved along its axis): no change,
    // although the range's mapping may not carry the plain value there and back exactly.
    if (n == p.unmodulated_normalized_value()) return;
    // The parameter's own mapping snaps to its step size.
    float_set(out, p, p.to_plain(n));
}

void set_int_param(GestureList& out, ParamRef p, float normalized) {
    if (!std::isfinite(normalized)) return;
    const std::int32_t i = int_at(p, normalized);
    if (i != current_int(p)) out.push_back(ParamGesture::set(p, int_normalized(p, i)));
}

void set_enum_param(GestureList& out, ParamRef p, float normalized) {
    if (!std::isfinite(normalized)) return;
    const std::int32_t i = variant_of(p, int_at(p, normalized));
    if (i != variant_of(p, current_int(p))) out.push_back(ParamGesture::set(p, int_normalized(p, i)));
}

void reset_float_param(GestureList& out, ParamRef p) {
    out.push_back(ParamGesture::begin(p));
    float_set(out, p, p.to_plain(p.to_normalized(p.default_plain())));
    out.push_back(ParamGesture::end(p));
}

void reset_int_param(GestureList& out, ParamRef p) {
    out.push_back(ParamGesture::begin(p));
    const std::int32_t target = int_at(p, p.default_normalized());
    if (target != current_int(p)) out.push_back(ParamGesture::set(p, int_normalized(p, target)));
    out.push_back(ParamGesture::end(p));
}

void reset_enum_param(GestureList& out, ParamRef p) {
    out.push_back(ParamGesture::begin(p));
    const std::int32_t target = variant_of(p, int_at(p, p.default_normalized()));
    if (target != variant_of(p, current_int(p))) out.push_back(ParamGesture::set(p, int_normalized(p, target)));
    out.push_back(ParamGesture::end(p));
}

void publish(runtime::Shell& shell, const GestureList& gestures) {
    for (const auto& g : gestures) shell.publish(g);
}

#define WENDRAL_SHELL_FORM(name, ...)                                    \
    void name(runtime::Shell& shell, ParamRef p __VA_OPT__(, float n)) { \
        GestureList list;                                                \
        name(list, p __VA_OPT__(, n));                                   \
        publish(shell, list);                                            \
    }
WENDRAL_SHELL_FORM(set_float_param, n)
WENDRAL_SHELL_FORM(set_int_param, n)
WENDRAL_SHELL_FORM(set_enum_param, n)
WENDRAL_SHELL_FORM(reset_float_param)
WENDRAL_SHELL_FORM(reset_int_param)
WENDRAL_SHELL_FORM(reset_enum_param)
#undef WENDRAL_SHELL_FORM

}  // namespace wendral::gestures
