#pragma once
// The few things the format wrappers need of a parameter, whatever its kind: host
// presentation, host writes, smoothing and the saved-state value. The wrappers reach the
// parameter model only through these functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/src/params/model/param_host_flags.h"
#include "karvel/src/params/model/param_ref.h"
#include "wrapper/core/json_reader.h"
#include "wrapper/core/json_writer.h"

namespace wrapper::params {

using karvel::params::ParamHostFlags;
using karvel::params::ParamRef;

const std::string& name(const ParamRef& p);
// Empty for enum parameters.
std::string unit(const ParamRef& p);
ParamHostFlags flags(const ParamRef& p);
// Number of steps for int, enum and bool parameters; nothing for continuous ones.
std::optional<std::uint32_t> step_count(const ParamRef& p);
float default_normalized(const ParamRef& p);
// The value as last set by host, editor or state, without host modulation.
float unmodulated_normalized(const ParamRef& p);

// A host's double value as a float for the normalized domain: clamped to -2..2 first (a
// normalized value or offset means the same there, and a huge double would not fit a float);
// NaN stays NaN for the caller to reject.
inline float host_value_to_f32(double v) {
    if (v != v) return static_cast<float>(v);
    return static_cast<float>(v < -2.0 ? -2.0 : (v > 2.0 ? 2.0 : v));
}

// Host writes. Each retargets the parameter's smoother when the sample rate is known (> 0),
// else makes it jump to the new value.
void set_normalized(const ParamRef& p, float normalized, float sample_rate);
void set_modulation_offset(const ParamRef& p, float offset, float sample_rate);
// Jumps the smoother to the current value (activation, after a state load).
void reset_smoother(const ParamRef& p);

std::string value_text(const ParamRef& p, float normalized, bool with_unit);
std::optional<float> text_to_normalized(const ParamRef& p, std::string_view text);

// The saved-state member value: {"f32":x}, {"i32":n}, {"bool":b} or {"string":"id"}.
void write_state_value(const ParamRef& p, json::Writer& out);

// A typed value of a saved state, already checked to be well formed.
struct StateValue {
    enum class Tag : std::uint8_t { f32, f32_null, i32, boolean, string };
    Tag tag = Tag::f32;
    float f32 = 0.0f;
    std::int32_t i32 = 0;
    bool boolean = false;
    std::string string;
};
// Applies the value when its tag fits the parameter's kind; otherwise nothing happens.
// Returns whether it was applied.
bool apply_state_value(const ParamRef& p, const StateValue& v);
// The value as apply_state_value would set it, with an enum's id turned into its index, so
// that applying it later cannot fail or allocate; nothing when it would not be applied.
std::optional<StateValue> resolve_state_value(const ParamRef& p, const StateValue& v);

}  // namespace wrapper::params
