// The per-sample parameter work of the synth tree: every smoothed synth parameter (rates and
// levels of the six 8-step envelopes, ADSR, LFO, matrix amounts, vibrato, glide, gain, velocity)
// stepped once per sample, with a few retargeted each block as automation would. Reports the
// real-time factor (audio seconds per CPU second) of that work alone at 48 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "tarnel/src/params/synth_params.h"

namespace {

using namespace karvel::params;

constexpr int k_block = 512;
constexpr float k_rate = 48000.0f;

void BM_SynthParamSmoothing(benchmark::State& state) {
    auto params = tarnel::params::SynthParams::create();
    std::vector<const ParamSmoother<float>*> floats;
    std::vector<const ParamSmoother<std::int32_t>*> ints;
    std::vector<ParamRef> refs;
    const ParamList list = params->list_params();
    for (std::size_t i = 0; i < 205 && i < list.size(); ++i) {
        const ParamRef& p = list[i].param;
        if (auto f = p.as_float(); f && f->smoothed().kind().mode != SmoothingKind::Mode::none) {
            floats.push_back(&f->smoothed());
            refs.push_back(p);
        }
        if (auto n = p.as_int(); n && n->smoothed().kind().mode != SmoothingKind::Mode::none) {
            ints.push_back(&n->smoothed());
            refs.push_back(p);
        }
    }
    for (const ParamRef& p : refs) p.smoother_reset();
    float sink = 0.0f;
    std::size_t turn = 0;
    for (auto _ : state) {
        // Four parameters move per block, as a busy automation lane would.
        for (int k = 0; k < 4; ++k) {
            const ParamRef& p = refs[turn++ % refs.size()];
            p.set_normalized(p.normalized_value() > 0.5f ? 0.2f : 0.8f);
            p.smoother_set_target(k_rate);
        }
        for (int i = 0; i < k_block; ++i) {
            for (auto* s : floats) sink += s->next();
            for (auto* s : ints) sink += static_cast<float>(s->next());
        }
        benchmark::DoNotOptimize(sink);
    }
    tarnel_bench::report_real_time(state, k_rate, k_block);
    state.counters["smoothers"] = static_cast<double>(floats.size() + ints.size());
}
BENCHMARK(BM_SynthParamSmoothing);

}  // namespace
