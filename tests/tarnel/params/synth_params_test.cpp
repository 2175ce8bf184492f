// Every synth parameter against its table: identifier, name, kind, range, default, unit,
// smoothing, group and the text of its default; then listing order, identifier hashes and a
// few typed-text round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/params/synth_params.h"
#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::params {
namespace {

using karvel::params::ParamKind;
using karvel::params::ParamRef;
using karvel::params::SmoothingKind;

// Builds the expected parameter table in code and compares it, index by index, with what a freshly
// created SynthParams lists. expected_rows pushes rows in listing order and leaves the repeated
// per-line blocks to add_line and add_envelope, so the order of the push_back calls is itself
// under test. The later tests write through find_param or the typed fields to check text
// conversion, clamping, the reset request and the change count. The count is 3 + 2 * 62 + 12 + 8 +
// 8 + 48 + 2 = 205, and entries from that index on belong to the effects.
constexpr std::size_t k_synth_count = 205;

// The settings the table tells apart: no smoothing, linear over 20 ms, logarithmic over 50 ms. A
// further time or mode needs an enumerator here and a branch in smoothing_of.
enum class Smooth { none, lin20, log50 };

// Rows are filled by position in brace lists, so a field inserted in the middle shifts the values
// of all later ones.
struct Row {
    std::string id;
    std::string name;
    ParamKind kind;
    // Limits and default are plain values, not normalized ones. For an enumeration they are
    // indices, so an eight-way choice runs from 0 to 7.
    float min;
    float max;
    float def;
    // Holds its own leading space where the display has one: 0.10 followed by " s/oct" gives "0.10
    // s/oct".
    std::string unit;
    Smooth smooth;
    std::string group;
    std::string default_text;  // with unit
};

constexpr auto F = ParamKind::float_kind;
constexpr auto I = ParamKind::int_kind;
constexpr auto B = ParamKind::bool_kind;
constexpr auto E = ParamKind::enum_kind;

void add_envelope(std::vector<Row>& rows, int line, const std::string& part, int k) {
    const std::string prefix = "l" + std::to_string(line) + "_" + part + "_env_";
    std::string upper = part;
    // Shifts each letter by the distance between the two cases, which works only for a to z; a
    // digit or underscore in part would become some other character.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    const std::string g = "L" + std::to_string(line) + " " + upper;
    const std::string group = "Line " + std::to_string(line) + " " + upper + " Env";
    // Only dca rates reach 106 and only dco levels reach 123. The typed-text cases depend on this:
    // 123 stays 123 for l1_dco_env_l3 but becomes 99 for l1_dcw_env_l3.
    const float rate_max = k == 2 ? 106.0f : 99.0f;
    const float level_max = k == 0 ? 123.0f : 99.0f;
    // These defaults are final for k == 0. The branches below replace the rates, the levels and
    // both step indices for the other two envelopes.
    int rates[8] = {10, 10, 10, 10, 10, 10, 10, 10};
    int levels[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int es = 0, en = 0;
    if (k == 1) {
        const int r[8] = {95, 65, 10, 70, 50, 50, 50, 50}, l[8] = {99, 40, 40, 0, 0, 0, 0, 0};
        std::copy(r, r + 8, rates);
        std::copy(l, l + 8, levels);
        es = 2, en = 3;
    } else if (k == 2) {
        const int r[8] = {95, 70, 10, 70, 50, 50, 50, 50}, l[8] = {99, 70, 70, 0, 0, 0, 0, 0};
        std::copy(r, r + 8, rates);
        std::copy(l, l + 8, levels);
        es = 2, en = 3;
    }
    // Rate and level alternate, so step i sits at offsets 2i and 2i + 1 of the block, and the
    // sustain and end steps follow at 16 and 17.
    for (int i = 0; i < 8; ++i) {
        const std::string s = std::to_string(i);
        rows.push_back({prefix + "r" + s, g + " S" + s + " Rate", I, 0, rate_max, float(rates[i]), "", Smooth::lin20, group,
                        std::to_string(rates[i])});
        rows.push_back({prefix + "l" + s, g + " S" + s + " Level", I, 0, level_max, float(levels[i]), "", Smooth::lin20,
                        group, std::to_string(levels[i])});
    }
    rows.push_back({prefix + "es", g + " Sustain Step", I, 0, 7, float(es), "", Smooth::none, group, std::to_string(es)});
    rows.push_back({prefix + "en", g + " End Step", I, 0, 7, float(en), "", Smooth::none, group, std::to_string(en)});
}

// Appends 62 rows: eight settings of the line itself, then 3 * 18 envelope rows. wave is an
// enumeration index and wave_text its display name, so the caller must keep them in step, as with
// 1 and "Square".
void add_line(std::vector<Row>& rows, int line, float wave, const std::string& wave_text) {
    const std::string p = "l" + std::to_string(line) + "_";
    const std::string L = "L" + std::to_string(line);
    rows.push_back({p + "wave", L + " Wave", E, 0, 7, wave, "", Smooth::none, "", wave_text});
    // Wave B starts on the same waveform as the main wave, although its switch in the next row
    // starts off.
    rows.push_back({p + "waveb", L + " Wave B", E, 0, 7, wave, "", Smooth::none, "", wave_text});
    rows.push_back({p + "wbon", L + " Wave B On", B, 0, 1, 0, "", Smooth::none, "", "Off"});
    rows.push_back({p + "vel_a", L + " Vel Amp", I, 0, 15, 0, "", Smooth::none, "", "0"});
    rows.push_back({p + "vel_w", L + " Vel Wave", I, 0, 15, 0, "", Smooth::none, "", "0"});
    rows.push_back({p + "vel_p", L + " Vel Pitch", I, 0, 15, 0, "", Smooth::none, "", "0"});
    rows.push_back({p + "dca_kf", L + " DCA Key Follow", I, 0, 9, 0, "", Smooth::none, "", "0"});
    rows.push_back({p + "dcw_kf", L + " DCW Key Follow", I, 0, 9, 0, "", Smooth::none, "", "0"});
    add_envelope(rows, line, "dco", 0);
    add_envelope(rows, line, "dcw", 1);
    add_envelope(rows, line, "dca", 2);
}

std::vector<Row> expected_rows() {
    // The preset range follows the size of the bank, so it is computed here. The bank must hold at
    // least one preset, because the default text is the name at index 0.
    const float last_preset = float(presets::factory_preset_count() - 1);
    std::vector<Row> r;
    r.push_back({"preset", "Preset", I, 0, last_preset, 0, "", Smooth::none, "", presets::factory_preset_name(0)});
    r.push_back({"line_sel", "Line Select", E, 0, 3, 0, "", Smooth::none, "", "1 (Line 1)"});
    r.push_back({"mod_sw", "Modulation", E, 0, 2, 0, "", Smooth::none, "", "None"});
    add_line(r, 1, 0, "Saw");
    add_line(r, 2, 1, "Square");
    r.push_back({"vib_wave", "Vibrato Wave", E, 0, 3, 0, "", Smooth::none, "", "Triangle"});
    r.push_back({"vib_rate", "Vibrato Rate", I, 0, 99, 54, "", Smooth::lin20, "", "54"});
    r.push_back({"vib_depth", "Vibrato Depth", I, 0, 99, 0, "", Smooth::lin20, "", "0"});
    r.push_back({"vib_delay", "Vibrato Delay", I, 0, 99, 0, "", Smooth::lin20, "", "0"});
    r.push_back({"porta_on", "Portamento", B, 0, 1, 0, "", Smooth::none, "", "Off"});
    r.push_back({"porta_t", "Portamento Time", F, 0.005f, 5, 0.1f, " s/oct", Smooth::lin20, "", "0.10 s/oct"});
    r.push_back({"bend_rng", "Bend Range", I, 1, 12, 1, " st", Smooth::none, "", "1 st"});
    r.push_back({"octave", "Octave", I, -3, 3, 0, " oct", Smooth::none, "", "0 oct"});
    r.push_back({"det_oct", "Detune Octave", I, -3, 3, 0, " oct", Smooth::none, "", "0 oct"});
    r.push_back({"det_note", "Detune Note", I, -11, 11, 0, " st", Smooth::none, "", "0 st"});
    r.push_back({"det_fine", "Detune Fine", I, -60, 60, 4, "", Smooth::none, "", "4"});
    // The plain value is a linear factor while the text is in decibels: 20 * log10(1.0) is 0, the
    // lower limit 0.001 is -60 dB and the upper limit 3.9810717 is 12 dB.
    r.push_back({"gain", "Gain", F, 0.001f, 3.9810717f, 1.0f, " dB", Smooth::log50, "", "0.0 dB"});
    // The texts are written out rather than formatted from the numbers, so the decimals are
    // checked independently: three for the times, two for the sustain level.
    struct Adsr {
        float a, d, s, rl;
        const char *ta, *td, *ts, *tr;
    };
    const Adsr adsr[2] = {{0.01f, 0.4f, 0.6f, 0.5f, "0.010 s", "0.400 s", "0.60", "0.500 s"},
                          {0.005f, 0.2f, 0.0f, 0.2f, "0.005 s", "0.200 s", "0.00", "0.200 s"}};
    for (int e = 0; e < 2; ++e) {
        const std::string p = "env" + std::to_string(e + 1) + "_";
        const std::string g = "Env " + std::to_string(e + 1);
        r.push_back({p + "atk", g + " Attack", F, 0.0001f, 5, adsr[e].a, " s", Smooth::lin20, g, adsr[e].ta});
        r.push_back({p + "dec", g + " Decay", F, 0.001f, 8, adsr[e].d, " s", Smooth::lin20, g, adsr[e].td});
        r.push_back({p + "sus", g + " Sustain", F, 0, 1, adsr[e].s, "", Smooth::lin20, g, adsr[e].ts});
        r.push_back({p + "rel", g + " Release", F, 0.001f, 8, adsr[e].rl, " s", Smooth::lin20, g, adsr[e].tr});
    }
    struct Lfo {
        float rate, shape;
        const char *rate_text, *shape_text;
    };
    const Lfo lfo[2] = {{5.0f, 1, "5.00 Hz", "Tri"}, {0.5f, 0, "0.50 Hz", "Sine"}};
    for (int l = 0; l < 2; ++l) {
        const std::string p = "lfo" + std::to_string(l + 1) + "_";
        const std::string g = "LFO " + std::to_string(l + 1);
        r.push_back({p + "rate", g + " Rate", F, 0.05f, 20, lfo[l].rate, " Hz", Smooth::lin20, g, lfo[l].rate_text});
        r.push_back({p + "shape", g + " Shape", E, 0, 5, lfo[l].shape, "", Smooth::none, g, lfo[l].shape_text});
        r.push_back({p + "sync", g + " Sync", E, 0, 12, 0, "", Smooth::none, g, "Hz"});
        r.push_back({p + "delay", g + " Delay", F, 0, 5, 0, " s", Smooth::none, g, "0.00 s"});
    }
    // Slot 1 alone starts with a route: source 6, destination 8, amount 0.3. The other seven start
    // with every index at 0, which still reads "Env 1" as the source but "None" as the
    // destination.
    for (int n = 1; n <= 8; ++n) {
        const std::string s = std::to_string(n);
        const std::string g = "Mod matrix/Mod slot " + s;
        const bool first = n == 1;
        r.push_back({"mod_src_" + s, "Mod " + s + " Src", E, 0, 12, first ? 6.0f : 0.0f, "", Smooth::none, g,
                     first ? "Mod wheel" : "Env 1"});
        r.push_back({"mod_dst_" + s, "Mod " + s + " Dst", E, 0, 32, first ? 8.0f : 0.0f, "", Smooth::none, g,
                     first ? "VibratoDepth" : "None"});
        r.push_back({"mod_amt_" + s, "Mod " + s + " Amt", F, -1, 1, first ? 0.3f : 0.0f, "", Smooth::lin20, g,
                     first ? "0.30" : "0.00"});
        r.push_back({"mod_via_" + s, "Mod " + s + " Via", E, 0, 13, 0, "", Smooth::none, g, "\xE2\x80\x94"});
        r.push_back({"mod_flip_" + s, "Mod " + s + " Flip", B, 0, 1, 0, "", Smooth::none, g, "Off"});
        r.push_back({"mod_byp_" + s, "Mod " + s + " Bypass", B, 0, 1, 0, "", Smooth::none, g, "Off"});
    }
    r.push_back({"vel_sens", "Vel Sens", F, 0, 1, 0.5f, "", Smooth::lin20, "Velocity", "0.50"});
    r.push_back({"vel_curve", "Vel Curve", F, -1, 1, 0, "", Smooth::none, "Velocity", "0.00"});
    return r;
}

// Asks for each typed view that can smooth and reads the kind from the one that answers. A bool
// gives none of the three, so the pointer stays null and the result is none.
Smooth smoothing_of(const ParamRef& p) {
    const SmoothingKind* kind = nullptr;
    if (auto f = p.as_float()) kind = &f->smoothed().kind();
    if (auto i = p.as_int()) kind = &i->smoothed().kind();
    if (auto e = p.as_enum()) kind = &e->smoothed().kind();
    if (!kind || kind->mode == SmoothingKind::Mode::none) return Smooth::none;
    if (kind->mode == SmoothingKind::Mode::linear && kind->time_ms == 20.0f) return Smooth::lin20;
    if (kind->mode == SmoothingKind::Mode::logarithmic && kind->time_ms == 50.0f) return Smooth::log50;
    return Smooth::none;
}

class SynthParamsTest : public ::testing::Test {
protected:
    std::shared_ptr<SynthParams> params = SynthParams::create();
    // Initialised from params, so it must stay declared after it: members are initialised in
    // declaration order.
    karvel::params::ParamList list = params->list_params();
};

TEST_F(SynthParamsTest, EveryParameterMatchesItsTable) {
    const std::vector<Row> rows = expected_rows();
    // Both size checks are fatal because the loop indexes rows and list up to this count and would
    // otherwise read past the end of a short one.
    ASSERT_EQ(rows.size(), k_synth_count);
    ASSERT_GE(list.size(), k_synth_count);
    for (std::size_t i = 0; i < k_synth_count; ++i) {
        const Row& want = rows[i];
        const auto& got = list[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " " + want.id);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.param.name(), want.name);
        EXPECT_EQ(got.param.kind(), want.kind);
        EXPECT_FLOAT_EQ(got.param.range_min(), want.min);
        EXPECT_FLOAT_EQ(got.param.range_max(), want.max);
        EXPECT_FLOAT_EQ(got.param.default_plain(), want.def);
        // Nothing has been written to this tree yet, so the live base value must equal the default
        // too.
        EXPECT_FLOAT_EQ(got.param.unmodulated_plain_value(), want.def);
        EXPECT_EQ(got.param.unit(), want.unit);
        EXPECT_EQ(smoothing_of(got.param), want.smooth);
        EXPECT_EQ(got.group, want.group);
        // display_text formats the current value and value_text a given normalized one. At the
        // default both must give the same string, unit included.
        EXPECT_EQ(got.param.display_text(), want.default_text);
        EXPECT_EQ(got.param.value_text(got.param.default_normalized(), true), want.default_text);
        const std::uint32_t expected_flags = want.id == "preset" ? 2u : 0u;
        EXPECT_EQ(got.param.flags().bits, expected_flags);
    }
}

TEST_F(SynthParamsTest, ListingOrderAndGroups) {
    EXPECT_EQ(list[0].id, "preset");
    EXPECT_EQ(list[11].id, "l1_dco_env_r0");
    EXPECT_EQ(list[11].group, "Line 1 DCO Env");
    EXPECT_EQ(list[11].param.name(), "L1 DCO S0 Rate");
    EXPECT_EQ(list[k_synth_count - 1].id, "vel_curve");
    EXPECT_EQ(list[k_synth_count - 1].group, "Velocity");
    for (std::size_t i = k_synth_count; i < list.size(); ++i) {
        // rfind with position 0 can match only at the start of the string, which makes this a
        // prefix test.
        EXPECT_EQ(list[i].id.rfind("fx_", 0), 0u) << list[i].id;
        EXPECT_EQ(list[i].group.rfind("Effects", 0), 0u) << list[i].id;
    }
    EXPECT_EQ(params->find_param("l2_dca_env_r0")->name(), "L2 DCA S0 Rate");
    EXPECT_EQ(params->find_param("l2_dca_env_r0")->range_max(), 106.0f);
    EXPECT_EQ(params->find_param("l1_dco_env_l7")->name(), "L1 DCO S7 Level");
    EXPECT_FALSE(params->find_param("nope").has_value());
}

TEST_F(SynthParamsTest, IdentifiersAndHashesAreUnique) {
    std::set<std::string> ids;
    std::set<std::uint32_t> hashes;
    for (const auto& e : list) {
        // The loop covers the effects as well. insert reports false in second when the value is
        // already in the set, which here catches a repeated id and below two ids with the same
        // 32-bit hash.
        EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id " << e.id;
        EXPECT_TRUE(hashes.insert(karvel::num::param_id_hash(e.id)).second) << "hash collision at " << e.id;
    }
}

TEST_F(SynthParamsTest, NoSynthParameterIsHiddenAndOnlyPresetIsNotAutomatable) {
    for (std::size_t i = 0; i < k_synth_count; ++i) {
        EXPECT_FALSE(list[i].param.flags().is_hidden()) << list[i].id;
        // Comparing the two booleans checks both directions: preset must not be automatable, and
        // each other synth entry must be.
        EXPECT_EQ(list[i].param.flags().is_automatable(), list[i].id != "preset") << list[i].id;
    }
    EXPECT_TRUE(params->lfo1.sync_enabled && params->lfo1.delay_enabled);
    EXPECT_TRUE(params->lfo2.sync_enabled && params->lfo2.delay_enabled);
}

TEST_F(SynthParamsTest, TypedTextRoundTrips) {
    struct Case {
        const char* id;
        const char* typed;
        const char* shown;  // with unit; nullptr: the text is rejected
    };
    // Numbers outside the range land on the nearest limit (99 becomes 5.00 s/oct), while nan, or
    // 3.5 for an integer, is refused. Enumeration names must match in case, but a bool accepts
    // TRUE and takes yes as Off. For env1_sus, -0.0001 must show as 0.00 with no minus sign.
    const Case cases[] = {
        {"porta_t", "1.25", "1.25 s/oct"},
        {"porta_t", "1.25 s/oct", "1.25 s/oct"},
        {"porta_t", "99", "5.00 s/oct"},
        {"porta_t", "nan", nullptr},
        {"det_fine", "-7", "-7"},
        {"det_fine", "+200", "60"},
        {"det_note", "3 st", "3 st"},
        {"det_note", "3.5", nullptr},
        {"gain", "-6", "-6.0 dB"},
        {"gain", "-6dBFS", "-6.0 dB"},
        {"gain", "-inf", "-60.0 dB"},
        {"gain", "inf", nullptr},
        {"gain", "100", "12.0 dB"},
        {"l1_wave", "Reso 2", "Reso 2"},
        {"l1_wave", "reso 2", nullptr},
        {"l1_wbon", "TRUE", "On"},
        {"l1_wbon", "yes", "Off"},
        {"mod_amt_3", "-0.5", "-0.50"},
        {"mod_dst_2", "FxDelayTime", "FxDelayTime"},
        {"lfo1_rate", "12.5 Hz", "12.50 Hz"},
        {"lfo1_sync", "1/8T", "1/8T"},
        {"env1_sus", "-0.0001", "0.00"},
        {"l1_dco_env_l3", "123", "123"},
        {"l1_dcw_env_l3", "123", "99"},
        {"l2_dca_env_r5", "106", "106"},
    };
    for (const Case& c : cases) {
        const auto p = params->find_param(c.id);
        ASSERT_TRUE(p) << c.id;
        const auto n = p->text_to_normalized(c.typed);
        if (!c.shown) {
            EXPECT_FALSE(n.has_value()) << c.id << " '" << c.typed << "'";
            continue;
        }
        ASSERT_TRUE(n.has_value()) << c.id << " '" << c.typed << "'";
        // The text has gone to a normalized value and now comes back, so a case passes only if
        // parsing, range mapping and formatting agree.
        EXPECT_EQ(p->value_text(*n, true), c.shown) << c.id << " '" << c.typed << "'";
    }
}

TEST_F(SynthParamsTest, GainTextAndNormalizedValues) {
    const ParamRef gain(params->gain);
    EXPECT_EQ(gain.value_text(1.0f, true), "12.0 dB");
    EXPECT_EQ(gain.value_text(0.0f, true), "-60.0 dB");
    EXPECT_EQ(gain.value_text(gain.default_normalized(), false), "0.0");
    EXPECT_NEAR(gain.default_normalized(), 0.79429f, 1e-5f);
    const auto n = gain.text_to_normalized("-6");
    ASSERT_TRUE(n);
    // -6 dB is the factor 10^(-6/20) = 0.5011872, so this checks the position on the normalized
    // scale and the next line the plain value it maps back to.
    EXPECT_NEAR(*n, 0.7078f, 1e-4f);
    EXPECT_NEAR(gain.to_plain(*n), 0.5011872f, 1e-5f);
}

TEST_F(SynthParamsTest, PresetTextComesFromTheBank) {
    const ParamRef preset(params->preset);
    const auto count = static_cast<std::int32_t>(presets::factory_preset_count());
    EXPECT_EQ(preset.value_text(1.0f, true), presets::factory_preset_name(count - 1));
    // A whole number selects an index (clamped into the bank); a preset's name selects nothing.
    const auto n = preset.text_to_normalized("5");
    ASSERT_TRUE(n);
    EXPECT_EQ(preset.to_plain(*n), std::min(5, count - 1));
    const std::string first_name = presets::factory_preset_name(0);
    // A name made only of digits would be valid index text, so the refusal is checked only when
    // some other character is present.
    if (first_name.find_first_not_of("0123456789") != std::string::npos) {
        EXPECT_FALSE(preset.text_to_normalized(first_name).has_value());
    }
    EXPECT_FALSE(preset.flags().is_automatable());
    // The range spans the bank: the first preset is the default at 0, the last one at 1.
    EXPECT_EQ(preset.default_normalized(), 0.0f);
    EXPECT_EQ(preset.to_plain(1.0f), count - 1);
    EXPECT_EQ(preset.to_normalized(count - 1), 1.0f);
}

TEST_F(SynthParamsTest, SharedFieldsStartClean) {
    EXPECT_EQ(params->zoom->load(), 1.0f);
    ASSERT_TRUE(params->note_queue);
    EXPECT_EQ(params->note_queue->pending(), 0u);
    EXPECT_FALSE(params->take_reset_request());
    params->request_engine_reset();
    // Two requests before a take merge into one: the first take returns true and clears the
    // request, and the second finds nothing.
    params->request_engine_reset();
    EXPECT_TRUE(params->take_reset_request());
    EXPECT_FALSE(params->take_reset_request());
}

TEST_F(SynthParamsTest, EnumValuesAreClampedBeforeUse) {
    // Values outside the range are written on purpose, 99 to a choice limited to 0..3 and -4 to a
    // waveform, and the typed getters must still return a valid enumerator.
    params->line_sel.set_plain(99);
    EXPECT_EQ(params->line_select_value(), LineSelect::line1_line1);
    params->line1.wave.set_plain(-4);
    EXPECT_EQ(params->line1.wave_value(), Waveform::saw);
    EXPECT_TRUE(params->mod_slots[2].destination.set_from_id("fx_eq_high_gain"));
    EXPECT_EQ(params->mod_slots[2].destination_value(), karvel::params::matrix::ModDestination::fx_eq_high_gain);
    // set_from_id takes the identifier with underscores and refuses the joined spelling, which is
    // the form that typed text uses for destinations.
    EXPECT_FALSE(params->mod_slots[2].destination.set_from_id("FxEqHighGain"));
    EXPECT_EQ(waveform_name(static_cast<Waveform>(200)), "Reso 3");
}

// The audio thread skips re-reading the tree while its change count holds: every way a value
// reaches a parameter, the effects' included, must raise it.
TEST_F(SynthParamsTest, EveryWriteRaisesTheChangeCount) {
    using Write = void (*)(const ParamRef&);
    // The lambdas capture nothing and so convert to plain function pointers. They run in this
    // order on each parameter with no reset between them, so each starts from what the previous
    // one left.
    const std::pair<const char*, Write> writes[] = {
        {"set_normalized", [](const ParamRef& p) { p.set_normalized(1.0f - p.unmodulated_normalized_value()); }},
        {"set_plain", [](const ParamRef& p) { p.set_plain(0.0f); }},
        {"set_modulation_offset", [](const ParamRef& p) { p.set_modulation_offset(0.25f); }},
        {"smoother_set_target", [](const ParamRef& p) { p.smoother_set_target(48000.0f); }},
        {"smoother_reset", [](const ParamRef& p) { p.smoother_reset(); }},
    };
    ASSERT_GT(list.size(), k_synth_count);  // the effects' parameters follow the synth's
    for (const auto& entry : list) {
        for (const auto& [name, write] : writes) {
            const bool smoother = std::string_view(name).rfind("smoother", 0) == 0;
            if (smoother && entry.param.kind() == ParamKind::bool_kind) continue;  // bools have no smoother
            const std::uint32_t before = params->change_count();
            write(entry.param);
            // Any difference is enough, since one write may raise the count by more than one.
            EXPECT_NE(params->change_count(), before) << entry.id << " " << name;
        }
    }
}

}  // namespace
}  // namespace tarnel::params
