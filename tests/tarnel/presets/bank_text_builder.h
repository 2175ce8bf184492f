/*
 * Assembles JSON bank texts from nested builders: stages go into an envelope, envelopes into a
 * line, two lines into the values, the values into a preset and presets into a bank. Arguments are
 * pasted in as raw JSON, neither escaped nor checked, so a test can spoil one piece and keep valid
 * defaults around it. String values must therefore bring their own quotes.
 */
#pragma once
// Builds small one-line bank texts for the reader tests; every piece can be replaced.
#include <string>

namespace tarnel::presets::test {

inline std::string repeat_joined(const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + item;
    return s;
}

inline std::string stages_json(int n = 8, const std::string& stage = R"({"rate": 64, "level": 0})") {
    return "[" + repeat_joined(stage, n) + "]";
}

// The step numbers are passed as text, so a test can put any JSON token in their place.
inline std::string envelope_json(const std::string& stages = stages_json(), const std::string& sustain = "0",
                                 const std::string& end = "0") {
    return R"({"stages": )" + stages + R"(, "sustain_step": )" + sustain + R"(, "end_step": )" + end + "}";
}

// A line object; `extra` is inserted before the closing brace (start it with ", ").
inline std::string line_json(const std::string& wave = R"("saw")", const std::string& extra = "",
                             const std::string& dca_env = envelope_json()) {
    return R"({"wave": )" + wave + R"(, "dca_key_follow": 0, "dcw_key_follow": 0, "dco_env": )" + envelope_json() +
           R"(, "dcw_env": )" + envelope_json() + R"(, "dca_env": )" + dca_env + extra + "}";
}

// A replacement that isn't empty must also end with a comma, because values_json writes the
// "line1" key right after it.
inline const char* kDefaultMiddle = R"("octave": 0, "detune": {"oct": 0, "note": 0, "fine": 4}, )";

inline std::string values_json(const std::string& line1 = line_json(), const std::string& middle = kDefaultMiddle,
                               const std::string& tail = R"("gain_db": 0.0)") {
    return R"({"line_select": "line1", "modulation": "none", )" + middle + R"("line1": )" + line1 + R"(, "line2": )" +
           line_json(R"("square")") +
           R"(, "vibrato_wave": "triangle", "vibrato_rate": 54, "vibrato_depth": 0, "vibrato_delay": 0, )" + tail + "}";
}

inline std::string preset_json(const std::string& values = values_json(), const std::string& id = R"("init")",
                               const std::string& name = R"("[00] Init")") {
    return R"({"id": )" + id + R"(, "name": )" + name + R"(, "values": )" + values + "}";
}

inline std::string bank_json(const std::string& presets = preset_json()) { return R"({"presets": [)" + presets + "]}"; }

}  // namespace tarnel::presets::test
