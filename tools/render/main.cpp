// tarnel_render: renders the instrument offline into a 32-bit float WAV file and prints one
// line of figures. How presets are auditioned and golden renders are made.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tools/render/midi_file.h"
#include "tools/render/note_list.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render.h"
#include "tools/render/state_file.h"
#include "tools/render/wav_writer.h"

#if defined(_WIN32)
#include <io.h>
// The Windows C runtime declares this call in io.h with a leading underscore, so main uses one
// name for both platforms.
#define TARNEL_ISATTY _isatty
// io.h offers no STDERR_FILENO, so the descriptor of standard error is written out.
#define TARNEL_STDERR_FD 2
#else
#include <unistd.h>
#define TARNEL_ISATTY isatty
#define TARNEL_STDERR_FD STDERR_FILENO
#endif

namespace {

using namespace tools::render;

// Goes to standard output for --help, and is appended to the errors for a missing value, an
// unknown option and a missing --out. The ranges enforced in main are separate from this text, so
// a changed limit or default has to be edited in both places.
constexpr const char* k_usage =
    "usage: tarnel_render [--preset N | --state FILE] (--notes FILE | --midi FILE) --out FILE.wav\n"
    "                     [--rate HZ] [--block N] [--tail S] [--length S] [--tempo BPM] [--progress|--quiet]\n"
    "  --preset N     factory preset index (default 0)\n"
    "  --state FILE   a saved state (JSON record, or the CLAP stream with its length)\n"
    "  --notes FILE   timed notes and parameter changes, one per line:\n"
    "                   <seconds> on <note> [velocity] | off <note> | cc <n> <0..1> | bend <-1..1>\n"
    "                   | pressure <0..1> | param <identifier> <plain value> | end\n"
    "  --midi FILE    a standard MIDI file (format 0 or 1)\n"
    "  --rate HZ      sample rate (default 48000)\n"
    "  --block N      block size in samples (default 512)\n"
    "  --tail S       seconds rendered after the last event (default 2)\n"
    "  --length S     total length in seconds, instead of last event + tail\n"
    "  --tempo BPM    host tempo for synced LFOs and effects (default: none, which plays 120)\n"
    "Prints: peak=<linear> rms=<linear> first_non_silent=<sample or -1> non_finite=<count>\n";

// Binary mode matters on Windows, where text mode would alter line endings and stop at a Ctrl-Z
// byte, damaging MIDI and state data. An empty file gives an empty string, and nothing is returned
// only when the file cannot be opened.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The whole string has to be a number: "48000x" stops the conversion before its end and is
// refused, as is an empty string. from_chars also reads "inf" and "nan", which the finite check
// turns away. Parsing ignores the locale, so the decimal separator is a point everywhere.
std::optional<double> parse_number(std::string_view s) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tarnel_render: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Options are checked first, then the score is read, then the preset or state is put into the
// engine, and only then does rendering start, so a bad argument or input file costs no render
// time. The figures go to standard output while errors, warnings and the bar go to standard error,
// which lets a script read the figures alone.
int main(int argc, char** argv) {
    std::optional<double> preset;
    std::string state_path, notes_path, midi_path, out_path;
    RenderSettings settings;
    int progress_mode = 0;  // 0 auto (a terminal and a render above 10 s), 1 on, -1 off

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (arg == "--progress") {
            progress_mode = 1;
            continue;
        }
        if (arg == "--quiet") {
            progress_mode = -1;
            continue;
        }
        // The flags without a value have been handled above, so from here on an option consumes
        // the next argument too, even one that starts with dashes.
        if (i + 1 >= argc) return fail("missing value after " + std::string(arg) + "\n" + k_usage);
        const std::string value = argv[++i];
        // Parsed before the option is known. For a file path this usually yields nothing, which is
        // harmless because only the numeric options look at it, through need_number.
        const auto number = parse_number(value);
        auto need_number = [&](double lo, double hi) -> std::optional<double> {
            if (!number || *number < lo || *number > hi) return std::nullopt;
            return number;
        };
        if (arg == "--preset") {
            if (!(preset = need_number(0, 1e6))) return fail("--preset needs an index");
        } else if (arg == "--state") {
            state_path = value;
        } else if (arg == "--notes") {
            notes_path = value;
        } else if (arg == "--midi") {
            midi_path = value;
        } else if (arg == "--out") {
            out_path = value;
        } else if (arg == "--rate") {
            const auto r = need_number(1000, 768000);
            if (!r) return fail("--rate needs a sample rate between 1000 and 768000 Hz");
            settings.sample_rate = *r;
        } else if (arg == "--block") {
            // The range check comes first, so the later cast to 32 bits cannot overflow: the limit
            // is 1048576 samples. Comparing with floor refuses fractions such as 0.5 or 64.5.
            const auto b = need_number(1, 1 << 20);
            if (!b || *b != std::floor(*b)) return fail("--block needs a whole number of samples, 1 or more");
            settings.block_size = static_cast<std::uint32_t>(*b);
        } else if (arg == "--tail") {
            const auto t = need_number(0, 3600);
            if (!t) return fail("--tail needs seconds, 0 to 3600");
            settings.tail_s = *t;
        } else if (arg == "--length") {
            // A length of 0 still counts as given, because the setting is tested for presence and
            // not for its value; it then replaces the last event plus tail.
            const auto t = need_number(0, 24 * 3600);
            if (!t) return fail("--length needs seconds, 0 to 86400");
            settings.length_s = *t;
        } else if (arg == "--tempo") {
            const auto t = need_number(1, 999);
            if (!t) return fail("--tempo needs beats per minute, 1 to 999");
            settings.tempo_bpm = *t;
        } else {
            return fail("unknown option " + std::string(arg) + "\n" + k_usage);
        }
    }
    if (out_path.empty()) return fail(std::string("--out is required\n") + k_usage);
    // The two tests are equal when both paths are missing and when both are given, so one
    // comparison refuses both cases.
    if (notes_path.empty() == midi_path.empty()) return fail("give exactly one of --notes and --midi");
    // The preset stays optional up to here so that an explicit --preset 0 can be told apart from
    // the default, which may not clash with --state.
    if (preset && !state_path.empty()) return fail("give --preset or --state, not both");

    Score score;
    std::string error;
    if (!notes_path.empty()) {
        const auto text = read_file(notes_path);
        if (!text) return fail("cannot read " + notes_path);
        auto parsed = parse_note_list(*text, error);
        if (!parsed) return fail(notes_path + ": " + error);
        score = std::move(*parsed);
    } else {
        const auto bytes = read_file(midi_path);
        if (!bytes) return fail("cannot read " + midi_path);
        auto parsed = read_midi_file(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), error);
        if (!parsed) return fail(midi_path + ": " + error);
        score = std::move(*parsed);
    }

    tarnel::engine::Engine engine;
    const auto& params = *engine.params();
    if (!state_path.empty()) {
        const auto bytes = read_file(state_path);
        if (!bytes) return fail("cannot read " + state_path);
        if (!apply_state_bytes(*bytes, params, error)) return fail(state_path + ": " + error);
    } else {
        const auto count = tarnel::presets::factory_preset_count();
        const auto index = static_cast<std::size_t>(preset.value_or(0));
        // Checked before loading, since load_factory_preset does not test the index itself.
        if (index >= count) return fail("--preset must be below " + std::to_string(count));
        load_factory_preset(params, index);
    }

    // Same formula as in render_score, needed here beforehand to decide on the bar; keep the two
    // alike. A score ending at 9 s with a 2 s tail gives 11 s, long enough for the automatic bar
    // on a terminal.
    const double length_s = settings.length_s ? *settings.length_s : score.end_s + settings.tail_s;
    const bool show_progress =
        progress_mode == 1 || (progress_mode == 0 && length_s > 10.0 && TARNEL_ISATTY(TARNEL_STDERR_FD));
    ProgressBar bar(show_progress);
    // The callback holds the bar by reference, which is fine because render_score calls it only
    // while it runs.
    const RenderResult result = render_score(engine, score, settings, [&](double f) { bar.update(f); });
    bar.finish();
    // A misspelled parameter does not stop the render: its changes are left out, the name is
    // reported, and the exit code can still be 0.
    for (const std::string& id : result.unknown_params)
        std::fprintf(stderr, "tarnel_render: warning: no parameter named '%s'\n", id.c_str());

    // Takes the rate from the engine after rendering, because that is the rate render_score used
    // to place its samples, whatever was asked for on the command line.
    if (!write_wav_float(out_path, result.channels, static_cast<std::uint32_t>(engine.sample_rate()), error))
        return fail(error);

    const RenderFigures& f = result.figures;
    // The casts match the integer widths that the format string expects on every platform.
    std::printf("peak=%.6f rms=%.6f first_non_silent=%lld non_finite=%llu\n", f.peak, f.rms,
                static_cast<long long>(f.first_non_silent), static_cast<unsigned long long>(f.non_finite));
    return 0;
}
