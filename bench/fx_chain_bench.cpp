// The whole effects chain with all eight effects switched on and wanted, at 48 and 96 kHz:
// steady settings, and a worst case where the reverb keeps cross-fading between two types,
// the EQ moves every sample and the delay time is modulated. Reports the real-time factor
// (audio seconds per CPU second) and CPU time per stereo sample. A second benchmark
// reports the heap memory one chain holds at 48 and 192 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/bench_support.h"
#include "karvel/src/effects/chain/fx_chain.h"

namespace {

using namespace karvel::effects;

constexpr int k_block = 512;

std::vector<float> program_block(float sample_rate) {
    // A chord with some noise: keeps every effect (and the distortion's shaper) busy.
    std::vector<float> x(k_block);
    std::uint32_t noise = 0x2545f491u;
    for (int i = 0; i < k_block; ++i) {
        const float t = static_cast<float>(i) / sample_rate;
        x[i] = 0.2f * (std::sin(2.0f * 3.14159265f * 220.0f * t) + std::sin(2.0f * 3.14159265f * 277.2f * t) +
                       std::sin(2.0f * 3.14159265f * 329.6f * t)) +
               0.02f * tarnel_bench::next_noise(noise);
    }
    return x;
}

FxSettings all_on_settings() {
    FxSettings s = FxSettings::DEFAULTS;
    s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.5f;
    s.dist_drive = 4.0f;
    s.chorus_voice_count = 4;
    s.delay_type = 2;   // tape: the most work per sample
    s.reverb_type = 1;  // hall: the costliest type
    s.rotary_speed = 2;
    s.eq_lgain = 3.0f;
    s.eq_mgain = -4.0f;
    s.eq_hgain = 2.0f;
    s.eq_lcut = 40.0f;
    s.eq_hcut = 16000.0f;
    return s;
}

FxBlockInputs all_on_inputs() {
    FxBlockInputs in;
    in.on.fill(true);
    in.reverb_predelay_s = 0.03f;
    return in;
}

void BM_FxChainSteady(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    FxChain chain(sr, k_block);
    const FxBlockInputs in = all_on_inputs();
    const FxSettings s = all_on_settings();
    const auto x = program_block(sr);
    for (int b = 0; b < 40; ++b) {  // past the switch-on fades
        chain.update_order(in);
        for (int i = 0; i < k_block; ++i) chain.process({x[i], x[i]}, s);
    }
    for (auto _ : state) {
        chain.update_order(in);
        for (int i = 0; i < k_block; ++i) benchmark::DoNotOptimize(chain.process({x[i], -x[i]}, s));
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FxChainSteady)->Arg(48000)->Arg(96000);

void BM_FxChainWorstCase(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    FxChain chain(sr, k_block);
    const FxBlockInputs in = all_on_inputs();
    FxSettings s = all_on_settings();
    const auto x = program_block(sr);
    float t = 0.0f;
    const float dt = 1.0f / sr;
    std::uint32_t blocks = 0;
    for (auto _ : state) {
        chain.update_order(in);
        // Hall and Plate alternate every block: the outgoing type never falls silent.
        s.reverb_type = static_cast<std::uint8_t>(1 + (blocks++ & 1));
        for (int i = 0; i < k_block; ++i) {
            t += dt;
            if (t > 100.0f) t = 0.0f;
            const float lfo = std::sin(2.0f * 3.14159265f * 0.5f * t);
            s.eq_mfreq = 1000.0f * std::exp2(2.0f * lfo);  // moving EQ: a redesign every sample
            s.eq_mgain = 6.0f * lfo;
            s.eq_lgain = -3.0f * lfo;
            s.delay_time = 0.3f + 0.05f * lfo;  // modulated delay
            s.filter_cutoff = 2000.0f * std::exp2(lfo);
            s.reverb_size = 0.6f + 0.3f * lfo;  // coefficient updates every 32 samples
            benchmark::DoNotOptimize(chain.process({x[i], -x[i]}, s));
        }
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_FxChainWorstCase)->Arg(48000)->Arg(96000);

// Heap bytes one chain holds once built (glibc only; elsewhere the counter reads 0).
void BM_FxChainMemory(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    double bytes = 0.0;
    for (auto _ : state) {
#if defined(__GLIBC__)
        const struct mallinfo2 before = mallinfo2();
        auto* chain = new FxChain(sr, k_block);
        const struct mallinfo2 after = mallinfo2();
        bytes = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        benchmark::DoNotOptimize(chain);
        delete chain;
#endif
    }
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_FxChainMemory)->Arg(48000)->Arg(192000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
