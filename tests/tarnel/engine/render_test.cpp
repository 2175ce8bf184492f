// The offline renderer: score readers, the WAV writer and a render through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "karvel/src/util/xorshift32.h"
#include "tools/render/midi_file.h"
#include "tools/render/note_list.h"
#include "tools/render/render.h"
#include "tools/render/state_file.h"
#include "tools/render/wav_writer.h"

namespace tools::render {
namespace {

using tarnel::notes::NoteEventKind;

// Reads four bytes as a little-endian number. The top byte is widened to unsigned before its shift
// because shifting a promoted int by 24 could reach the sign bit; the lower three always fit.
// Nothing checks the range, so at + 3 must lie inside b.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(RenderWav, FloatFileLayout) {
    const std::vector<std::vector<float>> ch{{0.5f, -1.0f, 0.25f}, {1.5f, 0.0f, -0.125f}};
    const auto b = wav_float_bytes(ch, 44100);
    // The sum is the RIFF header (12), the format chunk (8 + 18), the fact chunk (12), the data
    // header (8) and 2 channels * 3 frames * 4 bytes (24), 82 in all. It has to be an ASSERT
    // because the reads below index fixed offsets.
    ASSERT_EQ(b.size(), 12u + 26u + 12u + 8u + 24u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own id and size fields: 82 - 8 = 74.
    EXPECT_EQ(u32_at(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(b[20] | (b[21] << 8), 3);  // IEEE float
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(u32_at(b, 24), 44100u);
    EXPECT_EQ(u32_at(b, 28), 44100u * 8);
    EXPECT_EQ(b[34], 32);
    EXPECT_EQ(u32_at(b, 46), 3u);  // fact: frames
    EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 54), "data");
    EXPECT_EQ(u32_at(b, 54), 24u);
    float second_right;
    // Samples are interleaved from byte 58: left 0, right 0, left 1, right 1, so the fourth float
    // is the right channel of frame 1.
    std::memcpy(&second_right, &b[58 + 3 * 4], 4);  // frame 1, right
    EXPECT_EQ(second_right, 0.0f);
    float first_right;
    std::memcpy(&first_right, &b[58 + 4], 4);
    // A value above full scale is stored as it is, not clipped to 1.0.
    EXPECT_EQ(first_right, 1.5f);
}

TEST(RenderNoteList, ReadsEveryItemInTimeOrder) {
    std::string error;
    const auto s = parse_note_list(
        "# demo\n"
        "1.0 off 60\n"
        "0   on 60 0.5   # first\n"
        "0.5 cc 1 0.25\n"
        "0.5 bend -1\n"
        "0.6 pressure 1\n"
        "\n"
        "0.2 param fx_reverb_on 1\n"
        "3 end\n",
        error);
    ASSERT_TRUE(s) << error;
    // The parameter change and the end line go elsewhere, which leaves five events, sorted as 0,
    // 0.5, 0.5, 0.6 and 1.0 s. The two at 0.5 s keep their order in the text, cc before bend.
    ASSERT_EQ(s->notes.size(), 5u);
    EXPECT_EQ(s->notes[0].event.kind, NoteEventKind::note_on);
    EXPECT_FLOAT_EQ(s->notes[0].event.value, 0.5f);
    EXPECT_EQ(s->notes[1].event.kind, NoteEventKind::midi_cc);
    EXPECT_EQ(s->notes[2].event.kind, NoteEventKind::pitch_bend);
    // A written bend of -1 is stored as 0.0, so the event's value is not the number in the text.
    EXPECT_FLOAT_EQ(s->notes[2].event.value, 0.0f);
    EXPECT_EQ(s->notes[4].event.kind, NoteEventKind::note_off);
    ASSERT_EQ(s->params.size(), 1u);
    EXPECT_EQ(s->params[0].id, "fx_reverb_on");
    EXPECT_DOUBLE_EQ(s->end_s, 3.0);
}

TEST(RenderNoteList, RejectsBadLinesWithTheirNumber) {
    for (const char* text : {"0 on 128\n", "x on 60\n", "-1 on 60\n", "0 on 60 1.5\n", "0 off\n", "0 cc 1\n", "0 bend 2\n",
                             "0 wobble 3\n", "nan on 60\n", "0 param gain\n"}) {
        std::string error;
        EXPECT_FALSE(parse_note_list(std::string("0 on 10\n") + text, error)) << text;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}

// A small file: 96 ticks per quarter, tempo 120 then 60, running status, a zero-velocity
// note-on as note-off, a program change (ignored) and a controller.
std::vector<std::uint8_t> midi_file() {
    // 0x60 is 96 ticks, exactly one quarter note at the division set in the header below.
    std::vector<std::uint8_t> track{0x00, 0x90, 60,   100,  // t0: note on
                                    0x60, 60,   0,          // +96 (0.5 s): running status, velocity 0 = note off
                                    0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tempo 1 000 000 us per quarter
                                    0x00, 0xC0, 5,                             // program change
                                    0x60, 0xB0, 1,    127,                     // +96 (1 s at 60 BPM): mod wheel
                                    0x00, 0xFF, 0x2F, 0x00};
    // Format 0 with a single track. The track length fills only the lowest of its four big-endian
    // bytes, so the track must stay under 256 bytes.
    std::vector<std::uint8_t> f{'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    for (std::uint8_t b : track) f.push_back(b);
    return f;
}

TEST(RenderMidiFile, FollowsTheTempoMap) {
    std::string error;
    const auto bytes = midi_file();
    const auto s = read_midi_file(bytes, error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->notes.size(), 3u);
    EXPECT_EQ(s->notes[0].event.kind, NoteEventKind::note_on);
    EXPECT_DOUBLE_EQ(s->notes[0].time_s, 0.0);
    EXPECT_EQ(s->notes[1].event.kind, NoteEventKind::note_off);
    EXPECT_DOUBLE_EQ(s->notes[1].time_s, 0.5);
    EXPECT_EQ(s->notes[2].event.kind, NoteEventKind::midi_cc);
    // 0.5 s plus one quarter at the new tempo gives 1.5 s; applying either tempo to the whole file
    // would give 1.0 or 2.0 s.
    EXPECT_DOUBLE_EQ(s->notes[2].time_s, 1.5);
    EXPECT_DOUBLE_EQ(s->end_s, 1.5);
}

// Every strict prefix of a file cuts its header or its track chunk short and is refused; a
// corrupted file is either refused with a message or read into a score whose times are finite,
// in order and within its end.
TEST(RenderMidiFile, DamagedFilesFailCleanly) {
    const auto good = midi_file();
    std::string error;
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        error.clear();
        const bool read = read_midi_file(cut, error).has_value();
        EXPECT_FALSE(read) << n << " bytes";
        if (!read) {
            EXPECT_FALSE(error.empty()) << n << " bytes";
        }
    }
    // The fixed seed repeats the same damage on every run, so a reported trial number can be
    // reproduced.
    karvel::Xorshift32 rng(99);
    int accepted = 0;
    int refused = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        auto bad = good;
        // Positions may repeat and a new byte may equal the old one, so a trial changes at most
        // three bytes and possibly none.
        for (int k = 0; k < 3; ++k) bad[rng.next() % bad.size()] = static_cast<std::uint8_t>(rng.next());
        error.clear();
        const auto s = read_midi_file(bad, error);
        if (!s) {
            EXPECT_FALSE(error.empty()) << trial;
            ++refused;
            continue;
        }
        ++accepted;
        double last = 0.0;
        for (const TimedNote& n : s->notes) {
            // The order check alone would let an infinite time through.
            ASSERT_TRUE(std::isfinite(n.time_s)) << trial;
            ASSERT_GE(n.time_s, last) << trial;
            last = n.time_s;
        }
        EXPECT_TRUE(std::isfinite(s->end_s)) << trial;
        EXPECT_GE(s->end_s, last) << trial;
    }
    // Both outcomes must occur, otherwise one branch of the loop would have tested nothing.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST(RenderScore, BlockSizeAndParameterChangesGiveTheSameAudio) {
    std::string error;
    const auto score = parse_note_list("0 on 57 0.9\n0.01 param fx_chorus_on 1\n0.03 param gain 0.5\n0.05 off 57\n", error);
    ASSERT_TRUE(score) << error;
    RenderSettings settings;
    settings.tail_s = 0.05;
    auto render = [&](std::uint32_t block) {
        // Each render gets a fresh engine, so no voice or effect state carries over between block
        // sizes.
        tarnel::engine::Engine engine;
        load_factory_preset(*engine.params(), 0);
        settings.block_size = block;
        return render_score(engine, *score, settings);
    };
    const RenderResult a = render(512);
    // The last event at 0.05 s plus the 0.05 s tail makes 0.1 s, which is 4800 frames at 48 kHz.
    EXPECT_EQ(a.channels[0].size(), 4800u);
    EXPECT_GT(a.figures.peak, 0.01f);
    EXPECT_EQ(a.figures.non_finite, 0u);
    EXPECT_EQ(a.figures.first_non_silent, 0);  // the note starts at 0 s
    // The comparison is exact. The changes at 0.01 and 0.03 s fall on frames 480 and 1440, inside
    // blocks of 512 and of 100, so applying them only at block starts would show up here.
    EXPECT_EQ(render(1).channels, a.channels);
    EXPECT_EQ(render(100).channels, a.channels);
}

TEST(RenderScore, FiguresAndUnknownParameters) {
    const RenderFigures f = measure({{0.0f, 0.0f, -0.5f, NAN}, {0.0f, 0.0f, 0.5f, 0.0f}});
    EXPECT_FLOAT_EQ(f.peak, 0.5f);
    EXPECT_EQ(f.first_non_silent, 2);
    EXPECT_EQ(f.non_finite, 1u);
    // The NaN is left out of both sum and count: 0.25 + 0.25 over the 7 finite samples.
    EXPECT_NEAR(f.rms, std::sqrt(0.5f / 7.0f), 1e-6f);

    std::string error;
    const auto score = parse_note_list("0 param no_such_thing 1\n", error);
    tarnel::engine::Engine engine;
    RenderSettings settings;
    // Even with no frames to render, the score's parameter names are still looked up and the
    // unknown one reported.
    settings.length_s = 0.0;
    const RenderResult r = render_score(engine, *score, settings);
    EXPECT_EQ(r.channels[0].size(), 0u);
    EXPECT_EQ(r.unknown_params, std::vector<std::string>{"no_such_thing"});
}

TEST(RenderState, SavedRecordAndClapStream) {
    tarnel::engine::Engine engine;
    const auto& p = *engine.params();
    const std::string record = R"({"version":"0.1.0","params":{"gain":{"f32":0.5},"l1_wave":{"string":"saw"}},"fields":{}})";
    std::string error;
    ASSERT_TRUE(apply_state_bytes(record, p, error)) << error;
    EXPECT_FLOAT_EQ(p.gain.value(), 0.5f);
    // The first smoothed value is already the target, so loading a state does not ramp from the
    // previous gain.
    EXPECT_FLOAT_EQ(p.gain.smoothed().next(), 0.5f);  // settled

    std::string framed(8, '\0');
    const std::string other = R"({"version":"0.1.0","params":{"gain":{"f32":0.25}},"fields":{}})";
    // The stream starts with an eight-byte length, low byte first. Only the first byte is set, so
    // the record must stay under 256 bytes.
    framed[0] = static_cast<char>(other.size());
    framed += other;
    ASSERT_TRUE(apply_state_bytes(framed, p, error)) << error;
    EXPECT_FLOAT_EQ(p.gain.value(), 0.25f);

    EXPECT_FALSE(apply_state_bytes("{\"version\":", p, error));
    // Three bytes are too few for the length prefix and are not a record either.
    EXPECT_FALSE(apply_state_bytes(std::string(3, '\x05'), p, error));
}

}  // namespace
}  // namespace tools::render
