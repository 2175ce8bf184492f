// EQ cost per stereo sample at 48 and 96 kHz: all five bands steady, one gain under
// modulation, and the worst case where every band setting moves every sample, so each
// sample redesigns all five bands; and blocks of per-sample records (as the chain hands them
// over under modulation) with Mid Freq moving, the peak on and off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/effects/eq/eq_effect.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

FxSettings all_bands() {
    FxSettings s;
    s.eq_mix = 1.0f;
    s.eq_lcut = 40.0f;
    s.eq_lgain = 4.0f;
    s.eq_mgain = -6.0f;
    s.eq_hgain = 3.0f;
    s.eq_hcut = 15000.0f;
    return s;
}

enum Motion { steady = 0, one_gain = 1, everything = 2 };

void BM_Eq(benchmark::State& state) {
    const float sr = float(state.range(0));
    const auto motion = Motion(state.range(1));
    EqEffect eq;
    eq.prepare(sr, k_block);
    FxSettings s = all_bands();
    const auto x = tarnel_bench::sine_block(k_block, sr);
    float t = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < k_block; ++i) {
            if (motion != steady) {
                t += 1e-4f;
                if (t > 1.0f) t = 0.0f;
                s.eq_mgain = -6.0f + 12.0f * t;
                if (motion == everything) {
                    s.eq_lcut = 30.0f + 100.0f * t;
                    s.eq_lfreq = 100.0f + 200.0f * t;
                    s.eq_lgain = 4.0f - 8.0f * t;
                    s.eq_mfreq = 500.0f + 3000.0f * t;
                    s.eq_mq = 0.5f + 2.0f * t;
                    s.eq_hfreq = 4000.0f + 4000.0f * t;
                    s.eq_hgain = 3.0f - 6.0f * t;
                    s.eq_hcut = 8000.0f + 8000.0f * t;
                }
            }
            benchmark::DoNotOptimize(eq.process({x[i], x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_Eq)->ArgNames({"rate", "motion"})->ArgsProduct({{48000, 96000}, {steady, one_gain, everything}});

void BM_EqBlockMidFreq(benchmark::State& state) {
    const bool peak_on = state.range(0) != 0;
    EqEffect eq;
    eq.prepare(48000.0f, k_block);
    std::vector<FxSettings> records(k_block, all_bands());
    const auto x = tarnel_bench::sine_block(k_block, 48000.0f);
    std::vector<float> left(k_block), right(k_block);
    float t = 0.0f;
    for (auto _ : state) {
        for (FxSettings& s : records) {
            t = t > 1.0f ? 0.0f : t + 1e-4f;
            s.eq_mfreq = 500.0f + 3000.0f * t;
            s.eq_mgain = peak_on ? -6.0f : 0.0f;
        }
        left = x;
        right = x;
        eq.process_block(left.data(), right.data(), k_block, records.data(), 1);
        benchmark::DoNotOptimize(left.data());
    }
    tarnel_bench::report_real_time(state, 48000.0f, k_block);
}
BENCHMARK(BM_EqBlockMidFreq)->ArgNames({"peak"})->Arg(0)->Arg(1);

// The editor's curve: one response evaluation per pixel column, all five bands on.
void BM_EqResponseDb(benchmark::State& state) {
    const FxSettings s = all_bands();
    const EqSettings e = EqEffect::eq_settings(s);
    double f = 20.0;
    for (auto _ : state) {
        f = f > 20000.0 ? 20.0 : f * 1.01;
        benchmark::DoNotOptimize(eq_response_db(e, f, 48000.0));
    }
}
BENCHMARK(BM_EqResponseDb);

}  // namespace
