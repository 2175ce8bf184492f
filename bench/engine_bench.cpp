// The whole engine per block as a host drives it: nanoseconds per sample and the real-time
// factor (audio seconds per CPU second) for eight sustained voices of "init" with the effects
// off, the engine with no voice sounding, a worst-case patch, the modulated patches, every
// factory preset, and a steal storm. Instructions per sample: bench/cost/callgrind_per_sample.sh
// and callgrind_factory_bank.sh.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/engine_patches.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace {

using tarnel::engine::Engine;
using tarnel::engine::EngineBlock;
using tarnel::notes::NoteEvent;

void set(Engine& e, const std::string& id, float plain) {
    if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
}

void load_preset(Engine& e, std::size_t index) {
    for (const auto& edit : tarnel::presets::preset_param_changes(*e.params(), index))
        edit.param.set_normalized(edit.normalized);
}

void jump_smoothers(Engine& e) {
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();
}

struct Runner {
    Engine engine;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float*> outs;
    std::uint32_t block;

    Runner(double sr, std::uint32_t block_size) : block(block_size) {
        engine.initialize(sr, block_size);
        left.resize(block_size);
        right.resize(block_size);
        outs = {left.data(), right.data()};
    }

    void run(std::span<const NoteEvent> events = {}) {
        EngineBlock b;
        b.frames = block;
        b.outputs = outs;
        b.events = events;
        engine.process(b);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }

    // The chord of `patch` (engine_patches.h): eight notes on one sample, or 29 samples apart.
    void play_chord(std::string_view patch = "init8") {
        tarnel_bench::play_chord(patch, block, [&](std::span<const NoteEvent> notes) { run(notes); });
    }
};

// Eight sustained voices of "init", effects off.
void BM_EngineInit(benchmark::State& state) {
    const auto sr = static_cast<double>(state.range(0));
    const auto block = static_cast<std::uint32_t>(state.range(1));
    Runner r(sr, block);
    load_preset(r.engine, 0);
    jump_smoothers(r.engine);
    r.play_chord();
    for (auto _ : state) r.run();
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineInit)
    ->ArgNames({"sr", "block"})
    ->Args({48000, 1})
    ->Args({48000, 32})
    ->Args({48000, 256})
    ->Args({48000, 512})
    ->Args({96000, 1})
    ->Args({96000, 32})
    ->Args({96000, 256})
    ->Args({96000, 512});

// "init" loaded, no voice sounding: what an instance costs while it waits for notes.
void BM_EngineNoVoice(benchmark::State& state) {
    const auto sr = static_cast<double>(state.range(0));
    const auto block = static_cast<std::uint32_t>(state.range(1));
    Runner r(sr, block);
    load_preset(r.engine, 0);
    jump_smoothers(r.engine);
    r.run();
    for (auto _ : state) r.run();
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineNoVoice)->ArgNames({"sr", "block"})->Args({48000, 256})->Args({96000, 256});

// The costliest voice path: ring (1) or noise (2) line modulation, all eight matrix slots busy
// (two of them on effect destinations, so the effect-modulation pass runs), pitch envelopes
// that keep moving, glide on, every effect on.
void BM_EngineWorstCase(benchmark::State& state) {
    const double sr = 48000.0;
    const auto block = static_cast<std::uint32_t>(state.range(1));
    Runner r(sr, block);
    load_preset(r.engine, 0);
    Engine& e = r.engine;
    set(e, "mod_sw", static_cast<float>(state.range(0)));
    set(e, "line_sel", 2);
    set(e, "porta_on", 1);
    set(e, "porta_t", 0.5f);
    // Pitch envelopes that never settle: every step moves, the sustain step loops back.
    for (const char* line : {"l1", "l2"}) {
        for (int i = 0; i < 8; ++i) {
            set(e, std::string(line) + "_dco_env_r" + std::to_string(i), 60);
            set(e, std::string(line) + "_dco_env_l" + std::to_string(i), i % 2 ? 80 : 40);
        }
        set(e, std::string(line) + "_dco_env_es", 7);
        set(e, std::string(line) + "_dco_env_en", 7);
    }
    const int sources[8] = {0, 1, 2, 3, 4, 5, 6, 9};
    const int destinations[8] = {1, 2, 3, 4, 7, 8, 10, 23};
    for (int s = 0; s < 8; ++s) {
        const std::string n = std::to_string(s + 1);
        set(e, "mod_src_" + n, static_cast<float>(sources[s]));
        set(e, "mod_dst_" + n, static_cast<float>(destinations[s]));
        set(e, "mod_amt_" + n, 0.2f);
        set(e, "mod_via_" + n, s % 2 ? 3.0f : 0.0f);
    }
    for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"})
        set(e, std::string("fx_") + fx + "_on", 1);
    jump_smoothers(e);
    r.play_chord();
    for (auto _ : state) r.run();
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineWorstCase)->ArgNames({"mod", "block"})->Args({1, 512})->Args({2, 512})->Args({2, 32});

// The patches of engine_patches.h that use the matrix, and "heavy" without it, with eight held
// notes played in, struck on one sample (the route patch also 29 samples apart); instruction
// counts: bench/cost/callgrind_per_sample.sh.
constexpr const char* k_modulated_patches[] = {"lfo_pitch", "lfo_cutoff",         "heavy", "heavy_routes", "everything",
                                               "vibrato10", "lfo_pitch_staggered"};

void BM_EngineModulated(benchmark::State& state) {
    const double sr = 48000.0;
    const std::uint32_t block = 256;
    const char* patch = k_modulated_patches[state.range(0)];
    Runner r(sr, block);
    tarnel_bench::load_patch(r.engine, patch);
    r.play_chord(patch);
    for (int i = 0; i < static_cast<int>(sr / block); ++i) r.run();
    for (auto _ : state) r.run();
    state.SetLabel(patch);
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineModulated)->ArgName("patch")->DenseRange(0, std::size(k_modulated_patches) - 1);

// Every factory preset with eight held notes played in (instruction counts of each, their
// median and the costliest: bench/cost/callgrind_factory_bank.sh).
void BM_EngineFactoryPreset(benchmark::State& state) {
    const double sr = 48000.0;
    const std::uint32_t block = 256;
    Runner r(sr, block);
    tarnel_bench::load_patch(r.engine, "preset" + std::to_string(state.range(0)));
    r.play_chord();
    for (int i = 0; i < static_cast<int>(sr / block); ++i) r.run();
    for (auto _ : state) r.run();
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineFactoryPreset)
    ->ArgName("preset")
    ->DenseRange(0, static_cast<int>(tarnel::presets::factory_bank().count()) - 1);

// Every 5 ms a new note while all eight voices are busy: each one steals behind a 3 ms fade.
void BM_EngineStealStorm(benchmark::State& state) {
    const double sr = 48000.0;
    const std::uint32_t block = 240;  // 5 ms
    Runner r(sr, block);
    load_preset(r.engine, 0);
    jump_smoothers(r.engine);
    r.play_chord();
    std::uint8_t note = 30;
    for (auto _ : state) {
        const NoteEvent on = NoteEvent::note_on(note, 0.9f, 17);
        note = static_cast<std::uint8_t>(note >= 100 ? 30 : note + 1);
        r.run(std::span<const NoteEvent>(&on, 1));
    }
    tarnel_bench::report_real_time(state, sr, block);
}
BENCHMARK(BM_EngineStealStorm);

}  // namespace
