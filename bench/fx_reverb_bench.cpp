// Real-time factor (audio seconds per CPU second) of the reverb at 48 and 96 kHz: each type
// steady, and the worst case of a type cross-fade (two types running) with Size moving so
// coefficients are recomputed every 32 samples, one sample at a time; and each type as the
// chain runs it, blocks with a record per sample, Size held or moving every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/reverb/reverb_effect.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

// range(0): rate, range(1): type
void BM_ReverbSteady(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    ReverbEffect reverb(sr);
    reverb.set_predelay(0.02f);
    FxSettings s = FxSettings::DEFAULTS;
    s.reverb_mix = 0.5f;
    s.reverb_type = static_cast<std::uint8_t>(state.range(1));
    const auto x = tarnel_bench::noise_block(k_block, 0.25f);
    for (int i = 0; i < 4; ++i)
        for (int n = 0; n < k_block; ++n) reverb.process({x[n], x[n]}, s);
    for (auto _ : state) {
        for (int n = 0; n < k_block; ++n) benchmark::DoNotOptimize(reverb.process({x[n], -x[n]}, s));
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_ReverbSteady)->ArgsProduct({{48000, 96000}, {0, 1, 2}});

// Hall and Plate both running (a type fade keeps the old one ringing), Size sweeping.
void BM_ReverbWorstCase(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    ReverbEffect reverb(sr);
    FxSettings s = FxSettings::DEFAULTS;
    s.reverb_mix = 0.5f;
    const auto x = tarnel_bench::noise_block(k_block, 0.25f);
    float phase = 0.0f;
    std::uint32_t blocks = 0;
    for (auto _ : state) {
        // Alternate the types every block: the outgoing type never falls silent.
        s.reverb_type = static_cast<std::uint8_t>(1 + (blocks++ & 1));
        for (int n = 0; n < k_block; ++n) {
            phase += 0.0005f;
            if (phase > 6.2831853f) phase -= 6.2831853f;
            s.reverb_size = 0.5f + 0.4f * std::sin(phase);
            s.reverb_damp = 0.5f + 0.4f * std::cos(phase);
            benchmark::DoNotOptimize(reverb.process({x[n], -x[n]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_ReverbWorstCase)->Arg(48000)->Arg(96000);

// range(0): rate, range(1): type, range(2): 1 when Size moves every sample (a modulated Size)
void BM_ReverbBlocks(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    ReverbEffect reverb(sr);
    reverb.set_predelay(0.02f);
    std::vector<FxSettings> records(k_block, FxSettings::DEFAULTS);
    for (int n = 0; n < k_block; ++n) {
        records[n].reverb_mix = 0.5f;
        records[n].reverb_type = static_cast<std::uint8_t>(state.range(1));
        if (state.range(2) != 0) records[n].reverb_size = 0.5f + 0.3f * std::sin(0.05f * static_cast<float>(n));
    }
    const auto x = tarnel_bench::noise_block(k_block, 0.25f);
    std::vector<float> left(k_block), right(k_block);
    // Past the first second: the Room's rings are written through.
    for (int i = 0; i < static_cast<int>(sr) / k_block + 1; ++i) {
        left = x;
        right = x;
        reverb.process_block(left.data(), right.data(), k_block, records.data(), 1);
    }
    for (auto _ : state) {
        for (int n = 0; n < k_block; ++n) {
            left[n] = x[n];
            right[n] = -x[n];
        }
        reverb.process_block(left.data(), right.data(), k_block, records.data(), 1);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_ReverbBlocks)->ArgsProduct({{48000, 96000}, {0, 1, 2}, {0, 1}});

}  // namespace
