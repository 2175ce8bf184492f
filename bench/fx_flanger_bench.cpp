// Flanger cost per stereo sample at 48 and 96 kHz: strong feedback through the damping
// low-pass, its cutoff moving every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/flanger/flanger.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void BM_Flanger(benchmark::State& state) {
    const float sr = float(state.range(0));
    FlangerEffect fx;
    fx.prepare(sr, k_block);
    FxSettings s;
    s.flanger_mix = 0.5f;
    s.flanger_fb = 0.8f;
    const auto x = tarnel_bench::sine_block(k_block, sr);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            s.flanger_damp = 3000.0f + float(++n % 1000);
            benchmark::DoNotOptimize(fx.process({x[i], -x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_Flanger)->Arg(48000)->Arg(96000);

}  // namespace
