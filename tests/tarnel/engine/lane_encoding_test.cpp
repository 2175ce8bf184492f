// The voices' vector loops give the same bits in every encoding (SSE2, the VEX form of the same
// operations, and AVX2's eight lanes at once): every factory preset, and the same presets with
// routes that keep the sum and LFO lanes moving, played as a chord through the engine in each
// and compared sample for sample, held and released; struck on one sample, and with its notes
// struck and released apart, so that no two lanes hold the same phases, stages or masks (a lane
// that reads its neighbour's shows only then).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"
#include "tarnel/src/voice/lane_isa.h"

namespace tarnel::engine {
namespace {

using karvel::params::matrix::ModDestination;
using karvel::params::matrix::ModSource;

void encoding_route(Engine& e, int slot, ModSource source, ModDestination destination, float amount) {
    const std::string n = std::to_string(slot);
    const auto set = [&](const std::string& id, float plain) {
        if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
    };
    set("mod_src_" + n, static_cast<float>(source));
    set("mod_dst_" + n, static_cast<float>(destination));
    set("mod_amt_" + n, amount);
}

// How the chord is played: its notes struck on one sample, held 0.2 s and released together
// for 0.1 s; or struck 29 samples apart, held about 0.1 s and released 31 samples apart.
enum class Onsets : std::uint8_t { together, staggered };

// Both channels of a chord of eight notes played as `onsets` says, in `isa`.
std::vector<float> render_in_encoding(voice::LaneIsa isa, std::size_t preset, bool routes,
                                      Onsets onsets = Onsets::together) {
    const voice::LaneIsa before = voice::set_lane_isa(isa);
    constexpr std::uint32_t block = 256;
    Engine e;
    e.initialize(48000.0, block);
    for (const auto& edit : presets::preset_param_changes(*e.params(), preset)) edit.param.set_normalized(edit.normalized);
    if (routes) {
        encoding_route(e, 6, ModSource::lfo1, ModDestination::pitch, 1.0f);
        encoding_route(e, 7, ModSource::lfo2, ModDestination::line1_dcw, 0.7f);
        encoding_route(e, 8, ModSource::env1, ModDestination::line2_dcw, -0.5f);
    }
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();

    std::vector<float> left(block), right(block), out;
    float* outs[2] = {left.data(), right.data()};
    const bool staggered = onsets == Onsets::staggered;
    const std::uint32_t on_apart = staggered ? 29 : 0;
    const std::uint32_t off_apart = staggered ? 31 : 0;
    const int release_block = staggered ? 19 : 37;
    const int blocks = staggered ? 32 : 56;
    std::vector<notes::NoteEvent> on, off;
    std::uint32_t n = 0;
    for (int key : {36, 43, 48, 55, 60, 64, 67, 72}) {
        on.push_back(notes::NoteEvent::note_on(key, 0.4f + 0.07f * static_cast<float>(key % 9), n * on_apart));
        off.push_back(notes::NoteEvent::note_off(key, n * off_apart));
        ++n;
    }
    for (int blk = 0; blk < blocks; ++blk) {
        EngineBlock b;
        b.frames = block;
        b.outputs = std::span<float* const>(outs, 2);
        if (blk == 0) b.events = on;
        if (blk == release_block) b.events = off;
        e.process(b);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    voice::set_lane_isa(before);
    return out;
}

// Every preset played as `onsets` says, with and without the routes when `both_ways`, else with
// them: each wider encoding the processor runs against SSE2, bit for bit.
void expect_every_encoding_alike(Onsets onsets, bool both_ways) {
    for (std::size_t p = 0; p < presets::factory_preset_count(); ++p) {
        for (bool routes : {true, false}) {
            if (!routes && !both_ways) continue;
            const std::vector<float> sse2 = render_in_encoding(voice::LaneIsa::sse2, p, routes, onsets);
            for (voice::LaneIsa isa : {voice::LaneIsa::avx, voice::LaneIsa::avx2}) {
                if (!voice::lane_isa_available(isa)) continue;
                SCOPED_TRACE(isa == voice::LaneIsa::avx ? "VEX encoding" : "AVX2 encoding");
                const std::vector<float> other = render_in_encoding(isa, p, routes, onsets);
                ASSERT_EQ(sse2.size(), other.size());
                for (std::size_t i = 0; i < sse2.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(sse2[i]), std::bit_cast<std::uint32_t>(other[i]))
                        << "preset " << p << (routes ? " with routes" : "") << ", value " << i << ": " << sse2[i]
                        << " against " << other[i];
                }
            }
        }
    }
}

TEST(LaneEncoding, EveryPresetSoundsTheSameInEveryEncoding) { expect_every_encoding_alike(Onsets::together, true); }

// The routes keep every kind of lane busy, so the staggered chord plays each preset once, with them.
TEST(LaneEncoding, StaggeredNotesSoundTheSameInEveryEncoding) { expect_every_encoding_alike(Onsets::staggered, false); }

}  // namespace
}  // namespace tarnel::engine
