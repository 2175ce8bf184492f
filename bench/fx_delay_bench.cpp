// Delay cost per stereo sample at 48 and 96 kHz for each type, and the worst case: a
// bucket-brigade delay whose time moves every sample (its clock and filters follow it); and
// the block path with the time held or moving every sample.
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

// The block path as the chain drives it: pieces of 64 samples, one settings record per sample,
// the time held (moving 0) or swept by an LFO every sample (moving 1).
void BM_DelayBlock(benchmark::State& state) {
    const float sr = 48000.0f;
    const auto type = std::uint8_t(state.range(0));
    const bool moving = state.range(1) != 0;
    DelayEffect fx;
    fx.prepare(sr, k_block);
    FxSettings base;
    base.delay_mix = 0.5f;
    base.delay_fb = 0.6f;
    base.delay_time = 0.08f;
    base.delay_lcut = 120.0f;
    base.delay_hcut = 6000.0f;
    base.delay_type = type;
    std::vector<FxSettings> settings(k_block, base);
    const auto x = tarnel_bench::sine_block(k_block, sr);
    std::vector<float> left(k_block), right(k_block);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            if (moving) settings[i].delay_time = 0.08f + 0.01f * std::sin(float(++n % 48000) * (6.2831853f / 48000.0f));
            left[i] = x[i];
            right[i] = -x[i];
        }
        for (int at = 0; at < k_block; at += 64)
            fx.process_block(left.data() + at, right.data() + at, 64, settings.data() + at, 1);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_DelayBlock)->ArgNames({"type", "moving"})->ArgsProduct({{0, 1, 3}, {0, 1}});

}  // namespace
