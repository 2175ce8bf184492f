/*
 * Creates the instrument's parameters with their defaults, links them to a common change counter
 * and lists them for hosts. The constructor fills the members first, then walks list_params() to
 * attach the counter, so the listing decides which parameters are counted as well as which ones
 * can be found by id. find_param() searches that same listing. Sub-blocks such as envelopes and
 * LFOs give their own short lists, which are nested here under a prefix and a group title.
 */
#include "tarnel/src/params/synth_params.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "karvel/src/params/model/param_array.h"
#include "tarnel/src/params/gain_param.h"
#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::params {

using namespace karvel::params;

namespace {

// The range follows the size of the factory bank: 9 presets give 0..8. An empty bank gives 0..0,
// since count - 1 on an unsigned zero would wrap to a huge number.
IntParameter make_preset_param() {
    const std::size_t count = presets::factory_preset_count();
    const std::int32_t last =
        count == 0 ? 0
                   : static_cast<std::int32_t>(std::min<std::size_t>(count - 1, std::numeric_limits<std::int32_t>::max()));
    // The text function looks the name up by index on demand, so no copy of the names is kept in
    // the parameter.
    return IntParameter("Preset", 0, IntValueRange::linear(0, last))
        .with_value_to_text([](std::int32_t index) { return presets::factory_preset_name(index); })
        .with_flags(ParamHostFlags::not_automatable);
}

// For integers that glide to a new value over 20 ms instead of jumping.
IntParameter smoothed_int(const char* name, std::int32_t def, std::int32_t min, std::int32_t max) {
    return IntParameter(name, def, IntValueRange::linear(min, max)).with_smoother(SmoothingKind::linear(20.0f));
}

}  // namespace

std::shared_ptr<SynthParams> SynthParams::create() { return std::make_shared<SynthParams>(); }

// Members are initialised in the order the class declares them, whatever the order here, so keep
// the two alike when adding one.
SynthParams::SynthParams()
    : preset(make_preset_param()), line_sel("Line Select", 0, k_line_select_names, k_line_select_ids),
      mod_sw("Modulation", 0, k_line_modulation_names, k_line_modulation_ids), line1(LineParams::make(1, Waveform::saw)),
      line2(LineParams::make(2, Waveform::square)), vib_wave("Vibrato Wave", 0, k_vibrato_wave_names, k_vibrato_wave_ids),
      vib_rate(smoothed_int("Vibrato Rate", 54, 0, 99)), vib_depth(smoothed_int("Vibrato Depth", 0, 0, 99)),
      vib_delay(smoothed_int("Vibrato Delay", 0, 0, 99)), porta_on("Portamento", false),
      porta_t(FloatParameter("Portamento Time", 0.1f, ValueRange::skewed(0.005f, 5.0f, 0.25f))
                  .with_unit(" s/oct")
                  .with_smoother(SmoothingKind::linear(20.0f))
                  .with_value_to_text(fixed_decimals_text(2))),
      bend_rng(IntParameter("Bend Range", 1, IntValueRange::linear(1, 12)).with_unit(" st")),
      octave(IntParameter("Octave", 0, IntValueRange::linear(-3, 3)).with_unit(" oct")),
      det_oct(IntParameter("Detune Octave", 0, IntValueRange::linear(-3, 3)).with_unit(" oct")),
      det_note(IntParameter("Detune Note", 0, IntValueRange::linear(-11, 11)).with_unit(" st")),
      det_fine("Detune Fine", 4, IntValueRange::linear(-60, 60)), gain(gain_param(0.0f, 12.0f)),
      env1(env::AdsrParams::make("Env 1", 0.01f, 0.4f, 0.6f, 0.5f)),
      env2(env::AdsrParams::make("Env 2", 0.005f, 0.2f, 0.0f, 0.2f)),
      lfo1(lfo::LfoParams::make("LFO 1", 5.0f, lfo::LfoShape::tri).with_sync().with_delay()),
      lfo2(lfo::LfoParams::make("LFO 2", 0.5f, lfo::LfoShape::sine).with_sync().with_delay()),
      mod_slots(make_param_array<matrix::k_mod_slot_count>([](std::size_t i) {
          // Slots are numbered from 1 for display while the defaults are indexed from 0: i = 0
          // makes slot 1 from entry 0.
          return matrix::ModSlotParams::make(static_cast<int>(i) + 1, matrix::k_mod_slot_defaults[i]);
      })),
      velocity(velocity::VelocityParams::make(0.5f)), fx(), zoom(std::make_shared<std::atomic<float>>(1.0f)),
      note_queue(std::make_shared<notes::GuiNoteQueue>()) {
    // Hosts and the editor show the gain with one decimal.
    gain.set_value_to_text(gain_db_text(1));
    // Runs last, when the parameters are in place and changes_ is constructed. The parameters are
    // given its address, so the object has to stay where it is; the deleted copy operations help
    // keep that so.
    for (const auto& entry : list_params()) entry.param.count_changes_in(&changes_);
}

// The order of the appends is the order hosts see, so moving a block changes the host's list. A
// new parameter must be added here too, or it stays unlisted, uncounted and out of reach of
// find_param().
ParamList SynthParams::list_params() const {
    ParamList list{
        {"preset", preset, ""},
        {"line_sel", line_sel, ""},
        {"mod_sw", mod_sw, ""},
    };
    append(list, line1.list_params(1));
    append(list, line2.list_params(2));
    append(list, ParamList{
                     {"vib_wave", vib_wave, ""},
                     {"vib_rate", vib_rate, ""},
                     {"vib_depth", vib_depth, ""},
                     {"vib_delay", vib_delay, ""},
                     {"porta_on", porta_on, ""},
                     {"porta_t", porta_t, ""},
                     {"bend_rng", bend_rng, ""},
                     {"octave", octave, ""},
                     {"det_oct", det_oct, ""},
                     {"det_note", det_note, ""},
                     {"det_fine", det_fine, ""},
                     {"gain", gain, ""},
                 });
    append(list, nest_group(env1.list_params(), "env1_", "Env 1"));
    append(list, nest_group(env2.list_params(), "env2_", "Env 2"));
    append(list, nest_group(lfo1.list_params(), "lfo1_", "LFO 1"));
    append(list, nest_group(lfo2.list_params(), "lfo2_", "LFO 2"));
    // The slot lists are gathered first because nest_array() takes them together and numbers them
    // before the outer "mod_" prefix is put on.
    std::array<ParamList, matrix::k_mod_slot_count> slots;
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = mod_slots[i].list_params();
    append(list, nest_group(nest_array(slots, "Mod slot {}"), "mod_", "Mod matrix"));
    append(list, nest_group(velocity.list_params(), "vel_", "Velocity"));
    append(list, nest_group(fx.list_params(), "fx_", "Effects"));
    return list;
}

std::optional<ParamRef> SynthParams::find_param(std::string_view id) const {
    // The listing is rebuilt for each lookup and the match is exact, prefix included: "l1_wave"
    // finds a parameter, "wave" does not. An unknown id gives nullopt.
    for (const ParamListEntry& e : list_params()) {
        if (e.id == id) return e.param;
    }
    return std::nullopt;
}

}  // namespace tarnel::params
