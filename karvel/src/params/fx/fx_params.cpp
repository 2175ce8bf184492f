/*
 * Builds the effect parameters and answers questions about them. One make function per effect
 * turns a settings record into a parameter group, deriving the On switch from the effect's mix;
 * the FxParams constructor calls them once and adds the slots and pads. After that, on_switch and
 * mix find a group's parameter by effect kind, synced_time turns a tempo into a delay time, and
 * fx_slot_values reads the processing order back from the slots. Each group lists its parameters
 * under short ids, which FxParams::list_params joins into one list.
 */
#include "karvel/src/params/fx/fx_params.h"

#include <string>
#include <utility>

#include "karvel/src/params/fx/fx_enums.h"
#include "karvel/src/params/fx/fx_fields.h"
#include "karvel/src/params/fx/fx_recipes.h"
#include "karvel/src/params/fx/fx_text.h"
#include "karvel/src/params/lfo/sync_division.h"
#include "karvel/src/util/numeric.h"

namespace karvel::params::fx {
namespace {

// Rotary Distance and Rotary Spread ramp over this time, ten times k_fx_smoothing_ms.
constexpr float k_slow_smoothing_ms = 200.0f;
// Slots and pads carry both flags, which keep them out of the host's parameter view and its
// automation. The slots are changed through edits such as those from fx_order_updates.
constexpr std::uint32_t k_hidden_fixed = ParamHostFlags::hidden | ParamHostFlags::not_automatable;

// On exactly when the effect's mix is above 0; a NaN mix counts as not above.
BoolParameter on_switch_for(std::string name, float mix) { return bool_param(std::move(name), mix > 0.0f); }

// Names and ids share one N, so lists of different lengths fail to compile and the default index
// picks an entry that exists in both or in neither.
template <std::size_t N>
EnumParameter enum_param(std::string name, std::uint8_t default_index, const std::array<std::string_view, N>& names,
                         const std::array<std::string_view, N>& ids) {
    return EnumParameter(std::move(name), default_index, VariantList(names), VariantList(ids));
}

// The default is index 0 whatever the settings record says. Only choices 1 to 12 count as synced,
// so the chorus, flanger and delay start on their own rate or time.
EnumParameter sync_param(std::string name) {
    return enum_param(std::move(name), 0, lfo::k_sync_division_names, lfo::k_sync_division_ids);
}

// Shared by Chorus Phase, Flanger Phase and Rotary Spread, and by Dist Bias and Rotary Balance.
ValueRange degrees_range() { return ValueRange::linear(0.0f, 180.0f); }
ValueRange bipolar_range() { return ValueRange::linear(-1.0f, 1.0f); }
// The skew gives slow rates more of the control's travel: the midpoint is 0.05 + 9.95 × 0.5^(1 /
// 0.35355339), about 1.45 Hz, rather than the 5 Hz of a linear scale.
ValueRange rate_range() { return ValueRange::skewed(0.05f, 10.0f, 0.35355339f); }

// A filter_mix of 0 turns only the switch off; mode, cutoff and resonance still take their
// defaults from the record. The other effects derive their switch in the same way.
FilterParams make_filter(const FxSettings& d) {
    return FilterParams{
        .on = on_switch_for("Filter On", d.filter_mix),
        .mode = enum_param("Filter Mode", d.filter_mode, k_filter_mode_names, k_filter_mode_ids),
        .cutoff = hz_param("Filter Cutoff", d.filter_cutoff, 20.0f, 20000.0f),
        .res = plain_float_param("Filter Resonance", d.filter_res, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .mix = level_param("Filter Mix", d.filter_mix),
    };
}

DistortionParams make_distortion(const FxSettings& d) {
    return DistortionParams{
        .on = on_switch_for("Dist On", d.dist_mix),
        .drive =
            plain_float_param("Dist Drive", d.dist_drive, ValueRange::skewed(1.0f, 20.0f, 0.5f), k_fx_smoothing_ms, "", 2),
        .tone = plain_float_param("Dist Tone", d.dist_tone, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .mix = level_param("Dist Mix", d.dist_mix),
        .shape = enum_param("Dist Shape", d.dist_shape, k_dist_shape_names, k_dist_shape_ids),
        .bias = plain_float_param("Dist Bias", d.dist_bias, bipolar_range(), k_fx_smoothing_ms, "", 2),
        .lcut = hz_param("Dist Low Cut", d.dist_lcut, 20.0f, 800.0f),
        .pres =
            plain_float_param("Dist Presence", d.dist_pres, ValueRange::linear(0.0f, 12.0f), k_fx_smoothing_ms, " dB", 2),
        .xover = hz_param("Dist Crossover", d.dist_xover, 60.0f, 500.0f),
        .keep = plain_float_param("Dist Keep", d.dist_keep, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
    };
}

// chorus_triangle serves directly as the index into the shape lists, so the order of those lists
// matters. Voices is a whole number from 1 to 4 and has no smoother. The tone's Off threshold
// equals the top of its range, 20000 Hz, and has to move with it.
ChorusParams make_chorus(const FxSettings& d) {
    return ChorusParams{
        .on = on_switch_for("Chorus On", d.chorus_mix),
        .rate = plain_float_param("Chorus Rate", d.chorus_rate, rate_range(), k_fx_smoothing_ms, " Hz", 2),
        .sync = sync_param("Chorus Sync"),
        .depth =
            plain_float_param("Chorus Depth", d.chorus_depth, ValueRange::linear(0.0f, 15.0f), k_fx_smoothing_ms, " ms", 2),
        .delay =
            plain_float_param("Chorus Delay", d.chorus_delay, ValueRange::linear(1.0f, 25.0f), k_fx_smoothing_ms, " ms", 2),
        .mix = level_param("Chorus Mix", d.chorus_mix),
        .voices = IntParameter("Chorus Voices", d.chorus_voice_count, IntValueRange::linear(1, 4)),
        .spread =
            plain_float_param("Chorus Spread", d.chorus_spread, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .shape = enum_param("Chorus Shape", d.chorus_triangle, k_fx_lfo_shape_names, k_fx_lfo_shape_ids),
        .phase = plain_float_param("Chorus Phase", d.chorus_phase, degrees_range(), k_fx_smoothing_ms, "°", 2),
        .tone = cut_param("Chorus Tone", d.chorus_tone, 1000.0f, 20000.0f, 20000.0f),
        .drift = plain_float_param("Chorus Drift", d.chorus_drift, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
    };
}

// Rate range, phase range and shape lists are shared with the chorus, so changing one of them
// alters both effects. Depth begins at 0.1 ms and delay at 1 ms, so neither can reach zero.
FlangerParams make_flanger(const FxSettings& d) {
    return FlangerParams{
        .on = on_switch_for("Flanger On", d.flanger_mix),
        .rate = plain_float_param("Flanger Rate", d.flanger_rate, rate_range(), k_fx_smoothing_ms, " Hz", 2),
        .sync = sync_param("Flanger Sync"),
        .depth =
            plain_float_param("Flanger Depth", d.flanger_depth, ValueRange::linear(0.1f, 7.0f), k_fx_smoothing_ms, " ms", 2),
        .delay = plain_float_param("Flanger Delay", d.flanger_delay, ValueRange::linear(1.0f, 15.0f), k_fx_smoothing_ms,
                                   " ms", 2),
        .fb =
            plain_float_param("Flanger Feedback", d.flanger_fb, ValueRange::linear(-0.95f, 0.95f), k_fx_smoothing_ms, "", 2),
        .mix = level_param("Flanger Mix", d.flanger_mix),
        .shape = enum_param("Flanger Shape", d.flanger_triangle, k_fx_lfo_shape_names, k_fx_lfo_shape_ids),
        .phase = plain_float_param("Flanger Phase", d.flanger_phase, degrees_range(), k_fx_smoothing_ms, "°", 2),
        .damp = hz_param("Flanger Damp", d.flanger_damp, 500.0f, 20000.0f),
    };
}

// The range given to Delay Time also limits the tempo-synced times, because synced_time reads its
// ends. With a skew of 0.5 the midpoint is 0.02 + 1.98 × 0.25 = 0.515 s.
DelayParams make_delay(const FxSettings& d) {
    return DelayParams{
        .on = on_switch_for("Delay On", d.delay_mix),
        .type = enum_param("Delay Type", d.delay_type, k_delay_type_names, k_delay_type_ids),
        .sync = sync_param("Delay Sync"),
        // Not smoothed: the delay glides its own read time.
        .time = plain_float_param("Delay Time", d.delay_time, ValueRange::skewed(0.02f, 2.0f, 0.5f), 0.0f, " s", 3),
        .fb = plain_float_param("Delay Feedback", d.delay_fb, ValueRange::linear(0.0f, 0.95f), k_fx_smoothing_ms, "", 2),
        .lcut = hz_param("Delay Low Cut", d.delay_lcut, 20.0f, 2000.0f),
        .hcut = hz_param("Delay High Cut", d.delay_hcut, 500.0f, 20000.0f),
        .mix = level_param("Delay Mix", d.delay_mix),
    };
}

// Pre-delay differs from its neighbours: its default is a fixed 0 instead of a value from the
// record, and it gets no smoother. Its value is in seconds, so the range end of 0.25 means 250 ms,
// and only the text conversions deal in milliseconds.
ReverbParams make_reverb(const FxSettings& d) {
    return ReverbParams{
        .on = on_switch_for("Reverb On", d.reverb_mix),
        .type = enum_param("Reverb Type", d.reverb_type, k_reverb_type_names, k_reverb_type_ids),
        .size = plain_float_param("Reverb Size", d.reverb_size, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .damp = plain_float_param("Reverb Damp", d.reverb_damp, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .width = plain_float_param("Reverb Width", d.reverb_width, ValueRange::linear(0.0f, 1.0f), k_fx_smoothing_ms, "", 2),
        .mix = level_param("Reverb Mix", d.reverb_mix),
        .pre = FloatParameter("Reverb Pre-delay", 0.0f, ValueRange::linear(0.0f, 0.25f))
                   .with_unit(" ms")
                   .with_value_to_text(seconds_to_ms_text)
                   .with_text_to_value(ms_text_to_seconds),
    };
}

// The two cuts read Off at opposite ends: the low cut at its minimum of 20 Hz, the high cut at its
// maximum of 20000 Hz. The last argument of each must therefore match that end of the range.
EqParams make_eq(const FxSettings& d) {
    return EqParams{
        .on = on_switch_for("EQ On", d.eq_mix),
        .lcut = cut_param("EQ Low Cut", d.eq_lcut, 20.0f, 1000.0f, 20.0f),
        .lfreq = hz_param("EQ Low Freq", d.eq_lfreq, 30.0f, 500.0f),
        .lgain = db_gain_param("EQ Low Gain", d.eq_lgain),
        .mfreq = hz_param("EQ Mid Freq", d.eq_mfreq, 100.0f, 10000.0f),
        .mgain = db_gain_param("EQ Mid Gain", d.eq_mgain),
        .mq = plain_float_param("EQ Mid Q", d.eq_mq, ValueRange::skewed(0.3f, 8.0f, 0.35355339f), k_fx_smoothing_ms, "", 2),
        .hfreq = hz_param("EQ High Freq", d.eq_hfreq, 1000.0f, 16000.0f),
        .hgain = db_gain_param("EQ High Gain", d.eq_hgain),
        .hcut = cut_param("EQ High Cut", d.eq_hcut, 1000.0f, 20000.0f, 20000.0f),
        .mix = level_param("EQ Mix", d.eq_mix),
    };
}

// A nonzero rotary_brake of any value sets the brake's default to on.
RotaryParams make_rotary(const FxSettings& d) {
    return RotaryParams{
        .on = on_switch_for("Rotary On", d.rotary_mix),
        .speed = enum_param("Rotary Speed", d.rotary_speed, k_rotary_speed_names, k_rotary_speed_ids),
        .brake = bool_param("Rotary Brake", d.rotary_brake != 0),
        .dist = plain_float_param("Rotary Distance", d.rotary_dist, ValueRange::linear(0.4f, 2.0f), k_slow_smoothing_ms,
                                  " m", 2),
        .spread = plain_float_param("Rotary Spread", d.rotary_spread, degrees_range(), k_slow_smoothing_ms, "°", 2),
        .bal = plain_float_param("Rotary Balance", d.rotary_bal, bipolar_range(), k_fx_smoothing_ms, "", 2),
        .mix = level_param("Rotary Mix", d.rotary_mix),
    };
}

// Slot values are the effect kind plus one, the same coding fx_order_updates writes: kind 0
// becomes 1 and kind 7 becomes 8, leaving 0 for a slot without an effect.
FxSlotParams make_slot(std::size_t n, std::uint8_t kind) {
    // The default wraps like a byte: kind 255 gives 0.
    const auto value = static_cast<std::uint8_t>(kind + 1);
    // The range runs past the 8 that the effects need. Normalized values are relative to it, so
    // other range ends would give each kind a different normalized value.
    return FxSlotParams{
        .kind = IntParameter("FX Slot " + std::to_string(n), value, IntValueRange::linear(0, 15)).with_flags(k_hidden_fixed),
    };
}

// All pads are built alike, with the same names and with defaults 0 and 1 for the two axes; the
// pad's position in the array is what tells it apart.
FxPadParams make_pad() {
    return FxPadParams{
        .x = IntParameter("FX Pad X", 0, IntValueRange::linear(0, 15)).with_flags(k_hidden_fixed),
        .y = IntParameter("FX Pad Y", 1, IntValueRange::linear(0, 15)).with_flags(k_hidden_fixed),
    };
}

// Expands to one make_slot call per index, so the array is built directly from finished slots.
// Index 0 yields "FX Slot 1" with the first order byte.
template <std::size_t... I>
std::array<FxSlotParams, sizeof...(I)> make_slots(const FxOrderBytes& order, std::index_sequence<I...>) {
    return {make_slot(I + 1, order[I])...};
}

template <std::size_t... I>
std::array<FxPadParams, sizeof...(I)> make_pads(std::index_sequence<I...>) {
    // The index is needed only to repeat the call; casting it to void discards it without an
    // unused-value warning.
    return {((void)I, make_pad())...};
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here,
// and rotary_feed is left to its own default. The record and the order serve only as sources of
// defaults; the object keeps no reference to either.
FxParams::FxParams(const FxSettings& d, const FxOrderBytes& order)
    : filter(make_filter(d)), distortion(make_distortion(d)), chorus(make_chorus(d)), flanger(make_flanger(d)),
      delay(make_delay(d)), reverb(make_reverb(d)), eq(make_eq(d)), rotary(make_rotary(d)),
      slots(make_slots(order, std::make_index_sequence<effects::k_effect_count>{})),
      pads(make_pads(std::make_index_sequence<effects::k_effect_count>{})) {}

// Checks the kind of each description and follows the matching group pointer into this object, so
// the result lives only as long as the FxParams does.
const BoolParameter& FxParams::on_switch(EffectKind kind) const {
    // Starting from the filter gives the reference something valid to bind to even if no
    // description has this kind.
    const BoolParameter* out = &filter.on;
    visit_fx_descriptions([&]<const auto & D>() {
        if (D.kind == kind) out = &(this->*D.group).on;
    });
    return *out;
}

// Same search as on_switch, with the filter's mix as the fallback. It relies on each described
// group having a member called mix.
const FloatParameter& FxParams::mix(EffectKind kind) const {
    const FloatParameter* out = &filter.mix;
    visit_fx_descriptions([&]<const auto & D>() {
        if (D.kind == kind) out = &(this->*D.group).mix;
    });
    return *out;
}

// These ids are unique only within the group; "on" and "mix" occur in all eight effects.
// FxParams::list_params puts the group's prefix in front.
ParamList FilterParams::list_params() const {
    return {{"on", on, ""}, {"mode", mode, ""}, {"cutoff", cutoff, ""}, {"res", res, ""}, {"mix", mix, ""}};
}

ParamList DistortionParams::list_params() const {
    return {{"on", on, ""},     {"drive", drive, ""}, {"tone", tone, ""}, {"mix", mix, ""},     {"shape", shape, ""},
            {"bias", bias, ""}, {"lcut", lcut, ""},   {"pres", pres, ""}, {"xover", xover, ""}, {"keep", keep, ""}};
}

ParamList ChorusParams::list_params() const {
    return {{"on", on, ""},       {"rate", rate, ""},   {"sync", sync, ""},     {"depth", depth, ""},
            {"delay", delay, ""}, {"mix", mix, ""},     {"voices", voices, ""}, {"spread", spread, ""},
            {"shape", shape, ""}, {"phase", phase, ""}, {"tone", tone, ""},     {"drift", drift, ""}};
}

ParamList FlangerParams::list_params() const {
    return {{"on", on, ""}, {"rate", rate, ""}, {"sync", sync, ""},   {"depth", depth, ""}, {"delay", delay, ""},
            {"fb", fb, ""}, {"mix", mix, ""},   {"shape", shape, ""}, {"phase", phase, ""}, {"damp", damp, ""}};
}

ParamList DelayParams::list_params() const {
    return {{"on", on, ""}, {"type", type, ""}, {"sync", sync, ""}, {"time", time, ""},
            {"fb", fb, ""}, {"lcut", lcut, ""}, {"hcut", hcut, ""}, {"mix", mix, ""}};
}

ParamList ReverbParams::list_params() const {
    return {{"on", on, ""},       {"type", type, ""}, {"size", size, ""}, {"damp", damp, ""},
            {"width", width, ""}, {"mix", mix, ""},   {"pre", pre, ""}};
}

ParamList EqParams::list_params() const {
    return {{"on", on, ""},       {"lcut", lcut, ""},   {"lfreq", lfreq, ""}, {"lgain", lgain, ""},
            {"mfreq", mfreq, ""}, {"mgain", mgain, ""}, {"mq", mq, ""},       {"hfreq", hfreq, ""},
            {"hgain", hgain, ""}, {"hcut", hcut, ""},   {"mix", mix, ""}};
}

ParamList RotaryParams::list_params() const {
    return {{"on", on, ""},         {"speed", speed, ""}, {"brake", brake, ""}, {"dist", dist, ""},
            {"spread", spread, ""}, {"bal", bal, ""},     {"mix", mix, ""}};
}

// Each slot reports the same id, so the number has to come from nest_array.
ParamList FxSlotParams::list_params() const { return {{"kind", kind, ""}}; }

ParamList FxPadParams::list_params() const { return {{"x", x, ""}, {"y", y, ""}}; }

// Gives the delay time for the chosen sync division, or nothing when the delay runs free, in which
// case the caller keeps the Delay Time parameter's own value.
std::optional<float> DelayParams::synced_time(float bpm) const {
    // Dividing an entry by the tempo gives seconds. Choice 5 holds 60, one beat, so 120 bpm gives
    // 0.5 s. The entries don't fall steadily (40 comes before 45), so their order must follow the
    // sync choices rather than length.
    static constexpr std::array<float, 12> k_seconds_times_bpm = {960.0f, 480.0f, 240.0f, 120.0f, 60.0f, 40.0f,
                                                                  45.0f,  30.0f,  20.0f,  15.0f,  10.0f, 7.5f};
    const std::int32_t s = sync.value();
    // Choice 0 means free-running. The check also guards the s - 1 lookup, whose valid indices are
    // 0 to 11.
    if (s < 1 || s > 12) return std::nullopt;
    // Raising the tempo to at least 1 bpm keeps a zero, negative or NaN tempo from reaching the
    // division.
    const float t = k_seconds_times_bpm[static_cast<std::size_t>(s - 1)] / num::max_ignore_nan(bpm, 1.0f);
    const float lo = time.range().min();
    const float hi = time.range().max();
    // Slow tempos overrun the range: choice 1 at 30 bpm asks for 960 / 30 = 32 s and is held to 2
    // s. At the other end, choice 12 at 999 bpm gives about 0.0075 s and is raised to 0.02 s.
    return num::min_ignore_nan(num::max_ignore_nan(t, lo), hi);
}

ParamList FxParams::list_params() const {
    ParamList list;
    // The prefix separates equal short ids: the filter's mix becomes filter_mix and the
    // distortion's dist_mix. Changing a prefix renames every parameter in its group.
    append(list, nest_group(filter.list_params(), "filter_", "Filter"));
    append(list, nest_group(distortion.list_params(), "dist_", "Distortion"));
    append(list, nest_group(chorus.list_params(), "chorus_", "Chorus"));
    append(list, nest_group(flanger.list_params(), "flanger_", "Flanger"));
    append(list, nest_group(delay.list_params(), "delay_", "Delay"));
    append(list, nest_group(reverb.list_params(), "reverb_", "Reverb"));
    append(list, nest_group(eq.list_params(), "eq_", "EQ"));
    append(list, nest_group(rotary.list_params(), "rotary_", "Rotary"));

    // nest_array works on the whole set, so the slots' lists are gathered in array order first;
    // that order decides which slot gets which number.
    std::vector<ParamList> slot_groups;
    for (const FxSlotParams& slot : slots) slot_groups.push_back(slot.list_params());
    append(list, nest_array(slot_groups, "FX order {}"));

    std::vector<ParamList> pad_groups;
    for (const FxPadParams& pad : pads) pad_groups.push_back(pad.list_params());
    append(list, nest_array(pad_groups, "FX pad {}"));
    return list;
}

// Copies the current slot values, still coded as kind plus one, and leaves their interpretation to
// fx_order_from_slots.
effects::FxOrder fx_slot_values(const FxParams& params) {
    std::array<std::int32_t, effects::k_effect_count> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = params.slots[i].kind.value();
    return effects::fx_order_from_slots(values);
}

}  // namespace karvel::params::fx
