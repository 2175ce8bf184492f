#pragma once
// ParamRef: how the rest of the system addresses one parameter: a kind tag and the parameter
// object. Parameters live in their tree for the instance's whole life, so a ParamRef taken
// from a live tree never dangles. Plain values cross this interface as float (int and enum
// values are whole numbers, bools 0 or 1).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "karvel/src/params/model/bool_parameter.h"
#include "karvel/src/params/model/enum_parameter.h"
#include "karvel/src/params/model/float_parameter.h"
#include "karvel/src/params/model/int_parameter.h"

namespace karvel::params {

enum class ParamKind : std::uint8_t { float_kind = 0, int_kind = 1, bool_kind = 2, enum_kind = 3 };

class ParamRef {
public:
    ParamRef(const FloatParameter& p) : ptr_(&p) {}  // NOLINT: implicit on purpose
    ParamRef(const IntParameter& p) : ptr_(&p) {}    // NOLINT
    ParamRef(const BoolParameter& p) : ptr_(&p) {}   // NOLINT
    ParamRef(const EnumParameter& p) : ptr_(&p) {}   // NOLINT

    ParamKind kind() const { return static_cast<ParamKind>(ptr_.index()); }
    const FloatParameter* as_float() const { return get<const FloatParameter*>(); }
    const IntParameter* as_int() const { return get<const IntParameter*>(); }
    const BoolParameter* as_bool() const { return get<const BoolParameter*>(); }
    const EnumParameter* as_enum() const { return get<const EnumParameter*>(); }
    // The same parameter object.
    friend bool operator==(const ParamRef& a, const ParamRef& b) { return a.ptr_ == b.ptr_; }
    // Address of the parameter object, for maps keyed by parameter.
    const void* address() const;

    template <typename F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&](auto* p) -> decltype(auto) { return f(*p); }, ptr_);
    }

    // Fixed attributes.
    const std::string& name() const;
    const std::string& unit() const;  // empty for enum and bool parameters
    ParamHostFlags flags() const;
    // Steps hosts show: int max - min, enum n - 1, bool 1; none for float.
    std::optional<std::int32_t> step_count() const;
    // Step size of a stepped float parameter.
    std::optional<float> step_size() const;
    // Integer range of an int or enum parameter (enum: 0..n-1).
    std::optional<std::int32_t> int_min() const;
    std::optional<std::int32_t> int_max() const;
    // Plain bounds: the float range's min/max, the int range, enum 0..n-1, bool 0..1.
    float range_min() const;
    float range_max() const;
    // Variants of an enum parameter, 0 otherwise.
    std::int32_t variant_count() const;

    // Reads (any thread).
    float normalized_value() const;  // host modulation included
    float plain_value() const;       // host modulation included
    float unmodulated_normalized_value() const;
    float unmodulated_plain_value() const;
    float modulation_offset() const;
    float default_normalized() const;
    float default_plain() const;
    // The parameter's own mapping, normalized limited to 0..1.
    float to_plain(float normalized) const;
    float to_normalized(float plain) const;
    // Normalized value snapped to what the parameter can hold (int/enum steps, bool 0/1).
    float preview_normalized(float normalized) const;

    // Text for a normalized value, with or without the unit (enum: the variant name).
    std::string value_text(float normalized, bool with_unit) const;
    // Current value with unit, as the editor's controls show it.
    std::string display_text() const;
    // Typed text to a normalized value; nothing when it does not read.
    std::optional<float> text_to_normalized(std::string_view text) const;

    // Writes; each returns whether the current value changed. A non-finite argument is
    // ignored.
    bool set_normalized(float normalized) const;
    // Clamped into the range; int and enum values are rounded, bools are on above 0.5.
    bool set_plain(float plain) const;
    bool set_modulation_offset(float offset) const;

    // Smoother control for the wrapper: retarget to the current value at this sample rate,
    // or jump to it. Bool parameters have no smoother; both do nothing for them.
    void smoother_set_target(float sample_rate) const;
    void smoother_reset() const;
    // Construction of the tree only: the parameter's writes raise `changes` from now on.
    void count_changes_in(const ChangeCount* changes) const;

private:
    template <typename P>
    P get() const {
        const P* p = std::get_if<P>(&ptr_);
        return p ? *p : nullptr;
    }

    std::variant<const FloatParameter*, const IntParameter*, const BoolParameter*, const EnumParameter*> ptr_;
};

}  // namespace karvel::params
