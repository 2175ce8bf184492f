// Flanger cost per stereo sample at 48 and 96 kHz: strong feedback through the damping
// low-pass, its cutoff moving every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "karvel/src/effects/flanger/flanger.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void report(benchmark::State& state, float sample_rate) {
    const double samples = double(state.iterations()) * k_block;
    state.counters["rtf"] = benchmark::Counter(samples / sample_rate, benchmark::Counter::kIsRate);
    state.counters["s/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> signal(float sr) {
    std::vector<float> x(k_block);
    for (int i = 0; i < k_block; ++i) x[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / sr);
    return x;
}

void BM_Flanger(benchmark::State& state) {
    const float sr = float(state.range(0));
    FlangerEffect fx;
    fx.prepare(sr, k_block);
    FxSettings s;
    s.flanger_mix = 0.5f;
    s.flanger_fb = 0.8f;
    const auto x = signal(sr);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            s.flanger_damp = 3000.0f + float(++n % 1000);
            benchmark::DoNotOptimize(fx.process({x[i], -x[i]}, s));
        }
    }
    report(state, sr);
}
BENCHMARK(BM_Flanger)->Arg(48000)->Arg(96000);

}  // namespace
