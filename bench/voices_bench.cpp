// Real-time factor (audio seconds per CPU second) of eight sounding voices: the voice manager's
// fade step and every voice's tick, at 48 and 96 kHz, for the plain, ring and noise line modes.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/bench_support.h"
#include "tarnel/src/voice/voice_manager.h"
#include "tarnel/src/voice/voice_tick.h"

namespace {

using namespace tarnel::voice;

constexpr int k_block = 512;

// The default shaped envelope: stage 0 (a, 99), 1 (b, c), 2 (10, c), 3 (d, 0), sustain 2, end 3.
EnvelopeSnapshot shaped(float a, float b, float c, float d) {
    EnvelopeSnapshot e;
    for (auto& s : e.stages) s = {50.0f, 0.0f};
    e.stages[0] = {a, 99.0f};
    e.stages[1] = {b, c};
    e.stages[2] = {10.0f, c};
    e.stages[3] = {d, 0.0f};
    e.sustain_step = 2;
    e.end_step = 3;
    return e;
}

void BM_EightVoices(benchmark::State& state) {
    const float sr = static_cast<float>(state.range(0));
    const auto modulation = static_cast<std::uint8_t>(state.range(1));

    VoiceContext ctx;
    ctx.sample_rate = sr;
    ctx.line_select = 2;
    ctx.line_modulation = modulation;
    ctx.detune_ratio = 1.0019f;
    ctx.vibrato_factor = 1.001f;
    for (LineVoiceSettings* line : {&ctx.line1, &ctx.line2}) {
        line->dcw_envelope = shaped(95, 65, 40, 70);
        line->dca_envelope = shaped(95, 70, 70, 70);
        line->dca_key_follow = 4.0f / 9.0f;
        line->dcw_key_follow = 6.0f / 9.0f;
        line->amp_velocity_amount = 0.5f;
    }
    ctx.line1.wave_a = 0;
    ctx.line1.wave_b = 3;
    ctx.line2.wave_a = 5;
    ctx.line2.wave_b = 5;

    std::atomic<std::uint64_t> held[2]{0, 0};
    const VoiceParamsLink link{held, nullptr, nullptr};
    VoiceManager vm;
    for (int k = 0; k < 8; ++k) vm.note_on(0.8f, static_cast<std::uint8_t>(48 + 5 * k), link);
    VoiceDestinationSums sums{};
    sums[2] = 0.1f;  // a little timbre modulation, as a typical patch has

    for (auto _ : state) {
        float acc = 0.0f;
        for (int i = 0; i < k_block; ++i) {
            vm.advance_voice_fades(sr, link);
            for (Voice& v : vm.voices()) {
                if (!v.active) continue;
                if (auto out = voice_tick(v, ctx, sums)) acc += out->left * v.fade_gain;
            }
        }
        benchmark::DoNotOptimize(acc);
    }
    tarnel_bench::report_real_time(state, sr, k_block);
}
BENCHMARK(BM_EightVoices)->ArgNames({"sr", "mod"})->Args({48000, 0})->Args({96000, 0})->Args({48000, 1})->Args({48000, 2});

}  // namespace
