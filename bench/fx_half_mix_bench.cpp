// Effects really at work: each effect alone in the chain and all eight together, every one
// switched on at Mix 0.5 with its other settings at their defaults, at 48 and 96 kHz; and the
// heavy patch through the whole engine (eight voices of "init" with both lines and noise
// modulation, all eight effects on at Mix 0.5). Reports the real-time factor (audio seconds
// per CPU second) and CPU time per stereo sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/chain/fx_chain.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/presets/preset_param_changes.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 256;

FxSettings half_mix(const std::vector<EffectKind>& kinds) {
    FxSettings s = FxSettings::DEFAULTS;
    for (EffectKind k : kinds) set_effect_mix(s, k, 0.5f);
    return s;
}

void run_chain(benchmark::State& state, const std::vector<EffectKind>& kinds) {
    const float sr = static_cast<float>(state.range(0));
    FxChain chain(sr, k_block);
    FxBlockInputs in;
    for (EffectKind k : kinds) in.on[index_of(k)] = true;
    const FxSettings s = half_mix(kinds);
    const auto x = tarnel_bench::noise_block(k_block, 0.25f);
    std::vector<float> left(k_block), right(k_block);
    auto block = [&] {
        chain.update_order(in);
        for (int i = 0; i < k_block; ++i) {
            left[i] = x[i];
            right[i] = -x[i];
        }
        chain.process_block(left.data(), right.data(), k_block, {&s, 1});
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    };
    for (int b = 0; b < 8; ++b) block();  // past the switch-on fades
    for (auto _ : state) block();
    tarnel_bench::report_real_time(state, sr, k_block);
}

// range(0): rate, range(1): EffectKind
void BM_FxAloneHalfMix(benchmark::State& state) {
    const auto kind = static_cast<EffectKind>(state.range(1));
    state.SetLabel(std::string(effect_kind_name(kind)));
    run_chain(state, {kind});
}
BENCHMARK(BM_FxAloneHalfMix)->ArgNames({"sr", "kind"})->ArgsProduct({{48000, 96000}, {0, 1, 2, 3, 4, 5, 6, 7}});

void BM_FxChainHalfMix(benchmark::State& state) {
    run_chain(state, std::vector<EffectKind>(k_all_effect_kinds.begin(), k_all_effect_kinds.end()));
}
BENCHMARK(BM_FxChainHalfMix)->ArgName("sr")->Arg(48000)->Arg(96000);

void set(tarnel::engine::Engine& e, const std::string& id, float plain) {
    if (const auto ref = e.params()->find_param(id)) ref->set_plain(plain);
}

void BM_EngineHeavyPatch(benchmark::State& state) {
    using tarnel::engine::Engine;
    using tarnel::engine::EngineBlock;
    using tarnel::notes::NoteEvent;
    const auto sr = static_cast<double>(state.range(0));
    Engine e;
    e.initialize(sr, k_block);
    for (const auto& edit : tarnel::presets::preset_param_changes(*e.params(), 0))
        edit.param.set_normalized(edit.normalized);
    set(e, "line_sel", 2);  // both lines
    set(e, "mod_sw", 2);    // noise
    for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
        set(e, std::string("fx_") + fx + "_on", 1);
        set(e, std::string("fx_") + fx + "_mix", 0.5f);
    }
    for (const auto& entry : e.params()->list_params()) entry.param.smoother_reset();

    std::vector<float> left(k_block), right(k_block);
    std::vector<float*> outs{left.data(), right.data()};
    auto run = [&](std::span<const NoteEvent> events) {
        EngineBlock b;
        b.frames = k_block;
        b.outputs = outs;
        b.events = events;
        e.process(b);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    };
    std::vector<NoteEvent> chord;
    chord.reserve(8);
    for (int k = 0; k < 8; ++k) chord.push_back(NoteEvent::note_on(static_cast<std::uint8_t>(48 + 3 * k), 0.8f));
    run(chord);
    for (int b = 0; b < 8; ++b) run({});
    for (auto _ : state) run({});
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_EngineHeavyPatch)->ArgName("sr")->Arg(48000)->Arg(96000);

}  // namespace
