// Delay cost per stereo sample at 48 and 96 kHz for each type, and the worst case: a
// bucket-brigade delay whose time moves every sample (its clock and filters follow it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/delay/delay.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

// type 0..3 as DelayType; 4: BBD with a moving time.
void BM_Delay(benchmark::State& state) {
    const float sr = float(state.range(0));
    const int type = int(state.range(1));
    DelayEffect fx;
    fx.prepare(sr, k_block);
    FxSettings s;
    s.delay_mix = 0.5f;
    s.delay_fb = 0.6f;
    s.delay_time = 0.08f;
    s.delay_lcut = 120.0f;
    s.delay_hcut = 6000.0f;
    s.delay_type = std::uint8_t(type < 4 ? type : 3);
    const auto x = tarnel_bench::sine_block(k_block, sr);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            if (type == 4) s.delay_time = 0.03f + 0.15f * float(++n % 20000) / 20000.0f;
            benchmark::DoNotOptimize(fx.process({x[i], -x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_Delay)->ArgNames({"rate", "type"})->ArgsProduct({{48000, 96000}, {0, 1, 2, 3, 4}});

}  // namespace
