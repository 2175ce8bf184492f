#pragma once
// One description per effect: each float parameter of its group in knob order, with the
// settings member the per-sample record carries it in, its knob label, the modulation
// destination it serves and that destination's label, and its plain range (also the span the
// displays hold it to). The snapshot, the knob lists, the modulation table, the preset load,
// the destination labels and the display spans are all built from these tables, so a field is
// described once. Only constants here: nothing runs at load.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_params.h"

namespace karvel::params::fx {

inline constexpr std::uint8_t k_no_fx_mod_index = 255;

template <typename Group>
struct FxField {
    FloatParameter Group::*param = nullptr;
    // None: the field stays out of the per-sample record (and is neither smoothed there nor set
    // by a preset load).
    float effects::FxSettings::*setting = nullptr;
    std::string_view label;
    // Effect modulation index 0..22 (destination = index + 10), or k_no_fx_mod_index.
    std::uint8_t mod_index = k_no_fx_mod_index;
    std::string_view mod_label = {};
    float lo = 0.0f;
    float hi = 1.0f;

    constexpr bool in_record() const { return setting != nullptr; }

    // What a display shows for a non-finite value: the factory setting.
    constexpr float fallback() const { return setting ? effects::FxSettings::DEFAULTS.*setting : 0.0f; }
};

template <typename Group, std::size_t N>
struct FxDescription {
    EffectKind kind;
    Group FxParams::*group;
    std::array<FxField<Group>, N> fields;
};

namespace fx_field_tables {
using S = effects::FxSettings;
using K = EffectKind;
constexpr std::uint8_t none = k_no_fx_mod_index;

inline constexpr FxDescription<FilterParams, 3> k_filter{
    K::Filter,
    &FxParams::filter,
    {{
        {&FilterParams::cutoff, &S::filter_cutoff, "Cutoff", 0, "FX Filter Cutoff", 20.0f, 20000.0f},
        {&FilterParams::res, &S::filter_res, "Resonance", 1, "FX Filter Resonance", 0.0f, 1.0f},
        {&FilterParams::mix, &S::filter_mix, "Mix", 2, "FX Filter Mix", 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<DistortionParams, 8> k_distortion{
    K::Distortion,
    &FxParams::distortion,
    {{
        {&DistortionParams::drive, &S::dist_drive, "Drive", 3, "FX Distortion Drive", 1.0f, 20.0f},
        {&DistortionParams::tone, &S::dist_tone, "Tone", 4, "FX Distortion Tone", 0.0f, 1.0f},
        {&DistortionParams::mix, &S::dist_mix, "Mix", 5, "FX Distortion Mix", 0.0f, 1.0f},
        {&DistortionParams::bias, &S::dist_bias, "Bias", none, {}, -1.0f, 1.0f},
        {&DistortionParams::lcut, &S::dist_lcut, "Low cut", none, {}, 20.0f, 800.0f},
        {&DistortionParams::pres, &S::dist_pres, "Presence", none, {}, 0.0f, 12.0f},
        {&DistortionParams::xover, &S::dist_xover, "Crossover", none, {}, 60.0f, 500.0f},
        {&DistortionParams::keep, &S::dist_keep, "Low keep", none, {}, 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<ChorusParams, 8> k_chorus{
    K::Chorus,
    &FxParams::chorus,
    {{
        {&ChorusParams::rate, &S::chorus_rate, "Rate", 6, "FX Chorus Rate", 0.05f, 10.0f},
        {&ChorusParams::depth, &S::chorus_depth, "Depth", 7, "FX Chorus Depth", 0.0f, 15.0f},
        {&ChorusParams::delay, &S::chorus_delay, "Time", none, {}, 1.0f, 25.0f},
        {&ChorusParams::mix, &S::chorus_mix, "Mix", 8, "FX Chorus Mix", 0.0f, 1.0f},
        {&ChorusParams::spread, &S::chorus_spread, "Spread", none, {}, 0.0f, 1.0f},
        {&ChorusParams::phase, &S::chorus_phase, "Phase", none, {}, 0.0f, 180.0f},
        {&ChorusParams::tone, &S::chorus_tone, "Tone", none, {}, 1000.0f, 20000.0f},
        {&ChorusParams::drift, &S::chorus_drift, "Drift", none, {}, 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<FlangerParams, 7> k_flanger{
    K::Flanger,
    &FxParams::flanger,
    {{
        {&FlangerParams::delay, &S::flanger_delay, "Time", none, {}, 1.0f, 15.0f},
        {&FlangerParams::fb, &S::flanger_fb, "Feedback", 11, "FX Flanger Feedback", -0.95f, 0.95f},
        {&FlangerParams::rate, &S::flanger_rate, "Rate", 9, "FX Flanger Rate", 0.05f, 10.0f},
        {&FlangerParams::depth, &S::flanger_depth, "Depth", 10, "FX Flanger Depth", 0.1f, 7.0f},
        {&FlangerParams::mix, &S::flanger_mix, "Mix", 12, "FX Flanger Mix", 0.0f, 1.0f},
        {&FlangerParams::phase, &S::flanger_phase, "Phase", none, {}, 0.0f, 180.0f},
        {&FlangerParams::damp, &S::flanger_damp, "Damp", none, {}, 500.0f, 20000.0f},
    }}};

inline constexpr FxDescription<DelayParams, 5> k_delay{
    K::Delay,
    &FxParams::delay,
    {{
        {&DelayParams::time, &S::delay_time, "Time", 13, "FX Delay Time", 0.02f, 2.0f},
        {&DelayParams::fb, &S::delay_fb, "Feedback", 14, "FX Delay Feedback", 0.0f, 0.95f},
        {&DelayParams::lcut, &S::delay_lcut, "Low cut", none, {}, 20.0f, 2000.0f},
        {&DelayParams::hcut, &S::delay_hcut, "High cut", none, {}, 500.0f, 20000.0f},
        {&DelayParams::mix, &S::delay_mix, "Mix", 15, "FX Delay Mix", 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<ReverbParams, 5> k_reverb{
    K::Reverb,
    &FxParams::reverb,
    {{
        {&ReverbParams::size, &S::reverb_size, "Size", 16, "FX Reverb Size", 0.0f, 1.0f},
        {&ReverbParams::damp, &S::reverb_damp, "Damping", 17, "FX Reverb Damp", 0.0f, 1.0f},
        {&ReverbParams::width, &S::reverb_width, "Width", none, {}, 0.0f, 1.0f},
        {&ReverbParams::pre, nullptr, "Pre-delay", none, {}, 0.0f, 0.25f},
        {&ReverbParams::mix, &S::reverb_mix, "Mix", 18, "FX Reverb Mix", 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<EqParams, 10> k_eq{
    K::Eq,
    &FxParams::eq,
    {{
        {&EqParams::mfreq, &S::eq_mfreq, "Mid freq", 20, "FX EQ Mid Freq", 100.0f, 10000.0f},
        {&EqParams::mgain, &S::eq_mgain, "Mid gain", 21, "FX EQ Mid Gain", -18.0f, 18.0f},
        {&EqParams::lfreq, &S::eq_lfreq, "Low", none, {}, 30.0f, 500.0f},
        {&EqParams::lgain, &S::eq_lgain, "Low gain", 19, "FX EQ Low Gain", -18.0f, 18.0f},
        {&EqParams::mq, &S::eq_mq, "Q", none, {}, 0.3f, 8.0f},
        {&EqParams::hfreq, &S::eq_hfreq, "High", none, {}, 1000.0f, 16000.0f},
        {&EqParams::hgain, &S::eq_hgain, "High gain", 22, "FX EQ High Gain", -18.0f, 18.0f},
        {&EqParams::lcut, &S::eq_lcut, "Low cut", none, {}, 20.0f, 1000.0f},
        {&EqParams::hcut, &S::eq_hcut, "High cut", none, {}, 1000.0f, 20000.0f},
        {&EqParams::mix, &S::eq_mix, "Mix", none, {}, 0.0f, 1.0f},
    }}};

inline constexpr FxDescription<RotaryParams, 4> k_rotary{
    K::Rotary,
    &FxParams::rotary,
    {{
        {&RotaryParams::spread, &S::rotary_spread, "Spread", none, {}, 0.0f, 180.0f},
        {&RotaryParams::dist, &S::rotary_dist, "Distance", none, {}, 0.4f, 2.0f},
        {&RotaryParams::bal, &S::rotary_bal, "Balance", none, {}, -1.0f, 1.0f},
        {&RotaryParams::mix, &S::rotary_mix, "Mix", none, {}, 0.0f, 1.0f},
    }}};
}  // namespace fx_field_tables

// Calls visit.template operator()<description>() for each effect, in EffectKind order: the one
// list of the descriptions. With a lambda: [&]<const auto& D>() { ... }.
template <typename Visit>
constexpr void visit_fx_descriptions(Visit&& visit) {
    namespace t = fx_field_tables;
    visit.template operator()<t::k_filter>();
    visit.template operator()<t::k_distortion>();
    visit.template operator()<t::k_chorus>();
    visit.template operator()<t::k_flanger>();
    visit.template operator()<t::k_delay>();
    visit.template operator()<t::k_reverb>();
    visit.template operator()<t::k_eq>();
    visit.template operator()<t::k_rotary>();
}

// The field of a group member, found at compile time.
template <const auto& D, typename Group>
consteval const FxField<Group>& fx_field_of(FloatParameter Group::*param) {
    for (const FxField<Group>& f : D.fields)
        if (f.param == param) return f;
    throw "no such field";
}

namespace fx_field_checks {
consteval bool descriptions_in_kind_order() {
    std::size_t next = 0;
    bool ok = true;
    visit_fx_descriptions([&]<const auto & D>() { ok = ok && effects::index_of(D.kind) == next++; });
    return ok && next == effects::k_effect_count;
}
consteval std::size_t settings_float_count() {
    std::size_t n = 0;
    visit_fx_descriptions([&]<const auto & D>() {
        for (const auto& f : D.fields) n += f.in_record() ? 1 : 0;
    });
    return n;
}
static_assert(descriptions_in_kind_order());
static_assert(settings_float_count() == effects::k_fx_settings_float_count);
}  // namespace fx_field_checks

}  // namespace karvel::params::fx
