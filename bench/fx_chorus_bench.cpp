// Chorus cost per stereo sample at 48 and 96 kHz: four voices with drift and tone, and the
// worst case with a voice-count cross-fade always running (eight reads) and a morphing shape.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/chorus/chorus.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void BM_Chorus(benchmark::State& state) {
    const float sr = float(state.range(0));
    const bool worst = state.range(1) != 0;
    ChorusEffect fx;
    fx.prepare(sr, k_block);
    FxSettings s;
    s.chorus_mix = 0.5f;
    s.chorus_voice_count = 4;
    s.chorus_drift = 0.5f;
    s.chorus_tone = 8000.0f;
    const auto x = tarnel_bench::sine_block(k_block, sr);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            if (worst) {
                ++n;
                // A new count right as each 10 ms fade ends keeps a fade running throughout.
                if (fx.voice_fade() >= 1.0f) s.chorus_voice_count = s.chorus_voice_count == 4 ? 3 : 4;
                if (n % 1000 == 0) s.chorus_triangle ^= 1;
                s.chorus_spread = float(n % 100) * 0.01f;
                s.chorus_tone = 5000.0f + float(n % 1000);
            }
            benchmark::DoNotOptimize(fx.process({x[i], -x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_Chorus)->ArgNames({"rate", "worst"})->ArgsProduct({{48000, 96000}, {0, 1}});

}  // namespace
