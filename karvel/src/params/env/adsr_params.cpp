/*
 * Builds an envelope's four parameters from a group name and defaults, with one helper giving the
 * three times the same unit, text and smoothing, and lists them under short ids.
 */
#include "karvel/src/params/env/adsr_params.h"

namespace karvel::params::env {
namespace {

constexpr float k_decay_skew = 0.35355339f;  // 2^-1.5

FloatParameter time_param(std::string name, float def, float min, float max, float skew) {
    return FloatParameter(std::move(name), def, ValueRange::skewed(min, max, skew))
        .with_unit(" s")
        .with_value_to_text(fixed_decimals_text(3))
        .with_smoother(SmoothingKind::linear(20.0f));
}

}  // namespace

AdsrParams AdsrParams::make(const std::string& group, float attack, float decay, float sustain, float release) {
    // Initialized by position, so the order must match the members in the header; swapping two
    // would still compile but exchange their ranges and names.
    return AdsrParams{
        time_param(group + " Attack", attack, 0.0001f, 5.0f, 0.25f),
        time_param(group + " Decay", decay, 0.001f, 8.0f, k_decay_skew),
        FloatParameter(group + " Sustain", sustain, ValueRange::linear(0.0f, 1.0f))
            .with_value_to_text(fixed_decimals_text(2))
            .with_smoother(SmoothingKind::linear(20.0f)),
        time_param(group + " Release", release, 0.001f, 8.0f, k_decay_skew),
    };
}

// The ids leave out the group name, so two envelopes list the same four.
ParamList AdsrParams::list_params() const {
    return ParamList{
        {"atk", attack, ""},
        {"dec", decay, ""},
        {"sus", sustain, ""},
        {"rel", release, ""},
    };
}

}  // namespace karvel::params::env
