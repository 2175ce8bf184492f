// Real-time factor (audio seconds per CPU second) of the filter effect alone and inside the
// chain, at 48 and 96 kHz; and the cost of emptying a long delay ring at 192 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/chain/fx_chain.h"
#include "karvel/src/effects/filter/filter.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void BM_FilterEffect(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    Filter filter;
    filter.prepare(sr, k_block);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.filter_res = 0.7f;
    const auto x = tarnel_bench::sine_block(k_block, sr);
    float cutoff = 500.0f;
    for (auto _ : state) {
        // The cutoff moves every sample, as under a smoother or modulation: worst case.
        for (int i = 0; i < k_block; ++i) {
            cutoff = cutoff > 8000.0f ? 500.0f : cutoff * 1.0001f;
            s.filter_cutoff = cutoff;
            benchmark::DoNotOptimize(filter.process({x[i], x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FilterEffect)->Arg(48000)->Arg(96000);

// The same moving cutoff handed over as blocks of per-sample records, as the chain does under
// modulation (band-pass at resonance 0.8).
void BM_FilterEffectBlock(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    Filter filter;
    filter.prepare(sr, k_block);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    s.filter_res = 0.8f;
    s.filter_mode = 2;
    std::vector<FxSettings> records(k_block, s);
    const auto x = tarnel_bench::sine_block(k_block, sr);
    std::vector<float> left(k_block), right(k_block);
    float cutoff = 500.0f;
    for (auto _ : state) {
        for (FxSettings& r : records) {
            cutoff = cutoff > 8000.0f ? 500.0f : cutoff * 1.0001f;
            r.filter_cutoff = cutoff;
        }
        left = x;
        right = x;
        filter.process_block(left.data(), right.data(), k_block, records.data(), 1);
        benchmark::DoNotOptimize(left.data());
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FilterEffectBlock)->Arg(48000)->Arg(96000);

void BM_FilterEffectSteady(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    Filter filter;
    filter.prepare(sr, k_block);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = 1.0f;
    const auto x = tarnel_bench::sine_block(k_block, sr);
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) benchmark::DoNotOptimize(filter.process({x[i], x[i]}, s));
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FilterEffectSteady)->Arg(48000)->Arg(96000);

// The whole chain with every effect switched on and wanted.
void BM_FxChainAllOn(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    FxChain chain(sr, k_block);
    FxBlockInputs in;
    in.on.fill(true);
    chain.update_order(in);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    const auto x = tarnel_bench::sine_block(k_block, sr);
    for (auto _ : state) {
        chain.update_order(in);
        for (int i = 0; i < k_block; ++i) benchmark::DoNotOptimize(chain.process({x[i], x[i]}, s));
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FxChainAllOn)->Arg(48000)->Arg(96000);

// Clearing a 2.5 s ring at 192 kHz, as a delay switch-on or preset load does on the audio
// thread. The budget is a small share of a 64-sample block (333 us at 192 kHz).
void BM_DelayLineClear192k(benchmark::State& state) {
    DelayLine line(static_cast<std::size_t>(2.5 * 192000.0) + 4);
    for (std::size_t i = 0; i < line.length(); ++i) line.write(static_cast<float>(i & 1023));
    for (auto _ : state) {
        line.clear();
        line.write(1.0f);
        benchmark::DoNotOptimize(line.read(100.5f));
    }
}
BENCHMARK(BM_DelayLineClear192k);

// A full chain reset at 192 kHz (every effect's state emptied in one call).
void BM_FxChainReset192k(benchmark::State& state) {
    FxChain chain(192000.0f, 64);
    FxBlockInputs in;
    in.on.fill(true);
    chain.update_order(in);
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    for (int i = 0; i < 192000 * 3; ++i) chain.process({0.1f, -0.1f}, s);
    for (auto _ : state) {
        chain.reset();
        benchmark::DoNotOptimize(chain.process({0.1f, -0.1f}, s));
    }
}
BENCHMARK(BM_FxChainReset192k);

}  // namespace
