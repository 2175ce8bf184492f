#pragma once
// One description per effect: each float parameter of its group in record order, with the
// settings member the per-sample record carries it in, its knob position and label, the
// modulation destination it serves and that destination's label, and its plain range (also the
// span the displays hold it to); and the record's choices as a preset load sets them. The
// snapshot, the knob lists, the modulation table, the preset load, the destination labels and
// the display spans are all built from these tables, so a field is described once. Only
// constants here: nothing runs at load.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/param_edit.h"

namespace karvel::params::fx {

inline constexpr std::uint8_t k_no_fx_mod_index = 255;

template <typename Group>
struct FxField {
    FloatParameter Group::*param = nullptr;
    // None: the field stays out of the per-sample record (and is neither smoothed there nor set
    // by a preset load).
    float effects::FxSettings::*setting = nullptr;
    std::uint8_t knob = 0;  // position in the knob list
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

// A choice of the record (a byte of the settings): how the snapshot reads it from its parameter,
// and the edit a preset load makes, placed among the fields (just before that of field `before`).
template <typename Group>
struct FxChoice {
    std::uint8_t before = 0;
    void (*snapshot)(effects::FxSettings&, const Group&) noexcept = nullptr;
    ParamEdit (*preset_edit)(const Group&, const effects::FxSettings&) = nullptr;
};

// The fields are in the order of the record (and of a preset load); `knob` gives the panel's.
template <typename Group, std::size_t N, std::size_t C>
struct FxDescription {
    EffectKind kind;
    std::uint8_t record_rank;  // place of the effect in the record and in a preset load
    Group FxParams::*group;
    std::array<FxField<Group>, N> fields;
    std::array<FxChoice<Group>, C> choices;
};

namespace fx_choice_kinds {
template <typename T>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*> {
    using type = C;
};
template <auto Param>
using GroupOf = typename MemberOf<decltype(Param)>::type;

// The parameter's index when it is 0..Last, else 0.
template <auto Param, auto Setting, std::int32_t Last>
void snapshot_within(effects::FxSettings& s, const GroupOf<Param>& group) noexcept {
    const std::int32_t v = (group.*Param).value();
    s.*Setting = v >= 0 && v <= Last ? static_cast<std::uint8_t>(v) : 0;
}
// The parameter's low byte, unclamped.
template <auto Param, auto Setting>
void snapshot_low_byte(effects::FxSettings& s, const GroupOf<Param>& group) noexcept {
    s.*Setting = static_cast<std::uint8_t>((group.*Param).value() & 0xff);
}
template <auto Param, auto Setting>
void snapshot_switch(effects::FxSettings& s, const GroupOf<Param>& group) noexcept {
    s.*Setting = (group.*Param).value() ? 1 : 0;
}

// The parameter set to the index the byte holds.
template <auto Param, auto Setting>
ParamEdit load_index(const GroupOf<Param>& group, const effects::FxSettings& s) {
    const auto& p = group.*Param;
    return {p, p.to_normalized(s.*Setting)};
}
// The switch on exactly when the byte is not 0.
template <auto Param, auto Setting>
ParamEdit load_switch(const GroupOf<Param>& group, const effects::FxSettings& s) {
    return {group.*Param, s.*Setting != 0 ? 1.0f : 0.0f};
}
}  // namespace fx_choice_kinds

// A menu of Last + 1 entries; any other index reads as the first.
template <auto Param, auto Setting, std::int32_t Last>
constexpr FxChoice<fx_choice_kinds::GroupOf<Param>> fx_menu_choice(std::uint8_t before) {
    return {before, fx_choice_kinds::snapshot_within<Param, Setting, Last>, fx_choice_kinds::load_index<Param, Setting>};
}
// A count whose low byte the record carries as it is.
template <auto Param, auto Setting>
constexpr FxChoice<fx_choice_kinds::GroupOf<Param>> fx_count_choice(std::uint8_t before) {
    return {before, fx_choice_kinds::snapshot_low_byte<Param, Setting>, fx_choice_kinds::load_index<Param, Setting>};
}
// An on/off switch.
template <auto Param, auto Setting>
constexpr FxChoice<fx_choice_kinds::GroupOf<Param>> fx_switch_choice(std::uint8_t before) {
    return {before, fx_choice_kinds::snapshot_switch<Param, Setting>, fx_choice_kinds::load_switch<Param, Setting>};
}

namespace fx_field_tables {
using S = effects::FxSettings;
using K = EffectKind;
constexpr std::uint8_t none = k_no_fx_mod_index;

inline constexpr FxDescription<FilterParams, 3, 1> k_filter{
    K::Filter,
    5,
    &FxParams::filter,
    {{
        {&FilterParams::cutoff, &S::filter_cutoff, 0, "Cutoff", 0, "FX Filter Cutoff", 20.0f, 20000.0f},
        {&FilterParams::res, &S::filter_res, 1, "Resonance", 1, "FX Filter Resonance", 0.0f, 1.0f},
        {&FilterParams::mix, &S::filter_mix, 2, "Mix", 2, "FX Filter Mix", 0.0f, 1.0f},
    }},
    {{fx_menu_choice<&FilterParams::mode, &S::filter_mode, 3>(0)}}};

inline constexpr FxDescription<DistortionParams, 8, 1> k_distortion{
    K::Distortion,
    0,
    &FxParams::distortion,
    {{
        {&DistortionParams::drive, &S::dist_drive, 0, "Drive", 3, "FX Distortion Drive", 1.0f, 20.0f},
        {&DistortionParams::tone, &S::dist_tone, 1, "Tone", 4, "FX Distortion Tone", 0.0f, 1.0f},
        {&DistortionParams::mix, &S::dist_mix, 2, "Mix", 5, "FX Distortion Mix", 0.0f, 1.0f},
        {&DistortionParams::bias, &S::dist_bias, 3, "Bias", none, {}, -1.0f, 1.0f},
        {&DistortionParams::lcut, &S::dist_lcut, 4, "Low cut", none, {}, 20.0f, 800.0f},
        {&DistortionParams::pres, &S::dist_pres, 5, "Presence", none, {}, 0.0f, 12.0f},
        {&DistortionParams::xover, &S::dist_xover, 6, "Crossover", none, {}, 60.0f, 500.0f},
        {&DistortionParams::keep, &S::dist_keep, 7, "Low keep", none, {}, 0.0f, 1.0f},
    }},
    {{fx_menu_choice<&DistortionParams::shape, &S::dist_shape, 2>(3)}}};

inline constexpr FxDescription<ChorusParams, 8, 2> k_chorus{
    K::Chorus,
    1,
    &FxParams::chorus,
    {{
        {&ChorusParams::rate, &S::chorus_rate, 0, "Rate", 6, "FX Chorus Rate", 0.05f, 10.0f},
        {&ChorusParams::depth, &S::chorus_depth, 1, "Depth", 7, "FX Chorus Depth", 0.0f, 15.0f},
        {&ChorusParams::delay, &S::chorus_delay, 2, "Time", none, {}, 1.0f, 25.0f},
        {&ChorusParams::mix, &S::chorus_mix, 3, "Mix", 8, "FX Chorus Mix", 0.0f, 1.0f},
        {&ChorusParams::spread, &S::chorus_spread, 4, "Spread", none, {}, 0.0f, 1.0f},
        {&ChorusParams::phase, &S::chorus_phase, 5, "Phase", none, {}, 0.0f, 180.0f},
        {&ChorusParams::tone, &S::chorus_tone, 6, "Tone", none, {}, 1000.0f, 20000.0f},
        {&ChorusParams::drift, &S::chorus_drift, 7, "Drift", none, {}, 0.0f, 1.0f},
    }},
    {{fx_count_choice<&ChorusParams::voices, &S::chorus_voice_count>(4),
      fx_menu_choice<&ChorusParams::shape, &S::chorus_triangle, 1>(5)}}};

inline constexpr FxDescription<FlangerParams, 7, 1> k_flanger{
    K::Flanger,
    4,
    &FxParams::flanger,
    {{
        {&FlangerParams::rate, &S::flanger_rate, 2, "Rate", 9, "FX Flanger Rate", 0.05f, 10.0f},
        {&FlangerParams::depth, &S::flanger_depth, 3, "Depth", 10, "FX Flanger Depth", 0.1f, 7.0f},
        {&FlangerParams::delay, &S::flanger_delay, 0, "Time", none, {}, 1.0f, 15.0f},
        {&FlangerParams::fb, &S::flanger_fb, 1, "Feedback", 11, "FX Flanger Feedback", -0.95f, 0.95f},
        {&FlangerParams::mix, &S::flanger_mix, 4, "Mix", 12, "FX Flanger Mix", 0.0f, 1.0f},
        {&FlangerParams::phase, &S::flanger_phase, 5, "Phase", none, {}, 0.0f, 180.0f},
        {&FlangerParams::damp, &S::flanger_damp, 6, "Damp", none, {}, 500.0f, 20000.0f},
    }},
    {{fx_menu_choice<&FlangerParams::shape, &S::flanger_triangle, 1>(5)}}};

inline constexpr FxDescription<DelayParams, 5, 1> k_delay{
    K::Delay,
    2,
    &FxParams::delay,
    {{
        {&DelayParams::time, &S::delay_time, 0, "Time", 13, "FX Delay Time", 0.02f, 2.0f},
        {&DelayParams::fb, &S::delay_fb, 1, "Feedback", 14, "FX Delay Feedback", 0.0f, 0.95f},
        {&DelayParams::mix, &S::delay_mix, 4, "Mix", 15, "FX Delay Mix", 0.0f, 1.0f},
        {&DelayParams::lcut, &S::delay_lcut, 2, "Low cut", none, {}, 20.0f, 2000.0f},
        {&DelayParams::hcut, &S::delay_hcut, 3, "High cut", none, {}, 500.0f, 20000.0f},
    }},
    {{fx_menu_choice<&DelayParams::type, &S::delay_type, 3>(3)}}};

inline constexpr FxDescription<ReverbParams, 5, 1> k_reverb{
    K::Reverb,
    3,
    &FxParams::reverb,
    {{
        {&ReverbParams::size, &S::reverb_size, 0, "Size", 16, "FX Reverb Size", 0.0f, 1.0f},
        {&ReverbParams::damp, &S::reverb_damp, 1, "Damping", 17, "FX Reverb Damp", 0.0f, 1.0f},
        {&ReverbParams::width, &S::reverb_width, 2, "Width", none, {}, 0.0f, 1.0f},
        {&ReverbParams::mix, &S::reverb_mix, 4, "Mix", 18, "FX Reverb Mix", 0.0f, 1.0f},
        {&ReverbParams::pre, nullptr, 3, "Pre-delay", none, {}, 0.0f, 0.25f},
    }},
    {{fx_menu_choice<&ReverbParams::type, &S::reverb_type, 2>(4)}}};

inline constexpr FxDescription<EqParams, 10, 0> k_eq{
    K::Eq,
    6,
    &FxParams::eq,
    {{
        {&EqParams::lcut, &S::eq_lcut, 7, "Low cut", none, {}, 20.0f, 1000.0f},
        {&EqParams::lfreq, &S::eq_lfreq, 2, "Low", none, {}, 30.0f, 500.0f},
        {&EqParams::lgain, &S::eq_lgain, 3, "Low gain", 19, "FX EQ Low Gain", -18.0f, 18.0f},
        {&EqParams::mfreq, &S::eq_mfreq, 0, "Mid freq", 20, "FX EQ Mid Freq", 100.0f, 10000.0f},
        {&EqParams::mgain, &S::eq_mgain, 1, "Mid gain", 21, "FX EQ Mid Gain", -18.0f, 18.0f},
        {&EqParams::mq, &S::eq_mq, 4, "Q", none, {}, 0.3f, 8.0f},
        {&EqParams::hfreq, &S::eq_hfreq, 5, "High", none, {}, 1000.0f, 16000.0f},
        {&EqParams::hgain, &S::eq_hgain, 6, "High gain", 22, "FX EQ High Gain", -18.0f, 18.0f},
        {&EqParams::hcut, &S::eq_hcut, 8, "High cut", none, {}, 1000.0f, 20000.0f},
        {&EqParams::mix, &S::eq_mix, 9, "Mix", none, {}, 0.0f, 1.0f},
    }},
    {}};

inline constexpr FxDescription<RotaryParams, 4, 2> k_rotary{
    K::Rotary,
    7,
    &FxParams::rotary,
    {{
        {&RotaryParams::dist, &S::rotary_dist, 1, "Distance", none, {}, 0.4f, 2.0f},
        {&RotaryParams::spread, &S::rotary_spread, 0, "Spread", none, {}, 0.0f, 180.0f},
        {&RotaryParams::bal, &S::rotary_bal, 2, "Balance", none, {}, -1.0f, 1.0f},
        {&RotaryParams::mix, &S::rotary_mix, 3, "Mix", none, {}, 0.0f, 1.0f},
    }},
    {{fx_menu_choice<&RotaryParams::speed, &S::rotary_speed, 2>(0),
      fx_switch_choice<&RotaryParams::brake, &S::rotary_brake>(0)}}};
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
// Each description's knob positions are 0..N-1 once each, its choices lie among its fields, and
// the record ranks are 0..7 once each.
consteval bool knobs_choices_and_ranks_whole() {
    bool ok = true;
    std::uint32_t ranks = 0;
    visit_fx_descriptions([&]<const auto & D>() {
        std::uint32_t knobs = 0;
        for (const auto& f : D.fields) knobs |= f.knob < 32 ? 1u << f.knob : 0u;
        ok = ok && knobs == (1u << D.fields.size()) - 1;
        for (const auto& c : D.choices) ok = ok && c.before <= D.fields.size();
        ranks |= D.record_rank < 32 ? 1u << D.record_rank : 0u;
    });
    return ok && ranks == (1u << effects::k_effect_count) - 1;
}
static_assert(descriptions_in_kind_order());
static_assert(knobs_choices_and_ranks_whole());
static_assert(settings_float_count() == effects::k_fx_settings_float_count);
}  // namespace fx_field_checks

}  // namespace karvel::params::fx
