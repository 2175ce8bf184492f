// The instrument as each plug-in format's host drives it: eight sustained voices of "init"
// through the CLAP process call and through the VST3 processor, blocks of 256 samples at 48
// and 96 kHz. Set against BM_EngineInit (the engine alone), the difference is what the front
// ends and the instance around the engine add. Reports the real-time factor (audio seconds
// per CPU second) and CPU time per sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "clap/events.h"
#include "clap/plugin.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "wrapper/clap/clap_plugin.h"
#include "wrapper/core/identity.h"
#include "wrapper/vst3/vst3_factory.h"

namespace {

constexpr std::uint32_t k_frames = 256;
constexpr int k_chord_size = 8;

// The keys of the chord every benchmark holds (as the engine benchmarks play it).
constexpr std::int16_t chord_key(int k) { return static_cast<std::int16_t>(48 + 3 * k); }

// Blocks of a second's audio: the attacks are over and the voices sustain.
int play_in_blocks(double sample_rate) { return static_cast<int>(sample_rate / k_frames); }

// True when the block holds a sample other than zero (the chord reached the instrument).
bool sounds(const std::vector<float>& block) {
    // An exact comparison is enough, since it separates a silent block from one with signal,
    // however quiet. An empty block counts as silent.
    for (float x : block)
        if (x != 0.0f) return true;
    return false;
}

// --- CLAP ------------------------------------------------------------------------------------

// A host that offers no extension.
struct BareClapHost {
    clap_host_t host{};
    BareClapHost() {
        host.clap_version = CLAP_VERSION;
        host.name = host.vendor = host.url = host.version = "";
        // Lambdas without captures convert to the plain C function pointers this struct needs.
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        // Requests from the plug-in are ignored, so nothing but the benchmark decides when it is
        // called.
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
    }
};

// The chord's note-on events in the first block, none after.
struct ClapChordEvents {
    std::vector<clap_event_note_t> notes;
    bool sent = false;
    clap_input_events_t in{};
    ClapChordEvents() {
        for (int k = 0; k < k_chord_size; ++k) {
            clap_event_note_t n{};
            // The second field is the event's time: 0 puts the whole chord on the first sample of
            // the block.
            n.header = {sizeof(n), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
            n.note_id = n.port_index = n.channel = -1;
            n.key = chord_key(k);
            n.velocity = 0.8;
            notes.push_back(n);
        }
        // The callbacks find their object through this pointer, so a ClapChordEvents must not be
        // copied or moved once built.
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) {
            const auto* self = static_cast<const ClapChordEvents*>(l->ctx);
            return self->sent ? 0u : static_cast<std::uint32_t>(self->notes.size());
        };
        in.get = [](const clap_input_events_t* l, std::uint32_t i) {
            // The header is the first member of the note event, so the reader can cast back to the
            // full event after checking its type. The pointer stays valid because notes is not
            // changed after construction.
            return &static_cast<const ClapChordEvents*>(l->ctx)->notes[i].header;
        };
    }
};

void BM_ClapProcessInit(benchmark::State& state) {
    const auto sr = static_cast<double>(state.range(0));
    // The plug-in is given this struct's address, so it must outlive the instance; destroy runs
    // before it leaves scope.
    BareClapHost host;
    const clap_plugin_factory_t* factory = wrapper::clap::plugin_factory();
    const clap_plugin_t* p = factory->create_plugin(factory, &host.host, wrapper::identity::k_clap_id);
    // The chain stops at the first failure and keeps the order CLAP asks for: init, activate, then
    // start_processing. Activation promises blocks of 1 to k_frames samples.
    if (!p || !p->init(p) || !p->activate(p, sr, 1, k_frames) || !p->start_processing(p)) {
        state.SkipWithError("the CLAP instance did not start");
        if (p) p->destroy(p);
        return;
    }
    std::vector<float> left(k_frames), right(k_frames);
    // These pointers stay valid only while the vectors keep their size.
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    ClapChordEvents events;
    clap_output_events_t no_output{};
    // Reports success and discards the event, so the plug-in never sees a full output queue.
    no_output.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    clap_process_t proc{};
    // -1 tells a CLAP plug-in that no steady time is available.
    proc.steady_time = -1;
    proc.frames_count = k_frames;
    proc.audio_outputs = &out;
    proc.audio_outputs_count = 1;
    proc.in_events = &events.in;
    proc.out_events = &no_output;
    // Only this block carries the note-ons. With sent left false, every later block would strike
    // the chord again and the benchmark would time attacks instead of held voices.
    p->process(p, &proc);
    events.sent = true;
    // 48000 / 256 is cut from 187.5 to 187 blocks; 96 kHz gives 375.
    for (int b = 0; b < play_in_blocks(sr); ++b) p->process(p, &proc);
    // Guards against timing a silent instrument. After the error the timed loop runs no
    // iterations, but the teardown below still happens.
    if (!sounds(left)) state.SkipWithError("the chord does not sound");
    for (auto _ : state) {
        p->process(p, &proc);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    tarnel_bench::report_real_time(state, sr, k_frames);
    // Teardown mirrors the start in reverse: stop processing, deactivate, destroy.
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}
BENCHMARK(BM_ClapProcessInit)->ArgName("sr")->Arg(48000)->Arg(96000);

// --- VST3 ------------------------------------------------------------------------------------

using namespace Steinberg;
using namespace Steinberg::Vst;

// The chord's note-on events in the first block, none after.
struct Vst3ChordEvents : IEventList {
    bool sent = false;
    // Clearing the out pointer before refusing follows the COM convention, so a caller that tests
    // only the pointer also sees the failure.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The list lives on the stack, so the counts are constant and release never deletes it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return sent ? 0 : k_chord_size; }
    tresult PLUGIN_API getEvent(int32 i, Event& e) override {
        if (sent || i < 0 || i >= k_chord_size) return kResultFalse;
        // Resetting the event also sets its sample offset to 0, so all eight notes (keys 48, 51
        // and so on up to 69) start together.
        e = Event{};
        e.type = Event::kNoteOnEvent;
        e.noteOn.pitch = chord_key(i);
        e.noteOn.velocity = 0.8f;
        e.noteOn.noteId = -1;
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

void BM_Vst3ProcessInit(benchmark::State& state) {
    const auto sr = static_cast<double>(state.range(0));
    IPluginFactory* factory = wrapper::vst3::create_factory();
    PClassInfo info{};
    void* obj = nullptr;
    // Class 0 supplies the id to instantiate, and the new object is requested directly by its
    // audio processor interface.
    if (factory->getClassInfo(0, &info) != kResultOk ||
        factory->createInstance(info.cid, IAudioProcessor_iid, &obj) != kResultOk) {
        state.SkipWithError("the VST3 processor was not made");
        factory->release();
        return;
    }
    auto* processor = static_cast<IAudioProcessor*>(obj);
    void* comp = nullptr;
    // A successful query adds a reference of its own, which is why component is released
    // separately at the end. If the query fails, comp stays null and the next check catches it.
    processor->queryInterface(IComponent_iid, &comp);
    auto* component = static_cast<IComponent*>(comp);
    ProcessSetup setup{kRealtime, kSample32, static_cast<int32>(k_frames), sr};
    // The order matters: VST3 expects the setup while the component is inactive, then activation,
    // then processing.
    if (!component || processor->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk ||
        processor->setProcessing(true) != kResultOk) {
        // Falls through to the shared releases below instead of returning, since the processor
        // already exists here.
        state.SkipWithError("the VST3 processor did not start");
    } else {
        std::vector<float> left(k_frames), right(k_frames);
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        Vst3ChordEvents events;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = static_cast<int32>(k_frames);
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputEvents = &events;
        // As in the CLAP run, the first block delivers the chord and sent then empties the list.
        processor->process(data);
        events.sent = true;
        for (int b = 0; b < play_in_blocks(sr); ++b) processor->process(data);
        if (!sounds(left)) state.SkipWithError("the chord does not sound");
        for (auto _ : state) {
            processor->process(data);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
        tarnel_bench::report_real_time(state, sr, k_frames);
        processor->setProcessing(false);
        component->setActive(false);
    }
    // One release for each reference held: the component, the processor and the factory, the
    // factory last.
    if (component) component->release();
    processor->release();
    factory->release();
}
BENCHMARK(BM_Vst3ProcessInit)->ArgName("sr")->Arg(48000)->Arg(96000);

}  // namespace
