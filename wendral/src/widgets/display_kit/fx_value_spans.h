#pragma once
// The ranges of the effect parameters that the effect panel hands to the displays as plain
// numbers. A restored state may hold any finite float (a flanger feedback of 5), so each display
// limits its inputs to these before any arithmetic; NaN takes the parameter's default.
#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/util/numeric.h"

namespace wendral::widgets {

struct ValueSpan {
    float lo = 0.0f;
    float hi = 1.0f;
    float fallback = 0.0f;

    float operator()(float v) const { return karvel::num::clamp_or(v, lo, hi, fallback); }
};

namespace fx_spans {
inline constexpr const karvel::effects::FxSettings& d = karvel::effects::FxSettings::DEFAULTS;

inline constexpr ValueSpan filter_cutoff{20.0f, 20000.0f, d.filter_cutoff};
inline constexpr ValueSpan filter_res{0.0f, 1.0f, d.filter_res};
inline constexpr ValueSpan dist_drive{1.0f, 20.0f, d.dist_drive};
inline constexpr ValueSpan dist_tone{0.0f, 1.0f, d.dist_tone};
inline constexpr ValueSpan dist_bias{-1.0f, 1.0f, d.dist_bias};
inline constexpr ValueSpan dist_lcut{20.0f, 800.0f, d.dist_lcut};
inline constexpr ValueSpan dist_pres{0.0f, 12.0f, d.dist_pres};
inline constexpr ValueSpan dist_xover{60.0f, 500.0f, d.dist_xover};
inline constexpr ValueSpan dist_keep{0.0f, 1.0f, d.dist_keep};
inline constexpr ValueSpan chorus_rate{0.05f, 10.0f, d.chorus_rate};
inline constexpr ValueSpan chorus_depth{0.0f, 15.0f, d.chorus_depth};
inline constexpr ValueSpan chorus_delay{1.0f, 25.0f, d.chorus_delay};
inline constexpr ValueSpan chorus_spread{0.0f, 1.0f, d.chorus_spread};
inline constexpr ValueSpan chorus_phase{0.0f, 180.0f, d.chorus_phase};
inline constexpr ValueSpan chorus_tone{1000.0f, 20000.0f, d.chorus_tone};
inline constexpr ValueSpan chorus_drift{0.0f, 1.0f, d.chorus_drift};
inline constexpr ValueSpan flanger_rate{0.05f, 10.0f, d.flanger_rate};
inline constexpr ValueSpan flanger_depth{0.1f, 7.0f, d.flanger_depth};
inline constexpr ValueSpan flanger_delay{1.0f, 15.0f, d.flanger_delay};
inline constexpr ValueSpan flanger_fb{-0.95f, 0.95f, d.flanger_fb};
inline constexpr ValueSpan flanger_mix{0.0f, 1.0f, d.flanger_mix};
inline constexpr ValueSpan flanger_phase{0.0f, 180.0f, d.flanger_phase};
inline constexpr ValueSpan flanger_damp{500.0f, 20000.0f, d.flanger_damp};
inline constexpr ValueSpan delay_time{0.02f, 2.0f, d.delay_time};
inline constexpr ValueSpan delay_fb{0.0f, 0.95f, d.delay_fb};
inline constexpr ValueSpan reverb_size{0.0f, 1.0f, d.reverb_size};
inline constexpr ValueSpan reverb_damp{0.0f, 1.0f, d.reverb_damp};
inline constexpr ValueSpan reverb_width{0.0f, 1.0f, d.reverb_width};
inline constexpr ValueSpan reverb_pre{0.0f, 0.25f, 0.0f};
inline constexpr ValueSpan rotary_dist{0.4f, 2.0f, d.rotary_dist};
inline constexpr ValueSpan rotary_spread{0.0f, 180.0f, d.rotary_spread};
}  // namespace fx_spans

}  // namespace wendral::widgets
