// A fixed amount of engine work for counting instructions under callgrind (see
// callgrind_per_sample.sh): a patch is set up and played in, then render_measured() renders
// `blocks` blocks of 256 samples (or `block` samples when given). Only that function is
// counted, so instructions / (blocks x block size) is the cost of one sample. Not a timing: wall-clock figures come from tarnel_bench.
//
// The effects can also be counted alone: fx0..fx7 run one effect (in EffectKind order) and
// fxall all eight in the chain, each switched on at Mix 0.5 with its other settings at their
// defaults, on white noise.
//
// The engine patches are those of engine_patches.h (init8, novoice, heavy, lfo_pitch,
// lfo_cutoff, heavy_routes, everything, presetN, each also as <patch>_staggered with its chord's
// notes 29 samples apart); "presets" prints how many there are.
//
// The voices' loops run in the widest encoding the processor has; LANES=sse2 or LANES=avx
// counts them in that one (see lane_isa.h).
//
// Usage: [LANES=sse2|avx] tarnel_engine_cost <patch> <sample rate> <blocks> [block]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/engine_patches.h"
#include "karvel/src/effects/chain/fx_chain.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/voice/lane_isa.h"

namespace {

using tarnel::engine::Engine;
using tarnel::engine::EngineBlock;
using tarnel::notes::NoteEvent;

// Samples per engine block: 256 unless the command line names another size.
std::uint32_t block_frames = 256;

struct Runner {
    Engine engine;
    std::vector<float> left = std::vector<float>(block_frames);
    std::vector<float> right = std::vector<float>(block_frames);
    float sink = 0.0f;

    void run(const std::vector<NoteEvent>& events = {}) {
        float* outs[2] = {left.data(), right.data()};
        EngineBlock b;
        b.frames = block_frames;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        engine.process(b);
        sink += left[7] + right[block_frames - 1];
    }
};

// Counted by callgrind (--toggle-collect); kept out of line so that it stays one function.
__attribute__((noinline)) void render_measured(Runner& r, int blocks) {
    for (int i = 0; i < blocks; ++i) r.run();
}

// The chain alone with the effects the patch names on at Mix 0.5.
struct ChainRunner {
    karvel::effects::FxChain chain;
    karvel::effects::FxBlockInputs inputs;
    karvel::effects::FxSettings settings = karvel::effects::FxSettings::DEFAULTS;
    std::vector<float> noise = std::vector<float>(block_frames);
    std::vector<float> left = std::vector<float>(block_frames);
    std::vector<float> right = std::vector<float>(block_frames);
    float sink = 0.0f;

    ChainRunner(float rate, const std::string& patch) : chain(rate, block_frames) {
        using karvel::effects::EffectKind;
        std::uint32_t seed = 0x9e3779b9u;
        for (float& v : noise) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            v = 0.25f * static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
        }
        for (EffectKind k : karvel::effects::k_all_effect_kinds) {
            if (patch != "fxall" && patch != "fx" + std::to_string(karvel::effects::index_of(k))) continue;
            inputs.on[karvel::effects::index_of(k)] = true;
            karvel::effects::set_effect_mix(settings, k, 0.5f);
        }
    }

    bool any_on() const {
        for (bool on : inputs.on)
            if (on) return true;
        return false;
    }

    void run() {
        chain.update_order(inputs);
        for (std::uint32_t i = 0; i < block_frames; ++i) {
            left[i] = noise[i];
            right[i] = -noise[i];
        }
        chain.process_block(left.data(), right.data(), block_frames, {&settings, 1});
        sink += left[7] + right[block_frames - 1];
    }
};

__attribute__((noinline)) void render_measured(ChainRunner& r, int blocks) {
    for (int i = 0; i < blocks; ++i) r.run();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <patch> <sample rate> <blocks> [block]\n", argv[0]);
        return 2;
    }
    if (argc == 5) {
        const int block = std::atoi(argv[4]);
        if (block < 8 || block > 8192) {
            std::fprintf(stderr, "block size %s out of 8..8192\n", argv[4]);
            return 2;
        }
        block_frames = static_cast<std::uint32_t>(block);
    }
    const std::string patch = argv[1];
    if (patch == "presets") {
        std::printf("%zu presets\n", tarnel::presets::factory_bank().count());
        return 0;
    }
    const double rate = std::atof(argv[2]);
    const int blocks = std::atoi(argv[3]);
    // LANES=sse2 or LANES=avx counts the voices' loops in that encoding instead of the widest.
    if (const char* lanes = std::getenv("LANES")) {
        const std::string want = lanes;
        if (want == "sse2") tarnel::voice::set_lane_isa(tarnel::voice::LaneIsa::sse2);
        if (want == "avx") tarnel::voice::set_lane_isa(tarnel::voice::LaneIsa::avx);
    }
    if (patch.rfind("fx", 0) == 0) {
        ChainRunner c(static_cast<float>(rate), patch);
        if (!c.any_on()) {
            std::fprintf(stderr, "unknown patch %s\n", patch.c_str());
            return 2;
        }
        // Past the switch-on fades and the reverb's and delay's first echoes.
        for (int i = 0; i < static_cast<int>(rate / block_frames); ++i) c.run();
        render_measured(c, blocks);
        std::printf("%s %.0f Hz: %d blocks of %u samples (%g)\n", patch.c_str(), rate, blocks, block_frames,
                    static_cast<double>(c.sink));
        return 0;
    }
    Runner r;
    r.engine.initialize(rate, block_frames);
    if (!tarnel_bench::load_patch(r.engine, patch)) {
        std::fprintf(stderr, "unknown patch %s\n", patch.c_str());
        return 2;
    }
    tarnel_bench::play_chord(patch, block_frames, [&](const std::vector<NoteEvent>& notes) { r.run(notes); });
    // Played in: the attacks over, the voices sustaining.
    for (int i = 0; i < static_cast<int>(rate / block_frames); ++i) r.run();
    render_measured(r, blocks);
    std::printf("%s %.0f Hz: %d blocks of %u samples rendered (%g)\n", patch.c_str(), rate, blocks, block_frames,
                static_cast<double>(r.sink));
    return 0;
}
