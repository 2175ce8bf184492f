// Real-time factor (audio seconds per CPU second) of the rotary speaker at 48 and 96 kHz:
// steady at Fast, and with the rotors ramping and the microphones moving every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "karvel/src/effects/rotary/rotary_effect.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

void BM_RotarySteady(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    RotaryEffect rotary(sr);
    FxSettings s = FxSettings::DEFAULTS;
    s.rotary_mix = 1.0f;
    // Held constant, so any ramp up to this speed happens early in the run and later blocks see
    // settled rotors.
    s.rotary_speed = 2;
    const auto x = tarnel_bench::sine_block(k_block, sr, 440.0f);
    for (auto _ : state) {
        // Passing the result to DoNotOptimize keeps the compiler from dropping a call whose output
        // is otherwise unused.
        for (int n = 0; n < k_block; ++n) benchmark::DoNotOptimize(rotary.process({x[n], x[n]}, s));
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_RotarySteady)->Arg(48000)->Arg(96000);

void BM_RotaryMoving(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    RotaryEffect rotary(sr);
    FxSettings s = FxSettings::DEFAULTS;
    s.rotary_mix = 1.0f;
    const auto x = tarnel_bench::sine_block(k_block, sr, 440.0f);
    std::uint32_t blocks = 0;
    float t = 0.0f;
    for (auto _ : state) {
        // The speed flips between 1 and 2 every 64 blocks: blocks 0 to 63 give 1, 64 to 127 give
        // 2. That is 32768 samples, about 0.68 s at 48 kHz and 0.34 s at 96 kHz.
        s.rotary_speed = static_cast<std::uint8_t>(1 + ((blocks++ / 64) & 1));
        for (int n = 0; n < k_block; ++n) {
            t += 0.0001f;
            // Distance sweeps 0.4 to 2.0, spread 0 to 180 and balance -1 to 1, the balance three
            // times as fast.
            s.rotary_dist = 1.2f + 0.8f * std::sin(t);
            s.rotary_spread = 90.0f + 90.0f * std::cos(t);
            s.rotary_bal = std::sin(3.0f * t);
            benchmark::DoNotOptimize(rotary.process({x[n], x[n]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_RotaryMoving)->Arg(48000)->Arg(96000);

}  // namespace
