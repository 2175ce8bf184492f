#pragma once
// How controls change parameters: they publish ParamGesture values (begin, set normalized,
// end, or all three at once) and the editor's update hands each to the host GUI context.
// A set is published only when the parameter's plain value would really change.
#include <cstdint>
#include <vector>

#include "editor_runtime/src/core/shell.h"
#include "karvel/src/params/model/param_ref.h"

namespace wendral::gestures {

using karvel::params::ParamRef;

struct ParamGesture {
    enum class Kind : std::uint32_t { begin = 0, set = 1, end = 2, one_shot = 3 };
    Kind kind = Kind::begin;
    float value = 0.0f;  // normalized; read for set and one_shot only
    ParamRef param;

    static ParamGesture begin(ParamRef p) { return {Kind::begin, 0.0f, p}; }
    static ParamGesture set(ParamRef p, float v) { return {Kind::set, v, p}; }
    static ParamGesture end(ParamRef p) { return {Kind::end, 0.0f, p}; }
    static ParamGesture one_shot(ParamRef p, float v) { return {Kind::one_shot, v, p}; }
};

// The list a control appends to while it handles one event.
using GestureList = std::vector<ParamGesture>;

// Set helpers: publish a Set only when the plain value (after step snapping), the integer or
// the variant changes; a non-finite normalized value publishes nothing. The caller brackets
// them with Begin and End.
void set_float_param(GestureList& out, ParamRef param, float normalized);
void set_int_param(GestureList& out, ParamRef param, float normalized);
void set_enum_param(GestureList& out, ParamRef param, float normalized);
// Resets: Begin, Set to the default only when different, End.
void reset_float_param(GestureList& out, ParamRef param);
void reset_int_param(GestureList& out, ParamRef param);
void reset_enum_param(GestureList& out, ParamRef param);

// The same, published straight into the runtime's shell.
void set_float_param(runtime::Shell& shell, ParamRef param, float normalized);
void set_int_param(runtime::Shell& shell, ParamRef param, float normalized);
void set_enum_param(runtime::Shell& shell, ParamRef param, float normalized);
void reset_float_param(runtime::Shell& shell, ParamRef param);
void reset_int_param(runtime::Shell& shell, ParamRef param);
void reset_enum_param(runtime::Shell& shell, ParamRef param);
void publish(runtime::Shell& shell, const GestureList& gestures);

}  // namespace wendral::gestures
