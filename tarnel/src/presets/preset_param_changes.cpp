/*
 * Builds the edit list that loads a factory preset, and tells whether the parameters still match
 * such a list. Small push helpers normalize typed values and append them, so the order of the
 * calls is the order of the edits. Bank values come first, then defaults for envelopes, LFOs,
 * modulation slots and effects, and the preset number last. The list is only returned; applying it
 * is left to the caller.
 */
#include "tarnel/src/presets/preset_param_changes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_block_param_values.h"

namespace tarnel::presets {

using karvel::params::BoolParameter;
using karvel::params::EnumParameter;
using karvel::params::IntParameter;
using karvel::params::ParamEdit;

namespace {

void push_int(std::vector<ParamEdit>& out, const IntParameter& p, std::int32_t v) { out.push_back({p, p.to_normalized(v)}); }

void push_choice(std::vector<ParamEdit>& out, const EnumParameter& p, std::int32_t index) {
    out.push_back({p, p.to_normalized(index)});
}

void push_bool(std::vector<ParamEdit>& out, const BoolParameter& p, bool on) { out.push_back({p, on ? 1.0f : 0.0f}); }

// Appends 8 edits. Without a second wave, wave_b is set to the first wave and its switch goes off,
// so the parameter does not keep a choice from an earlier preset.
void push_line(std::vector<ParamEdit>& out, const params::LineParams& p, const LineValues& v) {
    const auto wave = static_cast<std::int32_t>(v.wave);
    push_choice(out, p.wave, wave);
    push_choice(out, p.wave_b, v.wave_b ? static_cast<std::int32_t>(*v.wave_b) : wave);
    push_bool(out, p.wave_b_on, v.wave_b.has_value());
    push_int(out, p.dca_key_follow, v.dca_key_follow);
    push_int(out, p.dcw_key_follow, v.dcw_key_follow);
    push_int(out, p.vel_amp, v.vel_amp);
    push_int(out, p.vel_wave, v.vel_wave);
    push_int(out, p.vel_pitch, v.vel_pitch);
}

void push_line_envelopes(std::vector<ParamEdit>& out, const params::LineParams& p, const LineValues& v) {
    push_envelope_changes(out, p.dco_env, v.dco_env);
    push_envelope_changes(out, p.dcw_env, v.dcw_env);
    push_envelope_changes(out, p.dca_env, v.dca_env);
}

// A choice default outside [lo, hi] is taken as choice 0.
float choice_default(const EnumParameter& p, std::int32_t lo, std::int32_t hi) {
    // Both bounds are inclusive choice indexes: with 1..5 a default of 5 stays and 6 becomes 0.
    const std::int32_t d = p.default_value();
    return p.to_normalized(d >= lo && d <= hi ? d : 0);
}

}  // namespace

float preset_gain_from_db(float gain_db) {
    // The test is negated so that NaN, for which the comparison is false, also gives 0.
    if (!(gain_db > -100.0f)) return 0.0f;
    // Multiplying by 0.05 divides by 20: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
    return std::pow(10.0f, gain_db * 0.05f);
}

void push_envelope_changes(std::vector<ParamEdit>& out, const params::QvEnvelopeParams& group, const QvEnvelope& envelope) {
    for (std::size_t i = 0; i < params::k_qv_stage_count; ++i) {
        push_int(out, group.rates[i], karvel::num::round_saturating<std::int32_t>(envelope.stages[i].rate));
        push_int(out, group.levels[i], karvel::num::round_saturating<std::int32_t>(envelope.stages[i].level));
    }
    push_int(out, group.sustain_step, std::min<std::int32_t>(envelope.sustain_step, 7));
    push_int(out, group.end_step, std::min<std::int32_t>(envelope.end_step, 7));
}

std::vector<ParamEdit> preset_mod_slot_defaults(
    std::span<const karvel::params::matrix::ModSlotParams, karvel::params::matrix::k_mod_slot_count> slots,
    std::span<const karvel::params::matrix::ModSlotDefault, karvel::params::matrix::k_mod_slot_count> table) {
    std::vector<ParamEdit> out;
    out.reserve(6 * slots.size());
    // The fixed span extents guarantee a table entry for every slot.
    for (std::size_t k = 0; k < slots.size(); ++k) {
        push_choice(out, slots[k].source, static_cast<std::int32_t>(table[k].source));
        push_choice(out, slots[k].destination, static_cast<std::int32_t>(table[k].destination));
        out.push_back({slots[k].amount, slots[k].amount.to_normalized(table[k].amount)});
    }
    // A separate pass puts these edits after the amount of the last slot; merging the two loops
    // would change the order of the list.
    for (const auto& slot : slots) {
        push_choice(out, slot.via, 0);
        push_bool(out, slot.flip, false);
        push_bool(out, slot.bypass, false);
    }
    return out;
}

std::vector<ParamEdit> preset_param_changes(const params::SynthParams& p, std::size_t index) {
    const FactoryBank& bank = factory_bank();
    // The bank must hold at least one preset: count() - 1 is unsigned and would wrap at 0, leaving
    // the index unlimited.
    const std::size_t n = std::min(index, bank.count() - 1);
    const PresetValues& v = bank.preset(n).values;

    // The sections add up to k_preset_edit_count: 6 general, 2 x (8 + 54) for the lines, 4
    // vibrato, 1 gain, 8 envelope, 8 LFO, 48 slot, 78 effect and 1 preset edit make 278. Adding or
    // dropping an edit changes that total.
    std::vector<ParamEdit> out;
    out.reserve(160);
    push_choice(out, p.line_sel, static_cast<std::int32_t>(v.line_select));
    push_choice(out, p.mod_sw, static_cast<std::int32_t>(v.modulation));
    push_int(out, p.octave, v.octave);
    push_int(out, p.det_oct, v.detune.oct);
    push_int(out, p.det_note, v.detune.note);
    push_int(out, p.det_fine, v.detune.fine);
    push_line(out, p.line1, v.line1);
    push_line_envelopes(out, p.line1, v.line1);
    push_line(out, p.line2, v.line2);
    push_line_envelopes(out, p.line2, v.line2);
    push_choice(out, p.vib_wave, static_cast<std::int32_t>(v.vibrato_wave));
    push_int(out, p.vib_rate, v.vibrato_rate);
    push_int(out, p.vib_depth, v.vibrato_depth);
    push_int(out, p.vib_delay, v.vibrato_delay);
    out.push_back({p.gain, p.gain.to_normalized(preset_gain_from_db(v.gain_db))});

    for (const auto* env : {&p.env1, &p.env2}) {
        for (const auto* f : {&env->attack, &env->decay, &env->sustain, &env->release}) {
            out.push_back({*f, f->default_normalized()});
        }
    }
    for (const auto* lfo : {&p.lfo1, &p.lfo2}) {
        out.push_back({lfo->rate, lfo->rate.default_normalized()});
        out.push_back({lfo->shape, choice_default(lfo->shape, 1, 5)});
        out.push_back({lfo->sync, choice_default(lfo->sync, 1, 12)});
        out.push_back({lfo->delay, lfo->delay.default_normalized()});
    }

    const std::vector<ParamEdit> slots = preset_mod_slot_defaults(p.mod_slots, karvel::params::matrix::k_mod_slot_defaults);
    out.insert(out.end(), slots.begin(), slots.end());
    // Effects come from the fixed DEFAULTS record, not from the bank, so the effect edits do not
    // depend on the chosen preset.
    const std::vector<ParamEdit> fx = preset_block_param_values(p.fx, karvel::effects::FxSettings::DEFAULTS);
    out.insert(out.end(), fx.begin(), fx.end());

    // "Preset" last; a one-preset bank has the range 0..0, which normalizes to 0.
    const auto preset_index = static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
    push_int(out, p.preset, preset_index);
    return out;
}

bool params_differ_from_edits(std::span<const ParamEdit> edits) {
    for (const ParamEdit& e : edits) {
        // An edit may hold a value the parameter cannot represent, such as one between two integer
        // steps; comparing it unsnapped could report a difference right after loading.
        const float snapped = e.param.to_normalized(e.param.to_plain(e.normalized));
        const float current = e.param.unmodulated_normalized_value();
        // A NaN on one side makes this comparison false, hence the second check; NaN on both sides
        // counts as equal.
        if (std::fabs(snapped - current) > 1e-4f) return true;
        // A NaN on either side counts as a difference.
        if (std::isnan(snapped) != std::isnan(current)) return true;
    }
    return false;
}

}  // namespace tarnel::presets
