/*
 * Forwards the wrappers' reads and writes to a ParamRef, branching on its kind only for units and
 * saved values. Host writes store a finite value, then move the smoother. On load,
 * resolve_state_value checks and converts a saved value without changing the parameter, and
 * apply_state_value sets it later. Both must accept the same tags for each kind, or a resolved
 * value could be refused when applied.
 */
#include "wrapper/core/param_access.h"

#include <cmath>

namespace wrapper::params {

using karvel::params::ParamKind;

const std::string& name(const ParamRef& p) { return p.name(); }

std::string unit(const ParamRef& p) { return p.kind() == ParamKind::enum_kind ? std::string() : p.unit(); }

ParamHostFlags flags(const ParamRef& p) { return p.flags(); }

std::optional<std::uint32_t> step_count(const ParamRef& p) {
    const auto n = p.step_count();
    if (!n) return std::nullopt;
    // A negative count becomes 0; cast directly, -1 would turn into 4294967295 steps.
    return static_cast<std::uint32_t>(*n < 0 ? 0 : *n);
}

float default_normalized(const ParamRef& p) { return p.default_normalized(); }

float unmodulated_normalized(const ParamRef& p) { return p.unmodulated_normalized_value(); }

namespace {
// Ramps to the new value at a known rate; without one the smoother jumps there.
void retarget(const ParamRef& p, float sample_rate) {
    if (sample_rate > 0.0f)
        p.smoother_set_target(sample_rate);
    else
        p.smoother_reset();
}
}  // namespace

void set_normalized(const ParamRef& p, float normalized, float sample_rate) {
    // NaN and infinities are dropped before anything is stored, so value and smoother stay as they
    // were; host_value_to_f32 lets NaN through for this check to catch.
    if (!std::isfinite(normalized)) return;
    p.set_normalized(normalized);
    // Comes after the store, because the smoother call is given only the sample rate, not the new
    // value.
    retarget(p, sample_rate);
}

void set_modulation_offset(const ParamRef& p, float offset, float sample_rate) {
    if (!std::isfinite(offset)) return;
    p.set_modulation_offset(offset);
    retarget(p, sample_rate);
}

void reset_smoother(const ParamRef& p) { p.smoother_reset(); }

std::string value_text(const ParamRef& p, float normalized, bool with_unit) { return p.value_text(normalized, with_unit); }

std::optional<float> text_to_normalized(const ParamRef& p, std::string_view text) { return p.text_to_normalized(text); }

void write_state_value(const ParamRef& p, json::Writer& out) {
    out.begin_object();
    // Unmodulated values are written, so passing host modulation does not end up in the saved
    // state.
    switch (p.kind()) {
        case ParamKind::float_kind:
            out.key("f32");
            out.number_f32(p.as_float()->unmodulated_value());  // null when not finite
            break;
        case ParamKind::int_kind:
            out.key("i32");
            out.number_i32(p.as_int()->unmodulated_value());
            break;
        case ParamKind::bool_kind:
            out.key("bool");
            out.boolean(p.as_bool()->unmodulated_value());
            break;
        case ParamKind::enum_kind: {
            const auto* e = p.as_enum();
            out.key("string");
            // Saved by id rather than index, so the record does not depend on the order of the
            // variants.
            out.string(e->variant_id(e->unmodulated_value()));
            break;
        }
    }
    out.end_object();
}

bool apply_state_value(const ParamRef& p, const StateValue& v) {
    using Tag = StateValue::Tag;
    switch (p.kind()) {
        case ParamKind::float_kind:
            // A null (non-finite) float is not read back: the parameter keeps its value.
            if (v.tag != Tag::f32 || !std::isfinite(v.f32)) return false;
            // No smoother call is made in this function; apply_record resets the smoother
            // afterwards when the sample rate is known.
            p.as_float()->set_plain(v.f32);
            return true;
        case ParamKind::int_kind:
            if (v.tag != Tag::i32) return false;
            p.as_int()->set_plain(v.i32);
            return true;
        case ParamKind::bool_kind:
            if (v.tag != Tag::boolean) return false;
            p.as_bool()->set_plain(v.boolean);
            return true;
        // Takes an id as saved, whose lookup decides the result, or the index that
        // resolve_state_value produces.
        case ParamKind::enum_kind:
            if (v.tag == Tag::string) return p.as_enum()->set_from_id(v.string);
            if (v.tag == Tag::i32) {
                p.as_enum()->set_plain(v.i32);
                return true;
            }
            return false;
    }
    return false;
}

std::optional<StateValue> resolve_state_value(const ParamRef& p, const StateValue& v) {
    using Tag = StateValue::Tag;
    StateValue out;
    switch (p.kind()) {
        case ParamKind::float_kind:
            if (v.tag != Tag::f32 || !std::isfinite(v.f32)) return std::nullopt;
            out.tag = Tag::f32;
            out.f32 = v.f32;
            return out;
        case ParamKind::int_kind:
            if (v.tag != Tag::i32) return std::nullopt;
            out.tag = Tag::i32;
            out.i32 = v.i32;
            return out;
        case ParamKind::bool_kind:
            if (v.tag != Tag::boolean) return std::nullopt;
            out.tag = Tag::boolean;
            out.boolean = v.boolean;
            return out;
        case ParamKind::enum_kind: {
            if (v.tag != Tag::string && v.tag != Tag::i32) return std::nullopt;
            // An i32 is already an index, while an id may have no match. An id found at index 2
            // comes back as tag i32 with value 2, which apply_state_value sets without a lookup.
            const auto index = v.tag == Tag::i32 ? std::optional{v.i32} : p.as_enum()->index_of_id(v.string);
            if (!index) return std::nullopt;
            out.tag = Tag::i32;
            out.i32 = *index;
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace wrapper::params
