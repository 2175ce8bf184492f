// Writes the project-made seed corpora into fuzz/corpus/<target>/: saved states of a
// default and of a few edited instances in both stream forms, typical parameter texts and
// note-event sequences. The bank seeds are cut from the shipped bank by make_seeds.sh.
// Usage: make_seeds <corpus directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarnel/src/params/synth_params.h"
#include "wrapper/core/instance.h"
#include "wrapper/core/plugin.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string clap_frame(const std::string& record) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((record.size() >> (8 * i)) & 0xff));
    return out + record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus directory>\n");
        return 2;
    }
    const fs::path dir = argv[1];

    // Saved states: default, then edits of growing reach.
    std::vector<std::pair<std::string, std::string>> states;
    {
        wrapper::Instance inst(wrapper::create_plugin());
        states.emplace_back("default", inst.save_record());
        const std::size_t n = inst.params().size();
        for (std::size_t i = 0; i < n; i += 37) inst.set_param_normalized(i, 0.73f);
        states.emplace_back("edited_sparse", inst.save_record());
        for (std::size_t i = 0; i < n; i += 3) inst.set_param_normalized(i, 1.0f);
        states.emplace_back("edited_max", inst.save_record());
        for (std::size_t i = 0; i < n; ++i) inst.set_param_normalized(i, 0.0f);
        states.emplace_back("edited_min", inst.save_record());
    }
    states.emplace_back("minimal", R"({"version":"0.1.0","params":{},"fields":{}})");
    states.emplace_back("zoom", R"({"version":"0.1.0","params":{},"fields":{"ui-zoom":"0.75"}})");
    for (const auto& [name, record] : states) {
        // Control byte 0: whole reads; 7: reads of at most 7 bytes (see the targets).
        write(dir / "clap_state" / name, std::string(1, '\0') + clap_frame(record));
        write(dir / "clap_state" / (name + "_pieces"), std::string(1, '\7') + clap_frame(record));
        write(dir / "vst3_state" / name, std::string(1, '\0') + record);
        write(dir / "vst3_state" / (name + "_unseekable"), std::string(1, '\x25') + record);
    }
    // A seekable VST3 stream whose reads hand out at most 7 bytes.
    write(dir / "vst3_state" / "default_short_reads", std::string(1, '\7') + states.front().second);

    // Parameter texts: each parameter's own texts of a few values, with and without unit,
    // plus typed forms a user tries.
    {
        const auto params = tarnel::params::SynthParams::create();
        const auto list = params->list_params();
        const auto seed = [&](std::size_t index, float value, const std::string& text, const std::string& name) {
            std::string bytes;
            bytes.push_back(static_cast<char>(index & 0xff));
            bytes.push_back(static_cast<char>(index >> 8));
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            write(dir / "param_text" / name, bytes + text);
        };
        // Every kind of parameter appears within the first few hundred; keep the corpus small.
        for (std::size_t i = 0; i < list.size(); i += 11) {
            const auto& p = list[i].param;
            seed(i, 0.5f, p.value_text(0.0f, true), list[i].id + "_min");
            seed(i, 0.5f, p.value_text(1.0f, false), list[i].id + "_max");
            seed(i, 0.5f, p.value_text(0.5f, true), list[i].id + "_mid");
        }
        const char* typed[] = {"0",       "-1",    "1e9", "nan", "inf", " 12.5 ", "+3", "50%",  "440 Hz",
                               "1.5 kHz", "-6 dB", "On",  "off", "C4",  "1/4",    "-0", "0x10", ""};
        for (std::size_t k = 0; k < std::size(typed); ++k) {
            seed(k * 7, 0.25f, typed[k], "typed_" + std::to_string(k));
        }
    }

    // Note events: a chord held through the pedal, controllers, bend, all-notes-off.
    {
        const auto midi = [](std::initializer_list<std::uint8_t> m) {
            std::string s;
            for (std::uint8_t b : m) s.push_back(static_cast<char>(b));
            return s;
        };
        write(dir / "note_events" / "chord_pedal",
              midi({0, 0x90, 60, 100, 0, 0x90, 64, 90, 0, 0xb0, 64, 127, 0, 0x80, 60, 0, 0, 0x90, 64, 0, 0, 0xb0, 64, 0}));
        write(dir / "note_events" / "controllers",
              midi({0, 0xb0, 1, 64, 0, 0xb0, 2,   10,  0, 0xb0, 11,  127, 0, 0xd0, 80,  0,
                    0, 0xe0, 0, 64, 0, 0xe0, 127, 127, 0, 0xb0, 120, 0,   0, 0xb0, 123, 0}));
        // Host events: note-on key 61 velocity 0.5, choke of every key, a reset.
        std::string host = midi({0x80, 0, 61, 0, 0, 0, 0, 0, 0, 0, 0x3f, 0x80, 2, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0});
        host.push_back(static_cast<char>(0xff));
        write(dir / "note_events" / "host_events", host);
    }
    return 0;
}
