// The voices' vector loops give the same bits in every encoding (SSE2, the VEX form of the same
// operations, and AVX2's eight lanes at once): every factory preset, and the same presets with
// routes that keep the sum and LFO lanes moving, played as a chord through the engine in each
// and compared sample for sample, held and released.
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

// Both channels of a chord of eight notes, held 0.2 s and released for 0.1 s, in `isa`.
std::vector<float> render_in_encoding(voice::LaneIsa isa, std::size_t preset, bool routes) {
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
    std::vector<notes::NoteEvent> on, off;
    for (int key : {36, 43, 48, 55, 60, 64, 67, 72}) {
        on.push_back(notes::NoteEvent::note_on(key, 0.4f + 0.07f * static_cast<float>(key % 9)));
        off.push_back(notes::NoteEvent::note_off(key));
    }
    for (int blk = 0; blk < 56; ++blk) {
        EngineBlock b;
        b.frames = block;
        b.outputs = std::span<float* const>(outs, 2);
        if (blk == 0) b.events = on;
        if (blk == 37) b.events = off;
        e.process(b);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    voice::set_lane_isa(before);
    return out;
}

TEST(LaneEncoding, EveryPresetSoundsTheSameInEveryEncoding) {
    for (voice::LaneIsa isa : {voice::LaneIsa::avx, voice::LaneIsa::avx2}) {
        if (!voice::lane_isa_available(isa)) continue;
        SCOPED_TRACE(isa == voice::LaneIsa::avx ? "VEX encoding" : "AVX2 encoding");
        for (std::size_t p = 0; p < presets::factory_preset_count(); ++p) {
            for (bool routes : {false, true}) {
                const std::vector<float> sse2 = render_in_encoding(voice::LaneIsa::sse2, p, routes);
                const std::vector<float> other = render_in_encoding(isa, p, routes);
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

}  // namespace
}  // namespace tarnel::engine
