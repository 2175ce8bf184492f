// Distortion cost per stereo sample at 48 and 96 kHz for each shape at high drive, and the
// worst case: a shape cross-fade running all the time (two shapers per phase) with presence
// and drive moving every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/distortion/distortion.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void BM_Distortion(benchmark::State& state) {
    const float sr = float(state.range(0));
    const int shape = int(state.range(1));  // 0..2; 3: shape fades and moving settings
    Distortion fx;
    fx.prepare(sr, k_block);
    FxSettings s;
    s.dist_mix = 1.0f;
    s.dist_drive = 12.0f;
    s.dist_tone = 0.7f;
    s.dist_pres = 4.0f;
    s.dist_keep = 0.3f;
    s.dist_shape = std::uint8_t(shape < 3 ? shape : 0);
    const auto x = tarnel_bench::sine_block(k_block, sr);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            if (shape == 3) {
                if (++n % 400 == 0) s.dist_shape = std::uint8_t((s.dist_shape + 1) % 3);
                s.dist_drive = 2.0f + float(n % 1000) * 0.015f;
                s.dist_pres = float(n % 2000) * 0.005f;
            }
            benchmark::DoNotOptimize(fx.process({x[i], -x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_Distortion)->ArgNames({"rate", "shape"})->ArgsProduct({{48000, 96000}, {0, 1, 2, 3}});

}  // namespace
