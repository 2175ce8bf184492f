// Per-voice modulation costs: envelope runner advance, LFO, ADSR, vibrato and matrix sums.
// Each iteration renders one second of audio at 48 kHz for one unit; the "rtf" counter is the
// real-time factor (audio seconds per CPU second) of that one unit.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "tarnel/src/modulation/adsr.h"
#include "tarnel/src/modulation/lfo.h"
#include "tarnel/src/modulation/mod_matrix.h"
#include "tarnel/src/modulation/vibrato.h"
#include "tarnel/src/voice/envelope_runner.h"

namespace {

constexpr float k_sr = 48000.0f;
constexpr int k_samples = 48000;

void set_rt(benchmark::State& state) { tarnel_bench::report_real_time(state, k_sr, k_samples); }

tarnel::voice::EnvelopeSnapshot moving_envelope() {
    // Stages long enough that the runner is moving (not holding) for most of the second.
    tarnel::voice::EnvelopeSnapshot e;
    const float rates[8] = {60, 55, 50, 45, 40, 50, 50, 50};
    const float levels[8] = {99, 20, 80, 10, 60, 0, 0, 0};
    for (int i = 0; i < 8; ++i) e.stages[i] = {rates[i], levels[i]};
    e.sustain_step = 4;
    e.end_step = 5;
    return e;
}

void BM_EnvelopeRunnerAdvance(benchmark::State& state) {
    const auto kind = static_cast<tarnel::voice::EnvelopeKind>(state.range(0));
    const auto envelope = moving_envelope();
    tarnel::voice::EnvelopeRunner runner;
    for (auto _ : state) {
        runner.clear();
        for (int n = 0; n < k_samples; ++n) runner.advance(envelope, kind, n > 40000, k_sr, 0.7f);
        benchmark::DoNotOptimize(runner.level);
    }
    set_rt(state);
}
BENCHMARK(BM_EnvelopeRunnerAdvance)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

void BM_LfoNext(benchmark::State& state) {
    const auto shape = static_cast<std::uint8_t>(state.range(0));
    tarnel::modulation::Lfo lfo;
    lfo.random_state = 0x910A2DEC;
    const std::uint64_t inc = tarnel::modulation::lfo_increment(5.0f, k_sr);
    for (auto _ : state) {
        lfo.start();
        float time = 0.0f, acc = 0.0f;
        for (int n = 0; n < k_samples; ++n) {
            acc += lfo.next(inc, shape, 0.25f, time);
            time += 1.0f / k_sr;
        }
        benchmark::DoNotOptimize(acc);
    }
    set_rt(state);
}
BENCHMARK(BM_LfoNext)->Arg(0)->Arg(1)->Arg(5)->ArgName("shape");

void BM_AdsrNext(benchmark::State& state) {
    tarnel::modulation::Adsr env;
    for (auto _ : state) {
        env.start();
        for (int n = 0; n < k_samples; ++n) env.next(n > 30000, 0.01f, 0.4f, 0.6f, 0.5f, k_sr);
        benchmark::DoNotOptimize(env.level);
    }
    set_rt(state);
}
BENCHMARK(BM_AdsrNext);

void BM_Vibrato(benchmark::State& state) {
    using namespace tarnel::modulation;
    float phase = 0.0f, time = 0.0f;
    for (auto _ : state) {
        float acc = 0.0f;
        for (int n = 0; n < k_samples; ++n) {
            const VibratoSettings s = vibrato_settings(54.0f, 40.0f, 10.0f, 0.001f * static_cast<float>(n & 7), 0);
            const float v = vibrato_next(phase, time, s.rate_hz, s.delay_s, 0, k_sr);
            acc += vibrato_factor(s.depth_semitones, v);
        }
        benchmark::DoNotOptimize(acc);
    }
    set_rt(state);
}
BENCHMARK(BM_Vibrato);

// Eight live slots with mixed amounts, sources, destinations, scalers and inversions.
tarnel::modulation::ModSlots busy_slots() {
    using namespace tarnel::modulation;
    ModSlots slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i] = make_mod_slot(0.1f * static_cast<float>(i + 1) - 0.45f, static_cast<std::int32_t>(i),
                                 static_cast<std::int32_t>(1 + 4 * i), i % 3 == 0 ? 7 : 0, i % 2 == 1, false);
    }
    return slots;
}

void BM_ModMatrixSums(benchmark::State& state) {
    using namespace tarnel::modulation;
    const ModSlots slots = busy_slots();
    ModSourceValues values{};
    alignas(64) ModSums sums;
    for (auto _ : state) {
        for (int n = 0; n < k_samples; ++n) {
            values[2] = static_cast<float>(n & 255) * (1.0f / 256.0f);
            mod_matrix_sums(values, slots, sums);
            benchmark::DoNotOptimize(sums.data());
        }
    }
    set_rt(state);
}
BENCHMARK(BM_ModMatrixSums);

// The same with the routes built once per sample and shared by eight voices (the engine's
// pattern); rt is per voice.
void BM_ModMatrixRoutes(benchmark::State& state) {
    using namespace tarnel::modulation;
    const ModSlots slots = busy_slots();
    ModSourceValues values{};
    alignas(64) ModSums sums;
    for (auto _ : state) {
        for (int n = 0; n < k_samples / 8; ++n) {
            const ModRoutes routes = mod_routes(slots);
            for (int v = 0; v < 8; ++v) {
                values[2] = static_cast<float>((n + v) & 255) * (1.0f / 256.0f);
                mod_matrix_sums(values, routes, sums);
                benchmark::DoNotOptimize(sums.data());
            }
        }
    }
    set_rt(state);
}
BENCHMARK(BM_ModMatrixRoutes);

}  // namespace
