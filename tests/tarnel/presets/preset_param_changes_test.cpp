// Preset application: the edit list, its order and values, and the edited comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace tarnel::presets {
namespace {

using karvel::params::ParamEdit;

// Google Test builds a new fixture for each test, so values one test writes don't reach the next.
// Edits carry parameter handles rather than ids, and the helpers turn those handles into names,
// lookups and writes on this fixture's own parameter set.
class PresetParamChanges : public ::testing::Test {
protected:
    std::shared_ptr<params::SynthParams> params = params::SynthParams::create();

    // Fills ids_ on the first call by walking list_params and keying each id by its parameter's
    // address. The address works as a key because the parameter set lives as long as the fixture.
    // An edit whose parameter is not listed gives "?", which shows up as a mismatch instead of
    // stopping the test.
    std::string id_of(const ParamEdit& e) {
        if (ids_.empty()) {
            for (const auto& entry : params->list_params()) ids_[entry.param.address()] = entry.id;
        }
        const auto it = ids_.find(e.param.address());
        return it == ids_.end() ? "?" : it->second;
    }

    // Each edit holds a handle to the live parameter, so writing through it changes the fixture's
    // params even though they are not passed in.
    static void apply(const std::vector<ParamEdit>& edits) {
        for (const ParamEdit& e : edits) e.param.set_normalized(e.normalized);
    }

    // Searches by id and returns a reference into the list passed in, so that list has to outlive
    // the result. A missing id is recorded as a failure, but the test goes on with the first edit,
    // so the list needs at least one entry.
    const ParamEdit& edit(const std::vector<ParamEdit>& edits, const std::string& id) {
        for (const ParamEdit& e : edits) {
            if (id_of(e) == id) return e;
        }
        ADD_FAILURE() << "no edit for " << id;
        return edits.front();
    }

private:
    std::map<const void*, std::string> ids_;
};

// The sections add up to 278 ids: 6 shared settings, 62 for each of the two lines, 5 for vibrato
// and gain, 16 for the env and lfo groups, 48 for the matrix slots, 58 effect settings, 8
// switches, 8 kinds, 4 extras and the preset number.
std::vector<std::string> expected_ids() {
    std::vector<std::string> ids = {"line_sel", "mod_sw", "octave", "det_oct", "det_note", "det_fine"};
    for (const char* l : {"l1_", "l2_"}) {
        for (const char* leaf : {"wave", "waveb", "wbon", "dca_kf", "dcw_kf", "vel_a", "vel_w", "vel_p"}) {
            ids.push_back(std::string(l) + leaf);
        }
        for (const char* env : {"dco_env_", "dcw_env_", "dca_env_"}) {
            // Rate and level alternate stage by stage, then es and en close the group, which makes
            // 18 ids: r0, l0 up to r7, l7, es, en. The envelope test further down reads its
            // results at these same positions.
            for (int i = 0; i < 8; ++i) {
                ids.push_back(std::string(l) + env + "r" + std::to_string(i));
                ids.push_back(std::string(l) + env + "l" + std::to_string(i));
            }
            ids.push_back(std::string(l) + env + "es");
            ids.push_back(std::string(l) + env + "en");
        }
    }
    for (const char* leaf : {"vib_wave", "vib_rate", "vib_depth", "vib_delay", "gain"}) ids.push_back(leaf);
    for (const char* g : {"env1_", "env2_"}) {
        for (const char* leaf : {"atk", "dec", "sus", "rel"}) ids.push_back(std::string(g) + leaf);
    }
    for (const char* g : {"lfo1_", "lfo2_"}) {
        for (const char* leaf : {"rate", "shape", "sync", "delay"}) ids.push_back(std::string(g) + leaf);
    }
    for (int k = 1; k <= 8; ++k) {
        for (const char* leaf : {"src", "dst", "amt"}) ids.push_back("mod_" + std::string(leaf) + "_" + std::to_string(k));
    }
    // These fields form a second run over the slots, so mod_via_1 comes after mod_amt_8 and not
    // after mod_amt_1.
    for (int k = 1; k <= 8; ++k) {
        for (const char* leaf : {"via", "flip", "byp"}) ids.push_back("mod_" + std::string(leaf) + "_" + std::to_string(k));
    }
    // A vector of pairs keeps the groups in the order written here. A map would sort them by
    // prefix and lose the order under test.
    const std::vector<std::pair<std::string, std::vector<std::string>>> fx = {
        {"dist_", {"drive", "tone", "mix", "shape", "bias", "lcut", "pres", "xover", "keep"}},
        {"chorus_", {"rate", "depth", "delay", "mix", "voices", "spread", "shape", "phase", "tone", "drift"}},
        {"delay_", {"time", "fb", "mix", "type", "lcut", "hcut"}},
        {"reverb_", {"size", "damp", "width", "mix", "type"}},
        {"flanger_", {"rate", "depth", "delay", "fb", "mix", "shape", "phase", "damp"}},
        {"filter_", {"mode", "cutoff", "res", "mix"}},
        {"eq_", {"lcut", "lfreq", "lgain", "mfreq", "mgain", "mq", "hfreq", "hgain", "hcut", "mix"}},
        {"rotary_", {"speed", "brake", "dist", "spread", "bal", "mix"}},
    };
    for (const auto& [g, leaves] : fx) {
        for (const auto& leaf : leaves) ids.push_back("fx_" + g + leaf);
    }
    // The switches have an order of their own, filter first, which differs from the order of the
    // settings above.
    for (const char* g : {"filter_", "dist_", "chorus_", "flanger_", "delay_", "reverb_", "eq_", "rotary_"}) {
        ids.push_back(std::string("fx_") + g + "on");
    }
    for (int k = 1; k <= 8; ++k) ids.push_back("fx_kind_" + std::to_string(k));
    for (const char* leaf : {"fx_chorus_sync", "fx_flanger_sync", "fx_delay_sync", "fx_reverb_pre"}) ids.push_back(leaf);
    ids.push_back("preset");
    return ids;
}

TEST_F(PresetParamChanges, EveryPresetGivesTheFullListInOrder) {
    const std::vector<std::string> expected = expected_ids();
    // This has to be a fatal check: expected is indexed below by positions in the edit list, so
    // both lengths must equal k_preset_edit_count before the loop starts.
    ASSERT_EQ(expected.size(), k_preset_edit_count);
    for (std::size_t n = 0; n < factory_preset_count(); ++n) {
        const auto edits = preset_param_changes(*params, n);
        ASSERT_EQ(edits.size(), k_preset_edit_count) << n;
        for (std::size_t k = 0; k < edits.size(); ++k) {
            const float v = edits[k].normalized;
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << "preset " << n << " entry " << k;
            // Size and the 0 to 1 range are checked for all presets, the ids for these two only.
            // The fatal check reports just the first wrong id, because one extra or lost entry
            // would shift all the ones after it.
            if (n == 0 || n == 57) {
                ASSERT_EQ(id_of(edits[k]), expected[k]) << "entry " << k + 1;
            }
        }
    }
}

// The plain value each field of a preset record asks for, by parameter id, written out here
// field by field rather than taken from the loader.
std::map<std::string, double> record_plain_values(const PresetValues& v, std::size_t index) {
    // Twelve entries here plus 62 for each line make 136 fields, against 278 edits in the full
    // list. Gain turns from decibels into a factor: -6 dB gives about 0.501, while -100 dB and
    // below, or NaN, give exactly 0.
    std::map<std::string, double> out = {
        {"line_sel", static_cast<int>(v.line_select)},
        {"mod_sw", static_cast<int>(v.modulation)},
        {"octave", v.octave},
        {"det_oct", v.detune.oct},
        {"det_note", v.detune.note},
        {"det_fine", v.detune.fine},
        {"vib_wave", static_cast<int>(v.vibrato_wave)},
        {"vib_rate", v.vibrato_rate},
        {"vib_depth", v.vibrato_depth},
        {"vib_delay", v.vibrato_delay},
        {"gain", v.gain_db > -100.0f ? std::pow(10.0, v.gain_db / 20.0) : 0.0},
        {"preset", static_cast<double>(index)},
    };
    const std::pair<const char*, const LineValues*> lines[] = {{"l1_", &v.line1}, {"l2_", &v.line2}};
    for (const auto& [prefix, line] : lines) {
        const std::string l = prefix;
        out[l + "wave"] = static_cast<int>(line->wave);
        // Without a second wave in the record, waveb repeats the first wave and wbon is 0, so the
        // two edits have to be read together.
        out[l + "waveb"] = static_cast<int>(line->wave_b ? *line->wave_b : line->wave);
        out[l + "wbon"] = line->wave_b ? 1 : 0;
        out[l + "dca_kf"] = line->dca_key_follow;
        out[l + "dcw_kf"] = line->dcw_key_follow;
        out[l + "vel_a"] = line->vel_amp;
        out[l + "vel_w"] = line->vel_wave;
        out[l + "vel_p"] = line->vel_pitch;
        const std::pair<const char*, const QvEnvelope*> envelopes[] = {
            {"dco_env_", &line->dco_env}, {"dcw_env_", &line->dcw_env}, {"dca_env_", &line->dca_env}};
        for (const auto& [name, env] : envelopes) {
            const std::string e = l + name;
            for (int i = 0; i < 8; ++i) {
                // Rates and levels can be fractional in the record, but the parameters are
                // expected to take the nearest whole number, so 98.6 becomes 99.
                out[e + "r" + std::to_string(i)] = std::round(env->stages[static_cast<std::size_t>(i)].rate);
                out[e + "l" + std::to_string(i)] = std::round(env->stages[static_cast<std::size_t>(i)].level);
            }
            out[e + "es"] = std::min<int>(env->sustain_step, 7);
            out[e + "en"] = std::min<int>(env->end_step, 7);
        }
    }
    return out;
}

// Every edit of every factory preset holds the value of its own field of the preset record
// (limited to the parameter's range); every other edit holds its parameter's default.
TEST_F(PresetParamChanges, EveryEditOfEveryPresetHoldsItsOwnFieldOfTheRecord) {
    // Pins the size of the bank, because other tests here use 100 as the index of the last preset.
    // Adding a preset means changing those numbers too.
    ASSERT_EQ(factory_preset_count(), 101u);
    for (std::size_t n = 0; n < factory_preset_count(); ++n) {
        const std::map<std::string, double> fields = record_plain_values(factory_bank().preset(n).values, n);
        std::size_t matched = 0;
        for (const ParamEdit& e : preset_param_changes(*params, n)) {
            const std::string id = id_of(e);
            const auto field = fields.find(id);
            // An edit with no field in the record must still be in the list and carry its default;
            // otherwise a setting from the previous preset would survive the change.
            if (field == fields.end()) {
                EXPECT_NEAR(e.normalized, e.param.default_normalized(), 1e-6f) << "preset " << n << " " << id;
                continue;
            }
            ++matched;
            // The limit is applied in plain units, before the comparison, so a record value
            // outside the parameter's range is expected to land on the nearest end.
            const double want = std::clamp(field->second, double(e.param.range_min()), double(e.param.range_max()));
            const double got = e.param.to_plain(e.normalized);
            // Gain is the one value computed through a power, so it gets a tolerance: 1e-5 up to
            // unity gain and in proportion above it, 2e-5 for a factor of 2. The others are
            // compared exactly.
            if (id == "gain") {
                EXPECT_NEAR(got, want, 1e-5 * std::max(want, 1.0)) << "preset " << n << " gain";
            } else {
                EXPECT_EQ(got, want) << "preset " << n << " " << id;
            }
        }
        // Catches a field that no edit picked up. A misspelt id in the record map, for example,
        // would leave matched one short of 136.
        EXPECT_EQ(matched, fields.size()) << "preset " << n;
    }
}

TEST_F(PresetParamChanges, InitRestoresEveryDefault) {
    const auto edits = preset_param_changes(*params, 0);
    for (const ParamEdit& e : edits) {
        EXPECT_NEAR(e.normalized, e.param.default_normalized(), 1e-6f) << id_of(e);
    }
    // Fixed values on top of the loop above: if a default and the first preset were changed
    // together, the loop would still pass, but these lines would not.
    EXPECT_EQ(edit(edits, "gain").normalized, params->gain.to_normalized(1.0f));
    EXPECT_EQ(edit(edits, "det_fine").normalized, params->det_fine.to_normalized(4));
    EXPECT_EQ(edit(edits, "l2_waveb").normalized, params->line2.wave_b.to_normalized(1));  // Square
    EXPECT_EQ(edit(edits, "l1_wbon").normalized, 0.0f);
}

TEST_F(PresetParamChanges, IndexPastTheEndTakesTheLastPreset) {
    const auto last = preset_param_changes(*params, 100);
    const auto past = preset_param_changes(*params, 250);
    ASSERT_EQ(past.size(), last.size());
    for (std::size_t k = 0; k < past.size(); ++k) {
        EXPECT_TRUE(past[k].param == last[k].param);
        EXPECT_EQ(past[k].normalized, last[k].normalized);
    }
    // The preset number is the last edit. Index 250 is expected to be stored as 100, the top of
    // that parameter's range, which normalizes to 1.
    EXPECT_EQ(past.back().normalized, 1.0f);
}

TEST_F(PresetParamChanges, WaveBAndSlotAndGainValues) {
    // Pick the bank's presets by what they hold rather than by position.
    for (std::size_t n = 0; n < factory_preset_count(); ++n) {
        const LineValues& line = factory_bank().preset(n).values.line1;
        const auto edits = preset_param_changes(*params, n);
        const float wave_b = edit(edits, "l1_waveb").normalized;
        const auto expected = static_cast<std::int32_t>(line.wave_b.value_or(line.wave));
        EXPECT_EQ(wave_b, params->line1.wave_b.to_normalized(expected)) << n;
        EXPECT_EQ(edit(edits, "l1_wbon").normalized, line.wave_b ? 1.0f : 0.0f) << n;
    }
    const auto edits = preset_param_changes(*params, 5);
    // Matrix slots are not part of the preset record, so these are parameter defaults and the
    // choice of preset 5 makes no difference. Slot 1 starts at 0.65, slots 2 to 8 at the middle of
    // the range.
    EXPECT_NEAR(edit(edits, "mod_amt_1").normalized, 0.65f, 1e-6f);
    for (int k = 2; k <= 8; ++k) EXPECT_NEAR(edit(edits, "mod_amt_" + std::to_string(k)).normalized, 0.5f, 1e-6f);
    for (const char* on : {"fx_filter_on", "fx_dist_on", "fx_reverb_on", "fx_rotary_on"}) {
        EXPECT_EQ(edit(edits, on).normalized, 0.0f) << on;
    }

    // At -100 dB the formula would give 0.00001, but the conversion has to return a true zero
    // there, and for NaN too, so that no NaN reaches a parameter.
    EXPECT_EQ(preset_gain_from_db(-100.0f), 0.0f);
    EXPECT_EQ(preset_gain_from_db(NAN), 0.0f);
    // -80 dB is a factor of only 0.0001, and the gain parameter is expected to place it at the
    // bottom of its range.
    EXPECT_EQ(params->gain.to_normalized(preset_gain_from_db(-80.0f)), 0.0f);
    EXPECT_EQ(params->gain.to_normalized(preset_gain_from_db(-100.0f)), 0.0f);
    EXPECT_EQ(preset_gain_from_db(0.0f), 1.0f);
    EXPECT_NEAR(preset_gain_from_db(-6.0f), 0.501187f, 1e-6f);
}

TEST_F(PresetParamChanges, EnvelopeStepsAboveSevenBecomeSeven) {
    QvEnvelope env;
    env.sustain_step = 9;
    env.end_step = 200;
    env.stages[0] = {120.6f, -3.0f};
    std::vector<ParamEdit> out;
    // The call appends to the vector. Since out starts empty, the envelope's edits sit at 0 to 17:
    // stage 0 at 0 and 1, es at 16 and en at 17.
    push_envelope_changes(out, params->line1.dca_env, env);
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(out[0].normalized, 1.0f);  // rate limited to its range
    EXPECT_EQ(out[1].normalized, 0.0f);
    EXPECT_EQ(out[16].normalized, 1.0f);  // es 7 of 0..7
    EXPECT_EQ(out[17].normalized, 1.0f);
}

TEST_F(PresetParamChanges, ApplyingThenComparing) {
    // The glide switch, bend range and pad position are not in the edit list, so they must survive
    // the preset change. The reverb mix is in the list and gets overwritten.
    params->porta_on.set_normalized(1.0f);
    params->bend_rng.set_plain(7);
    params->fx.pads[2].x.set_normalized(1.0f);
    params->fx.reverb.mix.set_normalized(0.8f);
    const float velocity_before = params->velocity.sensitivity.unmodulated_normalized_value();

    const auto edits = preset_param_changes(*params, 62);
    // The comparison takes only the edits and reads the current values through their handles, so
    // the same list serves before and after apply.
    EXPECT_TRUE(params_differ_from_edits(edits));
    apply(edits);
    EXPECT_FALSE(params_differ_from_edits(edits));
    EXPECT_TRUE(params->porta_on.value());
    EXPECT_EQ(params->bend_rng.value(), 7);
    EXPECT_EQ(params->fx.pads[2].x.normalized_value(), 1.0f);
    EXPECT_EQ(params->velocity.sensitivity.unmodulated_normalized_value(), velocity_before);
    EXPECT_FALSE(params->fx.reverb.on.value());
    EXPECT_EQ(params->preset.value(), 62);

    // Live values do not change the list.
    const auto again = preset_param_changes(*params, 62);
    for (std::size_t k = 0; k < edits.size(); ++k) EXPECT_EQ(again[k].normalized, edits[k].normalized);

    const float cutoff = params->fx.filter.cutoff.unmodulated_normalized_value();
    // Brackets the tolerance of the comparison: a normalized change of 0.00005 counts as equal,
    // one of 0.01 as an edit.
    params->fx.filter.cutoff.set_normalized(cutoff + 0.00005f);
    EXPECT_FALSE(params_differ_from_edits(edits));
    params->fx.filter.cutoff.set_normalized(cutoff + 0.01f);
    EXPECT_TRUE(params_differ_from_edits(edits));
    // Putting the old value back clears the difference, so the result depends on the current
    // values and not on whether something was touched.
    params->fx.filter.cutoff.set_normalized(cutoff);
    EXPECT_FALSE(params_differ_from_edits(edits));
    // A single step of a whole-number parameter has to exceed the tolerance as well.
    params->vib_depth.set_plain(params->vib_depth.value() + 1);
    EXPECT_TRUE(params_differ_from_edits(edits));
    // With no edits there is nothing to differ from, so the answer is false.
    EXPECT_FALSE(params_differ_from_edits({}));
}

}  // namespace
}  // namespace tarnel::presets
