// A fixed amount of engine work for counting instructions under callgrind (see
// callgrind_per_sample.sh): a patch is set up and played in, then render_measured() renders
// `blocks` blocks of 256 samples. Only that function is counted, so instructions / (blocks x
// 256) is the cost of one sample. Not a timing: wall-clock figures come from tarnel_bench.
//
// The effects can also be counted alone: fx0..fx7 run one effect (in EffectKind order) and
// fxall all eight in the chain, each switched on at Mix 0.5 with its other settings at their
// defaults, on white noise.
//
// Patches that use the matrix (every route at amount 1):
//   lfo_pitch     init with LFO 1 -> Pitch
//   lfo_cutoff    init with the filter on and LFO 2 -> Filter Cutoff
//   heavy_routes  heavy with eight busy routes: LFO and envelope sources, each through a
//                 second source, to Pitch, both timbres, Vibrato Rate, Filter Cutoff, EQ Mid
//                 Freq, Delay Time and Reverb Size
//   everything    heavy_routes with the costlier effect options, a glide, an alternating
//                 wave, the voices' own vibrato and envelopes that never rest
//   presetN       factory preset N (callgrind_factory_bank.sh runs them all)
//
// Usage: tarnel_engine_cost <patch> <sample rate> <blocks>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/params/matrix/mod_destination.h"
#include "karvel/src/params/matrix/mod_source.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/factory_bank.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace {

using tarnel::engine::Engine;
using tarnel::engine::EngineBlock;
using tarnel::notes::NoteEvent;
using ModSource = karvel::params::matrix::ModSource;
using ModDestination = karvel::params::matrix::ModDestination;

constexpr std::uint32_t k_block = 256;

struct Runner {
    Engine engine;
    std::vector<float> left = std::vector<float>(k_block);
    std::vector<float> right = std::vector<float>(k_block);
    float sink = 0.0f;

    void run(const std::vector<NoteEvent>& events = {}) {
        float* outs[2] = {left.data(), right.data()};
        EngineBlock b;
        b.frames = k_block;
        b.outputs = std::span<float* const>(outs, 2);
        b.events = events;
        engine.process(b);
        sink += left[7] + right[k_block - 1];
    }
};

// Counted by callgrind (--toggle-collect); kept out of line so that it stays one function.
__attribute__((noinline)) void render_measured(Runner& r, int blocks) {
    for (int i = 0; i < blocks; ++i) r.run();
}

void set(Engine& e, const std::string& id, float plain) {
    if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
}

// Slot `slot` (1..8) routes `source` (and `via`, when given) to `destination` at amount 1.
void route(Engine& e, int slot, ModSource source, ModDestination destination, std::optional<ModSource> via = {}) {
    const std::string n = std::to_string(slot);
    set(e, "mod_src_" + n, static_cast<float>(source));
    set(e, "mod_dst_" + n, static_cast<float>(destination));
    if (via) set(e, "mod_via_" + n, static_cast<float>(*via) + 1.0f);  // via 0 is none
    set(e, "mod_amt_" + n, 1.0f);
}

// The chain alone with the effects the patch names on at Mix 0.5.
struct ChainRunner {
    karvel::effects::FxChain chain;
    karvel::effects::FxBlockInputs inputs;
    karvel::effects::FxSettings settings = karvel::effects::FxSettings::DEFAULTS;
    std::vector<float> noise = std::vector<float>(k_block);
    std::vector<float> left = std::vector<float>(k_block);
    std::vector<float> right = std::vector<float>(k_block);
    float sink = 0.0f;

    ChainRunner(float rate, const std::string& patch) : chain(rate, k_block) {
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
            switch (k) {
                case EffectKind::Filter: settings.filter_mix = 0.5f; break;
                case EffectKind::Distortion: settings.dist_mix = 0.5f; break;
                case EffectKind::Chorus: settings.chorus_mix = 0.5f; break;
                case EffectKind::Flanger: settings.flanger_mix = 0.5f; break;
                case EffectKind::Delay: settings.delay_mix = 0.5f; break;
                case EffectKind::Reverb: settings.reverb_mix = 0.5f; break;
                case EffectKind::Eq: settings.eq_mix = 0.5f; break;
                case EffectKind::Rotary: settings.rotary_mix = 0.5f; break;
            }
        }
    }

    bool any_on() const {
        for (bool on : inputs.on)
            if (on) return true;
        return false;
    }

    void run() {
        chain.update_order(inputs);
        for (std::uint32_t i = 0; i < k_block; ++i) {
            left[i] = noise[i];
            right[i] = -noise[i];
        }
        chain.process_block(left.data(), right.data(), k_block, {&settings, 1});
        sink += left[7] + right[k_block - 1];
    }
};

__attribute__((noinline)) void render_measured(ChainRunner& r, int blocks) {
    for (int i = 0; i < blocks; ++i) r.run();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <patch> <sample rate> <blocks>\n", argv[0]);
        return 2;
    }
    const std::string patch = argv[1];
    if (patch == "presets") {
        std::printf("%zu presets\n", tarnel::presets::factory_bank().count());
        return 0;
    }
    const double rate = std::atof(argv[2]);
    const int blocks = std::atoi(argv[3]);
    if (patch.rfind("fx", 0) == 0) {
        ChainRunner c(static_cast<float>(rate), patch);
        if (!c.any_on()) {
            std::fprintf(stderr, "unknown patch %s\n", patch.c_str());
            return 2;
        }
        // Past the switch-on fades and the reverb's and delay's first echoes.
        for (int i = 0; i < static_cast<int>(rate / k_block); ++i) c.run();
        render_measured(c, blocks);
        std::printf("%s %.0f Hz: %d blocks of %u samples (%g)\n", patch.c_str(), rate, blocks, k_block,
                    static_cast<double>(c.sink));
        return 0;
    }
    Runner r;
    r.engine.initialize(rate, k_block);
    std::size_t preset = 0;
    if (patch.rfind("preset", 0) == 0) {
        preset = static_cast<std::size_t>(std::atoi(patch.c_str() + 6));
        if (preset >= tarnel::presets::factory_bank().count()) {
            std::fprintf(stderr, "no preset %s\n", patch.c_str());
            return 2;
        }
    }
    for (const auto& edit : tarnel::presets::preset_param_changes(*r.engine.params(), preset))
        edit.param.set_normalized(edit.normalized);
    const bool heavy = patch == "heavy" || patch == "heavy_routes" || patch == "everything";
    if (heavy) {
        // Both lines with noise, every effect on at Mix 0.5.
        set(r.engine, "line_sel", 2);
        set(r.engine, "mod_sw", 2);
        for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
            set(r.engine, std::string("fx_") + fx + "_on", 1);
            set(r.engine, std::string("fx_") + fx + "_mix", 0.5f);
        }
    }
    if (patch == "lfo_pitch") {
        route(r.engine, 2, ModSource::lfo1, ModDestination::pitch);
    } else if (patch == "lfo_cutoff") {
        set(r.engine, "fx_filter_on", 1);
        route(r.engine, 2, ModSource::lfo2, ModDestination::fx_filter_cutoff);
    } else if (patch == "heavy_routes" || patch == "everything") {
        const ModSource sources[] = {ModSource::lfo1, ModSource::env1, ModSource::lfo2, ModSource::env2};
        const ModSource vias[] = {ModSource::env2, ModSource::lfo2, ModSource::env1, ModSource::lfo1};
        const ModDestination destinations[] = {
            ModDestination::pitch,         ModDestination::line1_dcw,      ModDestination::line2_dcw,
            ModDestination::vibrato_rate,  ModDestination::fx_filter_cutoff, ModDestination::fx_eq_mid_freq,
            ModDestination::fx_delay_time, ModDestination::fx_reverb_size};
        for (int s = 0; s < 8; ++s) route(r.engine, s + 1, sources[s % 4], destinations[s], vias[s % 4]);
        set(r.engine, "lfo1_rate", 6.0f);
        set(r.engine, "lfo2_rate", 0.7f);
        if (patch == "everything") {
            set(r.engine, "fx_filter_mode", 2);
            set(r.engine, "fx_filter_res", 0.8f);
            set(r.engine, "fx_dist_shape", 3);
            set(r.engine, "fx_chorus_voices", 4);
            set(r.engine, "fx_delay_type", 3);
            set(r.engine, "fx_reverb_type", 1);
            set(r.engine, "l1_waveb", 4);
            set(r.engine, "l2_waveb", 6);
            set(r.engine, "l1_wbon", 1);
            set(r.engine, "l2_wbon", 1);
            set(r.engine, "porta_on", 1);
            set(r.engine, "porta_t", 3.0f);
            set(r.engine, "vib_depth", 40.0f);
            set(r.engine, "env1_atk", 4.0f);
            set(r.engine, "env2_atk", 4.0f);
        }
    } else if (!heavy && patch != "init8" && patch != "novoice" && patch.rfind("preset", 0) != 0) {
        std::fprintf(stderr, "unknown patch %s\n", patch.c_str());
        return 2;
    }
    for (const auto& entry : r.engine.params()->list_params()) entry.param.smoother_reset();
    std::vector<NoteEvent> chord;
    if (patch != "novoice")
        for (int k = 0; k < 8; ++k) chord.push_back(NoteEvent::note_on(48 + 3 * k, 0.8f));
    r.run(chord);
    // Played in: the attacks over, the voices sustaining.
    for (int i = 0; i < static_cast<int>(rate / k_block); ++i) r.run();
    render_measured(r, blocks);
    std::printf("%s %.0f Hz: %d blocks of %u samples rendered (%g)\n", patch.c_str(), rate, blocks, k_block,
                static_cast<double>(r.sink));
    return 0;
}
