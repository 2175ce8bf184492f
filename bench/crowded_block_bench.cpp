// A million parameter changes in 8192 samples through the CLAP process call: 122 changes on
// each sample, spread over 20 parameters, a note held throughout. Played as one block whose
// list is in time order (as CLAP asks), as one block whose list is shuffled (a sloppy host),
// and as 32 blocks of 256 samples each holding its own changes (in order or shuffled). The
// one-block cases hold more events than the instance keeps at once, so they show what
// splitting the block into passes costs over the small blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "clap/events.h"
#include "clap/plugin.h"
#include "karvel/src/util/numeric.h"
#include "tarnel/src/params/synth_params.h"
#include "wrapper/clap/clap_plugin.h"
#include "wrapper/core/identity.h"

namespace {

constexpr std::uint32_t k_crowded_frames = 8192;
constexpr std::uint32_t k_crowded_events = 1'000'000;
constexpr std::uint32_t k_crowded_params = 20;

// Holds a list of CLAP events and serves them as a host's input list.
struct CrowdedClapList {
    std::vector<clap_event_param_value_t> params;
    clap_event_note_t note{};
    std::vector<const clap_event_header_t*> order;
    std::size_t first = 0, last = 0;  // the block's window of `order`
    clap_input_events_t in{};

    CrowdedClapList() {
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) {
            const auto* self = static_cast<const CrowdedClapList*>(l->ctx);
            return static_cast<std::uint32_t>(self->last - self->first);
        };
        in.get = [](const clap_input_events_t* l, std::uint32_t i) {
            const auto* self = static_cast<const CrowdedClapList*>(l->ctx);
            return self->order[self->first + i];
        };
    }
};

// The parameters changed: continuous ones that shape the sound without ending it.
std::vector<clap_id> crowded_param_ids() {
    std::vector<clap_id> out;
    for (const auto& e : tarnel::params::SynthParams::create()->list_params()) {
        const bool shaping = e.id.starts_with("lfo") || e.id.starts_with("vib_") || e.id.starts_with("mod_");
        if (shaping && e.param.kind() == karvel::params::ParamKind::float_kind) {
            out.push_back(karvel::num::param_id_hash(e.id));
        }
        if (out.size() == k_crowded_params) break;
    }
    return out;
}

// Arg 0: the block is the whole 8192 samples; otherwise blocks of that many samples.
// Arg 1: 1 shuffles each block's list.
void BM_ClapCrowdedBlock(benchmark::State& state) {
    const auto block = static_cast<std::uint32_t>(state.range(0) == 0 ? k_crowded_frames : state.range(0));
    const bool shuffled = state.range(1) != 0;
    const clap_host_t host = [] {
        clap_host_t h{};
        h.clap_version = CLAP_VERSION;
        h.name = h.vendor = h.url = h.version = "";
        h.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        h.request_restart = h.request_process = h.request_callback = [](const clap_host_t*) {};
        return h;
    }();
    const clap_plugin_factory_t* factory = wrapper::clap::plugin_factory();
    const clap_plugin_t* p = factory->create_plugin(factory, &host, wrapper::identity::k_clap_id);
    if (!p || !p->init(p) || !p->activate(p, 48000.0, 1, k_crowded_frames) || !p->start_processing(p)) {
        state.SkipWithError("the CLAP instance did not start");
        if (p) p->destroy(p);
        return;
    }
    const std::vector<clap_id> ids = crowded_param_ids();
    CrowdedClapList list;
    list.params.resize(k_crowded_events);
    for (std::uint32_t i = 0; i < k_crowded_events; ++i) {
        const auto frame = static_cast<std::uint32_t>(std::uint64_t{i} * k_crowded_frames / k_crowded_events);
        clap_event_param_value_t& v = list.params[i];
        v.header = {sizeof(v), frame % block, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        v.param_id = ids[i % ids.size()];
        v.note_id = v.port_index = v.channel = v.key = -1;
        v.value = 0.25 + 0.5 * static_cast<double>((i * 7) % 17) / 16.0;
    }
    list.note.header = {sizeof(list.note), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    list.note.note_id = list.note.port_index = list.note.channel = -1;
    list.note.key = 60;
    list.note.velocity = 0.8;
    // Each block's events as one window of `order`, the note first. A shuffled block's events
    // are shuffled where they lie, so the list is still read front to back in memory.
    std::vector<std::size_t> starts{0};
    list.order.push_back(&list.note.header);
    std::mt19937 shuffle_rng(7);
    const auto frame_of = [](std::uint32_t i) {
        return static_cast<std::uint32_t>(std::uint64_t{i} * k_crowded_frames / k_crowded_events);
    };
    for (std::uint32_t from = 0, i = 0; from < k_crowded_frames; from += block) {
        if (from > 0) starts.push_back(list.order.size());
        const std::uint32_t begin = i;
        while (i < k_crowded_events && frame_of(i) < from + block) ++i;
        if (shuffled) std::shuffle(list.params.begin() + begin, list.params.begin() + i, shuffle_rng);
        for (std::uint32_t k = begin; k < i; ++k) list.order.push_back(&list.params[k].header);
    }
    starts.push_back(list.order.size());

    std::vector<float> left(block), right(block);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    clap_output_events_t no_output{};
    no_output.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    clap_process_t proc{};
    proc.steady_time = -1;
    proc.frames_count = block;
    proc.audio_outputs = &out;
    proc.audio_outputs_count = 1;
    proc.in_events = &list.in;
    proc.out_events = &no_output;
    for (auto _ : state) {
        for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
            list.first = starts[b];
            list.last = starts[b + 1];
            p->process(p, &proc);
        }
        benchmark::DoNotOptimize(left.data());
    }
    tarnel_bench::report_real_time(state, 48000.0, k_crowded_frames);
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * k_crowded_events, benchmark::Counter::kIsRate);
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}
BENCHMARK(BM_ClapCrowdedBlock)
    ->ArgNames({"block", "shuffled"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
