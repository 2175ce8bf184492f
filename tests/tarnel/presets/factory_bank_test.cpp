// The bank the module carries, its build and its lookups.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <variant>

#include "tarnel/src/presets/bank_reader.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/factory_bank_text.h"
#include "tests/tarnel/presets/bank_text_builder.h"

namespace tarnel::presets {
namespace {

// Rebuilds the name part of an id from a title. A run of other characters becomes one underscore,
// written only when the next letter or digit arrives, so runs at either end vanish: "Brass Ens. 1"
// gives "brass_ens_1".
std::string slug_of(std::string_view title) {
    std::string s;
    bool gap = false;
    for (char ch : title) {
        // tolower is undefined for negative char values other than EOF, hence the unsigned char
        // cast.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !s.empty()) s += '_';
            s += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return s;
}

TEST(FactoryBank, ShippedTextIsCrlfPrettyPrinted) {
    const std::string_view text = factory_bank_text();
    // Fatal, because the offset size() - 3 below would wrap around on a text shorter than three
    // bytes.
    ASSERT_GT(text.size(), 500'000u);
    EXPECT_EQ(text.substr(0, 19), "{\r\n  \"presets\": [\r\n");
    EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
    // Every line feed is part of a CRLF pair.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
}

TEST(FactoryBank, ShippedBankLoadsWith101PresetsIdsAndNames) {
    const FactoryBank& bank = factory_bank();
    ASSERT_EQ(bank.count(), 101u);
    EXPECT_EQ(factory_preset_count(), 101u);
    EXPECT_EQ(bank.presets[0].id, "init");
    EXPECT_EQ(bank.presets[0].name, "[00] Init");
    std::set<std::string> ids;
    // Starts at 1 because "init" has neither the id prefix nor a number in its id.
    for (std::size_t i = 1; i < bank.count(); ++i) {
        const Preset& p = bank.presets[i];
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, i < 100 ? "[%02zu] " : "[%zu] ", i);
        // Fatal, because the title is cut off at the prefix length next.
        ASSERT_EQ(p.name.rfind(prefix, 0), 0u) << p.name;
        const std::string title = p.name.substr(std::string_view(prefix).size());
        char id_prefix[32];
        // Ids count one behind the index, since "init" takes index 0: preset 1 is shown as "[01]"
        // but its id starts with "qvbank_00_".
        std::snprintf(id_prefix, sizeof id_prefix, "qvbank_%02zu_", i - 1);
        EXPECT_EQ(p.id, id_prefix + slug_of(title)) << p.name;
        // insert reports false for an id already in the set, which is how duplicates are found.
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
    }
    EXPECT_EQ(bank.presets[1].id, "qvbank_00_brass_ens_1");
    EXPECT_EQ(bank.presets[1].name, "[01] Brass Ens. 1");
    EXPECT_EQ(bank.presets[100].id, "qvbank_99_sweep");
    EXPECT_EQ(bank.presets[100].name, "[100] Sweep");
}

TEST(FactoryBank, RawValuesStayInTheirDocumentedRanges) {
    // Reads the text without building a bank, so the envelopes are still in raw units from 0 to
    // 127 and their end steps are unrepaired.
    const auto read = read_presets_file(factory_bank_text());
    // On failure the variant holds the error, whose description becomes the message. The check is
    // fatal because std::get would throw on the next line.
    ASSERT_TRUE(std::holds_alternative<PresetsFile>(read)) << std::get<JsonErrorInfo>(read).describe();
    const auto& presets = std::get<PresetsFile>(read).presets;
    ASSERT_EQ(presets.size(), 101u);
    for (const Preset& p : presets) {
        const PresetValues& v = p.values;
        SCOPED_TRACE(p.name);
        EXPECT_GE(v.octave, -1);
        EXPECT_LE(v.octave, 1);
        EXPECT_LE(std::abs(v.detune.oct), 3);
        EXPECT_LE(std::abs(v.detune.note), 11);
        EXPECT_LE(std::abs(v.detune.fine), 60);
        for (std::int32_t x : {v.vibrato_rate, v.vibrato_depth, v.vibrato_delay}) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 99);
        }
        EXPECT_GE(v.gain_db, -13.4f);
        EXPECT_LE(v.gain_db, 0.0f);
        for (const LineValues* line : {&v.line1, &v.line2}) {
            EXPECT_EQ(line->vel_amp, 0);
            EXPECT_EQ(line->vel_wave, 0);
            EXPECT_EQ(line->vel_pitch, 0);
            EXPECT_LE(line->dca_key_follow, 9);
            EXPECT_LE(line->dcw_key_follow, 9);
            for (const QvEnvelope* env : {&line->dco_env, &line->dcw_env, &line->dca_env}) {
                EXPECT_LE(env->sustain_step, 7);
                EXPECT_LE(env->end_step, 7);
                // The shipped text already keeps this order, so the end-step repair changes
                // nothing in it.
                EXPECT_LE(env->sustain_step, env->end_step);
                for (const QvStage& s : env->stages) {
                    for (float x : {s.rate, s.level}) {
                        // Rates and levels are stored as floats, but the shipped text holds whole
                        // numbers.
                        EXPECT_EQ(x, std::floor(x));
                        EXPECT_GE(x, 0.0f);
                        EXPECT_LE(x, 127.0f);
                    }
                }
            }
        }
    }
}

TEST(FactoryBank, BuiltEnvelopesAreOnTheParameterScale) {
    struct Limits {
        float rate, level;
    };
    for (const Preset& p : factory_bank().presets) {
        for (const LineValues* line : {&p.values.line1, &p.values.line2}) {
            // The limits are what raw 127 converts to for each kind: DCO levels reach 123 and DCA
            // rates 106, the others 99.
            const std::pair<const QvEnvelope*, Limits> envs[] = {
                {&line->dco_env, {99, 123}}, {&line->dcw_env, {99, 99}}, {&line->dca_env, {106, 99}}};
            for (const auto& [env, lim] : envs) {
                EXPECT_GE(env->end_step, env->sustain_step) << p.name;
                for (const QvStage& s : env->stages) {
                    EXPECT_EQ(s.rate, std::floor(s.rate)) << p.name;
                    EXPECT_LE(s.rate, lim.rate) << p.name;
                    EXPECT_LE(s.level, lim.level) << p.name;
                    EXPECT_GE(s.rate, 0.0f);
                    EXPECT_GE(s.level, 0.0f);
                }
            }
        }
    }
}

TEST(FactoryBank, InitPresetIsTheDefaultSound) {
    const Preset& init = factory_bank().preset(0);
    const PresetValues& v = init.values;
    EXPECT_EQ(v.line_select, LineSelect::line1);
    EXPECT_EQ(v.modulation, LineModulation::none);
    EXPECT_EQ(v.detune, (DetuneValues{0, 0, 4}));
    EXPECT_EQ(v.line1.wave, Waveform::saw);
    EXPECT_EQ(v.line2.wave, Waveform::square);
    EXPECT_FALSE(v.line1.wave_b.has_value());
    EXPECT_EQ(v.vibrato_wave, VibratoWave::triangle);
    EXPECT_EQ(v.vibrato_rate, 54);
    EXPECT_EQ(v.gain_db, 0.0f);
    // Both lines share these envelopes although their waves differ. The numbers are converted
    // ones: a DCA stage of raw 83 and 98, for example, appears as 70 and 70.
    for (const LineValues* line : {&v.line1, &v.line2}) {
        EXPECT_EQ(line->dco_env.stages[3], (QvStage{10, 0}));
        EXPECT_EQ(line->dcw_env.stages[0], (QvStage{95, 99}));
        EXPECT_EQ(line->dcw_env.stages[1], (QvStage{65, 40}));
        EXPECT_EQ(line->dcw_env.stages[4], (QvStage{50, 0}));
        EXPECT_EQ(line->dca_env.stages[1], (QvStage{70, 70}));
        EXPECT_EQ(line->dca_env.stages[2], (QvStage{10, 70}));
        EXPECT_EQ(line->dca_env.sustain_step, 2);
        EXPECT_EQ(line->dca_env.end_step, 3);
    }
}

TEST(FactoryBank, NamesClampTheIndex) {
    // This lookup takes a signed index, so it clamps at both ends: a negative index gives the
    // first preset and one past the end gives the last.
    EXPECT_EQ(factory_preset_name(-3), "[00] Init");
    EXPECT_EQ(factory_preset_name(0), "[00] Init");
    EXPECT_EQ(factory_preset_name(17), "[17] Sweet Strings");
    EXPECT_EQ(factory_preset_name(5000), "[100] Sweep");
    EXPECT_EQ(factory_preset_name(INT32_MIN), "[00] Init");
    std::string sink = "x";
    // The overload with a string appends to it, so the "x" already there has to stay.
    preset_name(1000, sink);
    EXPECT_EQ(sink, "x[100] Sweep");
    EXPECT_EQ(preset_name(SIZE_MAX), "[100] Sweep");
    // Comparing addresses shows that preset() returns a reference into the bank and not a copy.
    EXPECT_EQ(&factory_bank().preset(SIZE_MAX), &factory_bank().presets.back());
}

TEST(FactoryBank, BuildRepairsEndStepsAndConverts) {
    using namespace test;
    // A stage may be a pair as well as an object: "[113, 127]" is read as rate 113, level 127 and
    // converts to 95 and 99. The end step 2 lies before the sustain step 5 and must come out as 5.
    const std::string dca = envelope_json(stages_json(8, "[113, 127]"), "5", "2");
    const auto bank = build_factory_bank(bank_json(preset_json(values_json(line_json(R"("saw")", "", dca)))));
    ASSERT_EQ(bank.count(), 1u);
    // A one-preset bank serves its preset for every index.
    EXPECT_EQ(&bank.preset(5), &bank.presets[0]);
    EXPECT_EQ(&bank.preset(SIZE_MAX), &bank.presets[0]);
    const QvEnvelope& env = bank.presets[0].values.line1.dca_env;
    EXPECT_EQ(env.sustain_step, 5);
    EXPECT_EQ(env.end_step, 5);
    EXPECT_EQ(env.stages[0], (QvStage{95, 99}));
    EXPECT_EQ(bank.presets[0].values.line1.dco_env.stages[0], (QvStage{50, 0}));  // raw 64, 0
}

using FactoryBankDeathTest = ::testing::Test;

TEST_F(FactoryBankDeathTest, BrokenBanksStopWithTheirMessages) {
    // In this style the child process runs the test binary again instead of continuing from a bare
    // fork, so it doesn't depend on the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty list is valid JSON, but a clamped lookup needs at least one preset to return, so
    // the build stops.
    EXPECT_DEATH(build_factory_bank(R"({"presets": []})"),
                 "presets.json is empty \xE2\x80\x94 at minimum it must contain the `init` preset");
    const std::string trailing_comma = R"({"presets": [)" + test::preset_json() + ",]}";
    // The column is matched by a pattern because it moves with the length of the builder's default
    // preset text.
    EXPECT_DEATH(build_factory_bank(trailing_comma),
                 "qv/src/presets.json failed to parse \xE2\x80\x94 re-run tools/qv_decode.py: trailing comma at line 1 "
                 "column [0-9]+");
}

}  // namespace
}  // namespace tarnel::presets
