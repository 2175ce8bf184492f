// The bank reader: accepted forms, rejected forms with their exact texts and positions.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tarnel/src/presets/bank_reader.h"
#include "tests/tarnel/presets/bank_text_builder.h"

namespace tarnel::presets {
namespace {

using namespace test;

// Reads bank texts put together from small helpers and checks either the decoded Preset or the
// error's message, line and column. Accepting tests mostly go through only_preset, which turns an
// error or a wrong preset count into a test failure and returns a default Preset so that the
// caller can go on. Rejected texts stand in one table, reject_cases, which a single test walks.
// Many of them are the good text with one edit by replace_once, so the expected error has one
// cause.
Preset only_preset(const BankReadResult& r) {
    const Preset none{};
    if (const auto* e = std::get_if<JsonErrorInfo>(&r)) {
        // ADD_FAILURE records the failure and carries on. The fatal ASSERT macros return without a
        // value, so they cannot be used in a function that returns a Preset.
        ADD_FAILURE() << e->describe();
        return none;
    }
    const auto& file = std::get<PresetsFile>(r);
    if (file.presets.size() != 1) {
        ADD_FAILURE() << "expected one preset, got " << file.presets.size();
        return none;
    }
    return file.presets[0];
}

// nested(2) gives [[1]].
std::string nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// Changes the first match only. A pattern that is absent is recorded as a failure and the text
// comes back unchanged, so an edit that no longer applies cannot go unnoticed.
std::string replace_once(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(BankReader, ReadsTheFullObjectForm) {
    const Preset p = only_preset(read_presets_file(bank_json()));
    EXPECT_EQ(p.id, "init");
    EXPECT_EQ(p.name, "[00] Init");
    // 4 differs from the 0 that a missing detune would give, so this shows that the field was
    // really read.
    EXPECT_EQ(p.values.detune.fine, 4);
    EXPECT_EQ(p.values.line2.wave, Waveform::square);
    EXPECT_EQ(p.values.vibrato_rate, 54);
    EXPECT_EQ(p.values.line1.dca_env.stages[7].rate, 64.0f);
}

TEST(BankReader, EmptyPresetListReads) {
    const auto r = read_presets_file(std::string(R"({"presets": []})"));
    ASSERT_TRUE(std::holds_alternative<PresetsFile>(r));
    EXPECT_TRUE(std::get<PresetsFile>(r).presets.empty());
}

TEST(BankReader, MissingDefaultedFieldsTakeTheirDefaults) {
    // The empty argument leaves octave and detune out of the values. Leaving out the whole detune
    // object is allowed and gives zeros, but an object without fine is refused, as the reject
    // table shows.
    const Preset p = only_preset(read_presets_file(bank_json(preset_json(values_json(line_json(), "")))));
    EXPECT_EQ(p.values.octave, 0);
    EXPECT_EQ(p.values.detune, (DetuneValues{0, 0, 0}));
    EXPECT_EQ(p.values.line1.vel_amp, 0);
    EXPECT_EQ(p.values.line1.vel_wave, 0);
    EXPECT_EQ(p.values.line1.vel_pitch, 0);
}

TEST(BankReader, SecondWaveformForms) {
    struct Case {
        std::string line;
        std::optional<Waveform> wave_b;
        Waveform wave;
    };
    // A missing wave_b and a null one both mean no second waveform. Either waveform may be a bare
    // name or an object whose single key is the name and whose value is null. The wave_b texts
    // begin with a comma because they continue an object.
    const std::vector<Case> cases = {
        {line_json(), std::nullopt, Waveform::saw},
        {line_json(R"("saw")", R"(, "wave_b": null)"), std::nullopt, Waveform::saw},
        {line_json(R"("pulse")", R"(, "wave_b": "saw")"), Waveform::saw, Waveform::pulse},
        {line_json(R"({"reso2": null})", R"(, "wave_b": {"reso3": null})"), Waveform::reso3, Waveform::reso2},
    };
    for (const auto& c : cases) {
        const Preset p = only_preset(read_presets_file(bank_json(preset_json(values_json(c.line)))));
        EXPECT_EQ(p.values.line1.wave, c.wave) << c.line;
        EXPECT_EQ(p.values.line1.wave_b, c.wave_b) << c.line;
    }
}

TEST(BankReader, NumbersAndStages) {
    // Six plain stages, one with its keys swapped and with a fraction and an exponent, and one as
    // an array with the rate first: 6 + 1 + 1 = 8, the exact length the reader demands.
    const std::string stage_forms =
        "[" + repeat_joined(R"({"level": 0, "rate": 64})", 6) + R"(, {"rate": 63.5, "level": 1e2}, [64, 0]])";
    const Preset p = only_preset(read_presets_file(bank_json(preset_json(values_json(
        line_json(R"("saw")", "", envelope_json(stage_forms, "200", "3")), kDefaultMiddle, R"("gain_db": -13.4)")))));
    const QvEnvelope& env = p.values.line1.dca_env;
    EXPECT_EQ(env.stages[0].rate, 64.0f);
    EXPECT_EQ(env.stages[6].rate, 63.5f);
    // 1e2 is a valid number in a float field, while an exponent in an integer field is refused
    // even when its value is whole.
    EXPECT_EQ(env.stages[6].level, 100.0f);
    EXPECT_EQ(env.stages[7], (QvStage{64.0f, 0.0f}));
    EXPECT_EQ(env.sustain_step, 200);  // limited to 7 only where it is used
    EXPECT_EQ(p.values.gain_db, -13.4f);
}

TEST(BankReader, FloatsTooSmallBecomeZeroAndExtremeIntegersFit) {
    // Both ends of the 32-bit range must fit, and -0 must pass as an integer. One step further,
    // 2147483648 is in the reject table.
    const std::string middle = R"("octave": -2147483648, "detune": {"oct": 2147483647, "note": -0, "fine": 4}, )";
    const Preset p =
        only_preset(read_presets_file(bank_json(preset_json(values_json(line_json(), middle, R"("gain_db": -1e-60)")))));
    // Written as a difference because -2147483648 would be a minus sign applied to a literal that
    // does not fit an int.
    EXPECT_EQ(p.values.octave, -2147483647 - 1);
    EXPECT_EQ(p.values.detune.oct, 2147483647);
    // -1e-60 is too small for a float and becomes zero; a negative zero would also pass, since it
    // compares equal to 0.0. A number too large, such as -1e39, is an error instead.
    EXPECT_EQ(p.values.gain_db, 0.0f);
}

TEST(BankReader, ArrayFormsOfRecords) {
    // As an array, an envelope is its stages, sustain step and end step, told apart by position
    // alone.
    const std::string env = "[" + stages_json(8, "[12, 0]") + ", 2, 3]";
    // Ten elements in fixed order: wave, wave_b, five integers, three envelopes. The null must be
    // written, because an array cannot leave out an element in the middle as an object can leave
    // out a key.
    const std::string line = R"(["saw", null, 1, 2, 3, 4, 5, )" + env + ", " + env + ", " + env + "]";
    const std::string values =
        R"(["line1_plus2_prime", "ring", 1, [1, -2, 30], )" + line + ", " + line + R"(, "square", 10, 20, 30, -6.5])";
    // The three opening brackets are the file record, its list of presets and the preset itself.
    const auto r = read_presets_file(R"([[["qvbank_00_x", "[01] X", )" + values + "]]]");
    const Preset p = only_preset(r);
    EXPECT_EQ(p.id, "qvbank_00_x");
    // The name in the text, line1_plus2_prime, differs from the enumerator it selects.
    EXPECT_EQ(p.values.line_select, LineSelect::line1_line2);
    EXPECT_EQ(p.values.modulation, LineModulation::ring);
    EXPECT_EQ(p.values.detune, (DetuneValues{1, -2, 30}));
    // vel_pitch takes the last of the five integers, so a 5 here shows that none before it was
    // skipped or read twice.
    EXPECT_EQ(p.values.line2.vel_pitch, 5);
    EXPECT_EQ(p.values.line2.dcw_env.end_step, 3);
    EXPECT_EQ(p.values.vibrato_wave, VibratoWave::square);
    EXPECT_EQ(p.values.gain_db, -6.5f);
}

TEST(BankReader, StringEscapesAreDecoded) {
    // The raw literal hands the backslashes to the reader. The escapes d83c and dfb9 form one
    // surrogate pair, 0x10000 + (0x3C << 10) + 0x3B9 = 0x1F3B9, which becomes the four bytes F0 9F
    // 8E B9. The name holds UTF-8 bytes directly and must come back unchanged.
    const Preset p = only_preset(
        read_presets_file(bank_json(preset_json(values_json(), R"("a\"b\\c\/\n\u00e9\ud83c\udfb9")", "\"caf\xC3\xA9\""))));
    EXPECT_EQ(p.id, "a\"b\\c/\n\xC3\xA9\xF0\x9F\x8E\xB9");
    EXPECT_EQ(p.name, "caf\xC3\xA9");
}

TEST(BankReader, UnknownKeysAreSkippedWhateverTheirDepth) {
    const std::string deep = nested(5000);
    const std::string extra = R"(, "comment": )" + deep + R"(, "more": {"a": [true, false, null, "x", -1.5e3]})";
    const Preset p = only_preset(read_presets_file(bank_json(preset_json(values_json(line_json(R"("saw")", extra))))));
    EXPECT_EQ(p.values.line1.wave, Waveform::saw);
    // Skipped levels do not count against the nesting limit of records.
    const auto r = read_presets_file(bank_json(preset_json(values_json(line_json(R"("saw")", extra)))), 8);
    // A full bank needs exactly 8 levels: file, preset list, preset, values, line, envelope, stage
    // list, stage. The 5000 skipped brackets would exceed that at once if they were counted.
    EXPECT_TRUE(std::holds_alternative<PresetsFile>(r));
}

// Cases that leave out the last two fields point at the start of the marker and use the reader's
// default depth limit.
struct RejectCase {
    const char* what;
    std::string text;
    std::string message;
    std::string marker;  // the error points at the first byte of this text (empty: end)
    // Added to the marker's position, for an error that lies inside the marker instead of at its
    // first byte.
    std::size_t marker_offset = 0;
    int max_depth = kBankMaxDepth;
};

// The markers follow the reader's rules for positions. A value of the wrong type is reported at
// its first byte, a missing field at the closing brace of its object, an array that is too short
// at its closing bracket, one that is too long at the first extra element, and a repeated key at
// its second occurrence.
std::vector<RejectCase> reject_cases() {
    const std::string good = bank_json();
    // Part of both unknown-variant messages, which are compared whole, so the names must stand in
    // the order in which the reader lists them.
    const std::string waves = "`saw`, `square`, `pulse`, `double_sine`, `saw_pulse`, `reso1`, `reso2`, `reso3`";
    // A marker counts from its first occurrence in the text, which is why some carry the key that
    // follows, as in the brace before "line1". The last two cases lower the limit: a stage is
    // level 8, so 7 fails there, and a waveform object is level 6, so 5 fails there.
    return {
        {"detune without fine", bank_json(preset_json(values_json(line_json(), R"("detune": {"oct": 0, "note": 0 }, )"))),
         "missing field `fine`", "}, \"line1\""},
        {"missing id", bank_json(R"({"name": "x", "values": )" + values_json() + "}"), "missing field `id`", "}]}", 0},
        {"capitalised variant", replace_once(good, R"("wave": "saw")", R"("wave": "Saw")"),
         "unknown variant `Saw`, expected one of " + waves, "\"Saw\""},
        {"parameter id as variant", replace_once(good, R"("wave": "saw")", R"("wave": {"sqr": null})"),
         "unknown variant `sqr`, expected one of " + waves, "\"sqr\""},
        {"variant as number", replace_once(good, R"("wave": "saw")", R"("wave": 3)"),
         "invalid type: integer `3`, expected variant identifier", "3,"},
        {"variant object with a value", replace_once(good, R"("wave": "saw")", R"("wave": {"saw": 1})"),
         "invalid type: integer `1`, expected unit variant", "1}"},
        {"variant object with two keys", replace_once(good, R"("wave": "saw")", R"("wave": {"saw": null, "x": 1})"),
         "expected `}`", ", \"x\""},
        {"empty variant object", replace_once(good, R"("wave": "saw")", R"("wave": {})"),
         "invalid type: map without a key, expected variant identifier", "}, \"dca_key"},
        {"fraction in an integer", replace_once(good, R"("octave": 0)", R"("octave": 1.0)"),
         "invalid type: floating point `1.0`, expected i32", "1.0"},
        {"exponent in an integer", replace_once(good, R"("octave": 0)", R"("octave": 1e0)"),
         "invalid type: floating point `1e0`, expected i32", "1e0"},
        {"integer above i32", replace_once(good, R"("octave": 0)", R"("octave": 2147483648)"),
         "invalid value: integer `2147483648`, expected i32", "2147483648"},
        {"integer below i32", replace_once(good, R"("octave": 0)", R"("octave": -99999999999999999999)"),
         "invalid value: integer `-99999999999999999999`, expected i32", "-9999"},
        {"sustain step 300", replace_once(good, R"("sustain_step": 0)", R"("sustain_step": 300)"),
         "invalid value: integer `300`, expected u8", "300"},
        {"sustain step -1", replace_once(good, R"("sustain_step": 0)", R"("sustain_step": -1)"),
         "invalid value: integer `-1`, expected u8", "-1"},
        {"string as float", replace_once(good, R"("gain_db": 0.0)", R"("gain_db": "0")"),
         "invalid type: string \"0\", expected f32", "\"0\"}"},
        {"float beyond f32", replace_once(good, R"("gain_db": 0.0)", R"("gain_db": -1e39)"), "number out of range", "-1e39"},
        {"float beyond f64", replace_once(good, R"("gain_db": 0.0)", R"("gain_db": 1e400)"), "number out of range", "1e400"},
        {"seven stages", replace_once(good, stages_json(), stages_json(7)),
         "invalid length 7, expected an array of length 8", "], \"sustain_step\""},
        {"nine stages", replace_once(good, stages_json(), stages_json(9)),
         "invalid length: too many elements, expected an array of length 8", "{\"rate\": 64, \"level\": 0}]", 0},
        {"stages as object", replace_once(good, stages_json(), "{}"), "invalid type: map, expected an array of length 8",
         "{}, \"sus"},
        {"short stage array", replace_once(good, stages_json(), stages_json(8, "[64]")),
         "invalid length 1, expected struct QvStage with 2 elements", "], [64]"},
        {"two names", bank_json(R"({"id": "a", "name": "x", "name": "y", "values": )" + values_json() + "}"),
         "duplicate field `name`", "\"name\": \"y\""},
        {"trailing characters", good + " \t x", "trailing characters", "x"},
        {"second top-level value", good + "{}", "trailing characters", "{}", 0},
        {"trailing comma in the list", R"({"presets": [)" + preset_json() + ",]}", "trailing comma", "]}"},
        {"trailing comma in an object", replace_once(good, R"("fine": 4})", R"("fine": 4,})"), "trailing comma",
         "}, \"line1\""},
        {"preset as a string", R"({"presets": ["x"]})", "invalid type: string \"x\", expected struct Preset", "\"x\""},
        {"presets as a number", R"({"presets": 5})", "invalid type: integer `5`, expected a sequence", "5"},
        {"short preset array", R"({"presets": [["a", "b"]]})", "invalid length 2, expected struct Preset with 3 elements",
         "]]}"},
        {"empty file array", "[]", "invalid length 0, expected struct PresetsFile with 1 element", "]"},
        {"file array too long", "[[], 1]", "invalid length: too many elements, expected struct PresetsFile with 1 element",
         "1]"},
        {"short line array", replace_once(good, line_json(), R"(["saw", null, 0, 0])"),
         "invalid length 4, expected struct LineValues with 10 elements", "], \"line2\""},
        {"line array without wave_b", replace_once(good, line_json(), R"(["saw"])"),
         "invalid length 1, expected struct LineValues with 10 elements", "], \"line2\""},
        {"missing presets", "{}", "missing field `presets`", "}"},
        {"top level not an object", "null", "invalid type: null, expected struct PresetsFile", "null"},
        {"empty text", "", "EOF while parsing a value", ""},
        {"cut short", good.substr(0, good.find("\"values\"")), "EOF while parsing an object", ""},
        {"leading zero", replace_once(good, R"("octave": 0)", R"("octave": 01)"), "invalid number", "1, \"detune"},
        {"bare word", replace_once(good, R"("gain_db": 0.0)", R"("gain_db": nan)"), "expected ident", "an}", 0},
        {"key not a string", replace_once(good, R"({"oct": 0)", R"({oct: 0)"), "key must be a string", "oct:"},
        {"missing colon", replace_once(good, R"("oct": 0)", R"("oct" 0)"), "expected `:`", "0, \"note\""},
        {"control character", replace_once(good, R"("init")", "\"in\tit\""),
         "control character (\\u0000-\\u001F) found while parsing a string", "\tit"},
        {"lone surrogate", replace_once(good, R"("init")", R"("\ud800x")"), "lone leading surrogate in hex escape",
         "\\ud800"},
        {"bad escape", replace_once(good, R"("init")", R"("\q")"), "invalid escape", "q\""},
        {"invalid UTF-8", replace_once(good, R"("init")", "\"\xC0\xAF\""), "invalid UTF-8 in string", "\xC0"},
        {"broken skipped value", replace_once(good, R"("fine": 4)", R"("fine": 4, "x": [1 2])"), "expected `,` or `]`",
         "2]"},
        {"records deeper than the limit", good, "recursion limit exceeded", "{\"rate\"", 0, 7},
        {"enumeration object counts as a level", replace_once(good, R"("wave": "saw")", R"("wave": {"saw": null})"),
         "recursion limit exceeded", "{\"saw\"", 0, 5},
    };
}

TEST(BankReader, RejectsWithTheFirstErrorAndItsPosition) {
    for (const RejectCase& c : reject_cases()) {
        const auto r = read_presets_file(c.text, c.max_depth);
        const auto* e = std::get_if<JsonErrorInfo>(&r);
        if (!e) {
            ADD_FAILURE() << c.what << ": read without error";
            // Goes on to the next case, so one text that reads by mistake does not hide the
            // results of the others.
            continue;
        }
        EXPECT_EQ(e->message, c.message) << c.what;
        // Columns are one-based and counted in bytes: in [[], 1] the marker 1] starts at offset 5,
        // so the error is at column 6.
        const std::size_t at = c.marker.empty() ? c.text.size() : c.text.find(c.marker) + c.marker_offset;
        // Fatal, so a marker that is not in its text stops the test before the position is
        // compared. An empty marker is found at 0 and passes.
        ASSERT_NE(c.text.find(c.marker), std::string::npos) << c.what;
        EXPECT_EQ(e->line, 1u) << c.what;
        EXPECT_EQ(e->column, at + 1) << c.what << ": " << e->describe();
    }
}

TEST(BankReader, LineAndColumnCountLineFeeds) {
    const std::string text = "{\r\n  \"presets\": [\r\n    7\r\n  ]\r\n}\r\n";
    const auto r = read_presets_file(text);
    ASSERT_TRUE(std::holds_alternative<JsonErrorInfo>(r));
    const auto& e = std::get<JsonErrorInfo>(r);
    EXPECT_EQ(e.message, "invalid type: integer `7`, expected struct Preset");
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(e.column, 5u);
    EXPECT_EQ(e.describe(), "invalid type: integer `7`, expected struct Preset at line 3 column 5");
}

TEST(BankReader, ByteSpanEntryPointMatchesText) {
    const std::string text = bank_json();
    // The same characters viewed as bytes. The span built from this pointer does not own them, so
    // text must stay alive during the call.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto r = read_presets_file(std::span<const unsigned char>(bytes, text.size()));
    ASSERT_TRUE(std::holds_alternative<PresetsFile>(r));
    EXPECT_EQ(std::get<PresetsFile>(r).presets.at(0), only_preset(read_presets_file(text)));
}

}  // namespace
}  // namespace tarnel::presets
