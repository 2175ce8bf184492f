#include "tarnel/src/engine/param_image.h"

#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "tarnel/src/modulation/mod_slot_snapshot.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/voice/envelope_snapshot.h"

namespace tarnel::engine {

namespace {

namespace group = param_group;

constexpr std::uint8_t k_line_select_doubled = 3;

// An enumeration byte: values outside 0..count-1 read as the first variant.
std::uint8_t enum_byte(std::int32_t value, std::int32_t count) {
    // The range test comes before the narrowing: with count 4, 3 stays 3 while -1, 4 and 257 give
    // 0; a bare cast would turn 257 into 1.
    return static_cast<std::uint8_t>(value >= 0 && value < count ? value : 0);
}

bool moving(const karvel::params::FloatParameter& p) { return p.smoothed().is_smoothing(); }
bool moving(const karvel::params::IntParameter& p) { return p.smoothed().is_smoothing(); }

// A group is read as a whole, so one moving rate or level is enough to mark the entire envelope.
bool moving(const params::QvEnvelopeParams& e) {
    for (std::size_t i = 0; i < params::k_qv_stage_count; ++i)
        if (moving(e.rates[i]) || moving(e.levels[i])) return true;
    return false;
}

bool moving(const karvel::params::env::AdsrParams& e) {
    return moving(e.attack) || moving(e.decay) || moving(e.sustain) || moving(e.release);
}

// Only queries the smoothers and advances none, so the first step of a moving group is still to
// come when the mask is made.
std::uint32_t moving_groups(const params::SynthParams& p) {
    std::uint32_t m = 0;
    if (moving(p.line1.dcw_env)) m |= group::l1_dcw_env;
    if (moving(p.line1.dca_env)) m |= group::l1_dca_env;
    if (moving(p.line2.dcw_env)) m |= group::l2_dcw_env;
    if (moving(p.line2.dca_env)) m |= group::l2_dca_env;
    if (moving(p.gain)) m |= group::gain;
    if (moving(p.porta_t)) m |= group::portamento_time;
    if (moving(p.vib_rate) || moving(p.vib_depth) || moving(p.vib_delay)) m |= group::vibrato;
    if (moving(p.env1)) m |= group::env1;
    if (moving(p.env2)) m |= group::env2;
    if (moving(p.lfo1.rate)) m |= group::lfo1;
    if (moving(p.lfo2.rate)) m |= group::lfo2;
    for (const auto& slot : p.mod_slots)
        if (moving(slot.amount)) m |= group::slots;
    return m;
}

}  // namespace

// The callers pass complementary masks: refresh() the still groups, step_moving() the moving ones.
// line_select must already be current.
void ParamImage::read_line_envelopes(const params::SynthParams& p, std::uint32_t groups) {
    // In line select 3 line 2 is line 1's copy; its own groups still step, into a scratch.
    const bool doubled = line_select == k_line_select_doubled;
    voice::EnvelopeSnapshot discarded;
    if (groups & group::l1_dcw_env) voice::snapshot_envelope(p.line1.dcw_env, line1.dcw_envelope);
    if (groups & group::l1_dca_env) voice::snapshot_envelope(p.line1.dca_env, line1.dca_envelope);
    if (groups & group::l2_dcw_env) voice::snapshot_envelope(p.line2.dcw_env, doubled ? discarded : line2.dcw_envelope);
    if (groups & group::l2_dca_env) voice::snapshot_envelope(p.line2.dca_env, doubled ? discarded : line2.dca_envelope);
    if (doubled && (groups & (group::l1_dcw_env | group::l1_dca_env))) line2 = line1;
}

void ParamImage::refresh(const params::SynthParams& p, float tempo_bpm, float sample_rate) {
    tempo_bpm_ = tempo_bpm;
    sample_rate_ = sample_rate;
    moving = moving_groups(p);
    // Bits above the defined groups are set here too; they do no harm because each use masks with
    // a group bit.
    const std::uint32_t still = ~moving;

    line_select = enum_byte(p.line_sel.value(), 4);
    line_modulation = enum_byte(p.mod_sw.value(), 3);
    vibrato_wave = static_cast<std::uint8_t>(p.vibrato_wave_value());
    portamento_on = p.porta_on.value() ? 1 : 0;
    octave = p.octave.value();
    detune_octave = p.det_oct.value();
    detune_note = p.det_note.value();
    detune_fine = p.det_fine.value();

    // Reading a smoother that stands still hands back its value without moving it.
    voice::read_line_plain_settings(p.line1, line1);
    voice::read_line_plain_settings(p.line2, line2);
    if (line_select == k_line_select_doubled) line2 = line1;  // envelopes follow below
    read_line_envelopes(p, group::line_envelopes & still);
    if (line_select == k_line_select_doubled) line2 = line1;

    if (still & group::gain) gain = p.gain.smoothed().next();
    if (still & group::portamento_time) portamento_time = p.porta_t.smoothed().next();
    // Three smoothers share this bit: if only the depth glides, rate and delay also wait for the
    // step, which reads them at their unchanged values.
    if (still & group::vibrato) {
        vibrato_rate_setting = static_cast<float>(p.vib_rate.smoothed().next());
        vibrato_depth_setting = static_cast<float>(p.vib_depth.smoothed().next());
        vibrato_delay_setting = static_cast<float>(p.vib_delay.smoothed().next());
    }
    if (still & group::env1) env1 = modulation::read_mod_env_params(p.env1);
    if (still & group::env2) env2 = modulation::read_mod_env_params(p.env2);
    if (still & group::lfo1) lfo1 = modulation::read_lfo_settings(p.lfo1, tempo_bpm_, sample_rate_);
    if (still & group::lfo2) lfo2 = modulation::read_lfo_settings(p.lfo2, tempo_bpm_, sample_rate_);
    if (still & group::slots) routes = modulation::mod_routes(modulation::snapshot_mod_slots(p.mod_slots));
}

// Reading a moving smoother advances it even though the tree is const, so a second call within one
// sample would run the glides too fast. The mask is left as it is: a smoother that arrives
// mid-block is still read until the next refresh() and just returns its final value.
std::uint32_t ParamImage::step_moving(const params::SynthParams& p) {
    const std::uint32_t m = moving;
    if (m & group::line_envelopes) read_line_envelopes(p, m & group::line_envelopes);
    if (m & group::gain) gain = p.gain.smoothed().next();
    if (m & group::portamento_time) portamento_time = p.porta_t.smoothed().next();
    if (m & group::vibrato) {
        vibrato_rate_setting = static_cast<float>(p.vib_rate.smoothed().next());
        vibrato_depth_setting = static_cast<float>(p.vib_depth.smoothed().next());
        vibrato_delay_setting = static_cast<float>(p.vib_delay.smoothed().next());
    }
    if (m & group::env1) env1 = modulation::read_mod_env_params(p.env1);
    if (m & group::env2) env2 = modulation::read_mod_env_params(p.env2);
    // Uses the tempo and sample rate stored by refresh(), so a gliding rate is converted on the
    // same basis throughout the block.
    if (m & group::lfo1) lfo1 = modulation::read_lfo_settings(p.lfo1, tempo_bpm_, sample_rate_);
    if (m & group::lfo2) lfo2 = modulation::read_lfo_settings(p.lfo2, tempo_bpm_, sample_rate_);
    if (m & group::slots) routes = modulation::mod_routes(modulation::snapshot_mod_slots(p.mod_slots));
    return m;
}

}  // namespace tarnel::engine
