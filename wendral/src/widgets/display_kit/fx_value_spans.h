/*
 * Builds during compilation one small callable per listed effect parameter, which turns a raw
 * float into a value a display can calculate with. span_of looks a parameter up by its member
 * pointer in its effect's table and copies the limits and the default into a ValueSpan. A display
 * then calls the constant like a function, as in filter_res(v), and works on with the result. The
 * constants hold no mutable state, so the calls need no order.
 */
#pragma once
// The ranges of the effect parameters that the effect panel hands to the displays as plain
// numbers, taken from the effect descriptions. A restored state may hold any finite float (a
// flanger feedback of 5), so each display limits its inputs to these before any arithmetic;
// NaN takes the parameter's default.
#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/util/numeric.h"

namespace wendral::widgets {

// The member order lo, hi, fallback matters, because span_of fills the struct by position and
// floats swapped by mistake would still compile.
struct ValueSpan {
    float lo = 0.0f;
    float hi = 1.0f;
    float fallback = 0.0f;

    // With the member defaults, 5 gives 1, -0.2 gives 0 and NaN gives the fallback 0.
    float operator()(float v) const { return karvel::num::clamp_or(v, lo, hi, fallback); }
};

namespace fx_spans {
namespace fx = karvel::params::fx;
namespace tables = fx::fx_field_tables;

// A field's span as its effect's description gives it.
template <const auto& D, typename Group>
consteval ValueSpan span_of(karvel::params::FloatParameter Group::*param) {
    // The lookup has to be a constant expression, since the function is consteval: one that cannot
    // be evaluated at compile time stops the build.
    const auto& f = fx::fx_field_of<D>(param);
    return {f.lo, f.hi, f.fallback()};
}

// Each line names the table and the parameter struct separately, so a new line has to pair the two
// of the same effect.
inline constexpr ValueSpan filter_cutoff = span_of<tables::k_filter>(&fx::FilterParams::cutoff);
inline constexpr ValueSpan filter_res = span_of<tables::k_filter>(&fx::FilterParams::res);
inline constexpr ValueSpan dist_drive = span_of<tables::k_distortion>(&fx::DistortionParams::drive);
inline constexpr ValueSpan dist_tone = span_of<tables::k_distortion>(&fx::DistortionParams::tone);
inline constexpr ValueSpan dist_bias = span_of<tables::k_distortion>(&fx::DistortionParams::bias);
inline constexpr ValueSpan dist_lcut = span_of<tables::k_distortion>(&fx::DistortionParams::lcut);
inline constexpr ValueSpan dist_pres = span_of<tables::k_distortion>(&fx::DistortionParams::pres);
inline constexpr ValueSpan dist_xover = span_of<tables::k_distortion>(&fx::DistortionParams::xover);
inline constexpr ValueSpan dist_keep = span_of<tables::k_distortion>(&fx::DistortionParams::keep);
inline constexpr ValueSpan chorus_rate = span_of<tables::k_chorus>(&fx::ChorusParams::rate);
inline constexpr ValueSpan chorus_depth = span_of<tables::k_chorus>(&fx::ChorusParams::depth);
inline constexpr ValueSpan chorus_delay = span_of<tables::k_chorus>(&fx::ChorusParams::delay);
inline constexpr ValueSpan chorus_spread = span_of<tables::k_chorus>(&fx::ChorusParams::spread);
inline constexpr ValueSpan chorus_phase = span_of<tables::k_chorus>(&fx::ChorusParams::phase);
inline constexpr ValueSpan chorus_tone = span_of<tables::k_chorus>(&fx::ChorusParams::tone);
inline constexpr ValueSpan chorus_drift = span_of<tables::k_chorus>(&fx::ChorusParams::drift);
// Rate, depth, delay and phase also exist for the chorus, but each effect reads its own table, so
// a display has to use the constant with its own effect's prefix.
inline constexpr ValueSpan flanger_rate = span_of<tables::k_flanger>(&fx::FlangerParams::rate);
inline constexpr ValueSpan flanger_depth = span_of<tables::k_flanger>(&fx::FlangerParams::depth);
inline constexpr ValueSpan flanger_delay = span_of<tables::k_flanger>(&fx::FlangerParams::delay);
inline constexpr ValueSpan flanger_fb = span_of<tables::k_flanger>(&fx::FlangerParams::fb);
inline constexpr ValueSpan flanger_mix = span_of<tables::k_flanger>(&fx::FlangerParams::mix);
inline constexpr ValueSpan flanger_phase = span_of<tables::k_flanger>(&fx::FlangerParams::phase);
inline constexpr ValueSpan flanger_damp = span_of<tables::k_flanger>(&fx::FlangerParams::damp);
inline constexpr ValueSpan delay_time = span_of<tables::k_delay>(&fx::DelayParams::time);
inline constexpr ValueSpan delay_fb = span_of<tables::k_delay>(&fx::DelayParams::fb);
inline constexpr ValueSpan reverb_size = span_of<tables::k_reverb>(&fx::ReverbParams::size);
inline constexpr ValueSpan reverb_damp = span_of<tables::k_reverb>(&fx::ReverbParams::damp);
inline constexpr ValueSpan reverb_width = span_of<tables::k_reverb>(&fx::ReverbParams::width);
inline constexpr ValueSpan reverb_pre = span_of<tables::k_reverb>(&fx::ReverbParams::pre);
inline constexpr ValueSpan rotary_dist = span_of<tables::k_rotary>(&fx::RotaryParams::dist);
inline constexpr ValueSpan rotary_spread = span_of<tables::k_rotary>(&fx::RotaryParams::spread);
}  // namespace fx_spans

}  // namespace wendral::widgets
