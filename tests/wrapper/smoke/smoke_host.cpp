// A tiny host for a quick check of a built module outside the test framework: it loads the
// CLAP file and the VST3 binary, creates an instance of each, renders a note and round-trips
// the state. Built for Windows too, where it runs under wine against the cross-built module
// and, with --editor, also opens each format's editor in a window of its own a few times and
// checks from the window's pixels that it drew.
// Usage: smoke_host <tarnel.clap> <vst3 binary> [--allow-silence] [--editor]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "tests/support/clap_memory_streams.h"
#ifdef _WIN32
#include "editor_check.h"
#endif

namespace {

// Counted by check and read once in main, where it decides the exit code.
int failures = 0;
// Drops the loudness test alone; samples that are not finite still fail.
bool allow_silence = false;
bool test_editor = false;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    // Flushed line by line, so that if the module crashes the process, the results up to that
    // point are already out.
    std::fflush(stdout);
    if (!ok) ++failures;
}

void* load(const char* path) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(path));
#else
    // RTLD_NOW makes unresolved symbols fail the load here instead of in the middle of a render.
    // RTLD_LOCAL keeps this module's symbols from being used to resolve those of the next one.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* symbol(void* lib, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
    return dlsym(lib, name);
#endif
}

// Peak of the rendered audio, or -1 when a sample is not finite.
float peak(const std::vector<float>& l, const std::vector<float>& r) {
    float p = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i) {
        // Tested explicitly because fmax returns the other argument when one is NaN, so a NaN
        // would otherwise vanish from the peak. The right channel must be at least as long as the
        // left.
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return -1.0f;
        p = std::fmax(p, std::fmax(std::fabs(l[i]), std::fabs(r[i])));
    }
    return p;
}

void check_sound(float p, const char* format) {
    char what[96];
    std::snprintf(what, sizeof(what), "%s renders finite audio (peak %g)", format, static_cast<double>(p));
    // Only the -1 that peak returns for a bad sample fails here; pure silence, 0, passes and is
    // left to the next test.
    check(p >= 0.0f, what);
    if (!allow_silence) {
        std::snprintf(what, sizeof(what), "%s renders a note audibly", format);
        // The limit of 1e-4 lies about 80 dB below full scale, low enough for a quiet preset and
        // still above numeric residue.
        check(p > 1e-4f, what);
    }
}

// --- CLAP ---------------------------------------------------------------------------------

struct ClapEvents {
    // One note reused for all blocks, with has_note deciding whether the plug-in sees it. The
    // list's ctx points back at this object, so it must stay where it is while the plug-in
    // processes.
    clap_event_note_t note{};
    clap_input_events_t in{};
    bool has_note = false;
};

void run_clap(const char* path) {
    void* lib = load(path);
    check(lib != nullptr, "CLAP module loads");
    if (!lib) return;
    const auto* entry = static_cast<const clap_plugin_entry_t*>(symbol(lib, "clap_entry"));
    check(entry != nullptr, "clap_entry found");
    if (!entry || !entry->init(path)) return;
    // The factory may be asked for only after the entry's init has succeeded.
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    check(factory && factory->get_plugin_count(factory) == 1, "CLAP factory lists one plug-in");
    if (!factory) return;

    // The plug-in keeps using this struct through its pointer, so it has to outlive the instance.
    // No host extensions are offered, and requests for a restart, processing or a callback are
    // accepted without effect.
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    host.name = "smoke";
    host.vendor = "tests";
    host.url = "";
    host.version = "1";
    host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t*) {};

    // The instance is created by its fixed id instead of the one in the factory's descriptor, so a
    // changed id makes this check fail.
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, "quillaber-qv");
    check(plugin && plugin->init(plugin), "CLAP instance created");
    if (!plugin) return;
    // Blocks of 1 to 512 frames are announced; the loop below uses the maximum. Processing can
    // start only once activation has succeeded, which the && ensures.
    check(plugin->activate(plugin, 48000.0, 1, 512) && plugin->start_processing(plugin), "CLAP instance activates");

    ClapEvents events;
    events.in.ctx = &events;
    events.in.size = [](const clap_input_events_t* l) -> uint32_t {
        return static_cast<const ClapEvents*>(l->ctx)->has_note ? 1 : 0;
    };
    events.in.get = [](const clap_input_events_t* l, uint32_t) -> const clap_event_header_t* {
        // The index is ignored because the list holds one event at most.
        return &static_cast<const ClapEvents*>(l->ctx)->note.header;
    };
    clap_output_events_t out{};
    // Claims success and discards the event, so the plug-in never sees a full output queue.
    out.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    std::vector<float> l(512), r(512), all_l, all_r;
    // These point into the vectors' storage, so l and r must not be resized while blocks are
    // rendered.
    float* channels[2] = {l.data(), r.data()};
    clap_audio_buffer_t buffer{};
    buffer.data32 = channels;
    buffer.channel_count = 2;
    // 40 blocks of 512 frames are 20480 frames, about 0.43 s at 48 kHz. No note-off is sent, so
    // the note is held throughout.
    for (int block = 0; block < 40; ++block) {
        events.has_note = block == 0;
        // The time of 0 puts the note on the first frame of the block. Port and channel stay 0
        // from the struct's initialisation.
        events.note.header = {sizeof(clap_event_note_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        // -1 means that the host gives the note no id of its own.
        events.note.note_id = -1;
        events.note.key = 60;
        events.note.velocity = 0.9;
        clap_process_t p{};
        // -1 tells the plug-in that no steady sample clock is available.
        p.steady_time = -1;
        p.frames_count = 512;
        p.audio_outputs = &buffer;
        p.audio_outputs_count = 1;
        p.in_events = &events.in;
        p.out_events = &out;
        plugin->process(plugin, &p);
        // Copied out at once, because the next block overwrites l and r.
        all_l.insert(all_l.end(), l.begin(), l.end());
        all_r.insert(all_r.end(), r.begin(), r.end());
    }
    check_sound(peak(all_l, all_r), "CLAP");

    const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    tarnel_test::ClapMemoryStreams saved, again;
    const bool saved_ok = state && state->save(plugin, &saved.out);
    const bool loaded_ok = saved_ok && state->load(plugin, &saved.in);
    // The state goes back into the instance that saved it and is saved again; the bytes must be
    // identical. A refused save or load stops the chain and fails the check.
    check(loaded_ok && state->save(plugin, &again.out) && again.bytes == saved.bytes, "CLAP state round-trips");
#ifdef _WIN32
    // Runs while the instance is still active, but no blocks are processed during the editor
    // rounds.
    if (test_editor) smoke::check_clap_editor(plugin, check);
#endif
    // Undoes the start-up in reverse order, and the entry's deinit comes last, once no instance is
    // left.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
}

// --- VST3 ---------------------------------------------------------------------------------

using namespace Steinberg;
using namespace Steinberg::Vst;

// A growing memory buffer for the plug-in's state. Writes append to the end and leave pos alone,
// while reads start at pos and advance it.
struct Stream : IBStream {
    std::string data;
    int64 pos = 0;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // Stream objects live on the stack of run_vst3, so the count is a constant and release never
    // deletes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* b, int32 n, int32* got) override {
        // Cuts the request to what is left: with 10 bytes stored and pos at 8, a read of 4 gives
        // 2. At the end it gives 0 and still returns kResultOk, so the reader has to look at the
        // count.
        const int32 k = static_cast<int32>(std::min<int64>(n, static_cast<int64>(data.size()) - pos));
        std::memcpy(b, data.data() + pos, static_cast<std::size_t>(k));
        pos += k;
        if (got) *got = k;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* b, int32 n, int32* written) override {
        data.append(static_cast<const char*>(b), static_cast<std::size_t>(n));
        if (written) *written = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 p, int32 mode, int64* result) override {
        // An offset from the end is normally negative: with 10 bytes stored, -4 leads to position
        // 6.
        pos = mode == kIBSeekSet ? p : mode == kIBSeekCur ? pos + p : static_cast<int64>(data.size()) + p;
        if (result) *result = pos;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* p) override {
        *p = pos;
        return kResultOk;
    }
};

// The VST3 counterpart of ClapEvents: one note-on that is visible only while has_note is set.
struct NoteList : IEventList {
    bool has_note = false;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return has_note ? 1 : 0; }
    tresult PLUGIN_API getEvent(int32, Event& e) override {
        // Starting from a zeroed event puts the note at sample offset 0 on bus 0 and channel 0.
        e = Event{};
        e.type = Event::kNoteOnEvent;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 0.9f;
        e.noteOn.noteId = -1;
        return kResultOk;
    }
    // The list serves as input only, so nothing can be added to it.
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

void run_vst3(const char* path) {
    void* lib = load(path);
    check(lib != nullptr, "VST3 module loads");
    if (!lib) return;
#ifdef _WIN32
    // The module's own initialisation has to run before its factory is requested.
    auto init = reinterpret_cast<bool (*)()>(symbol(lib, "InitDll"));
    check(init && init(), "InitDll");
#else
    auto init = reinterpret_cast<bool (*)(void*)>(symbol(lib, "ModuleEntry"));
    check(init && init(nullptr), "ModuleEntry");
#endif
    // The exported function uses the SDK's calling convention, so the cast must name PLUGIN_API.
    auto get_factory = reinterpret_cast<IPluginFactory*(PLUGIN_API*)()>(symbol(lib, "GetPluginFactory"));
    IPluginFactory* factory = get_factory ? get_factory() : nullptr;
    check(factory && factory->countClasses() == 1, "VST3 factory lists one class");
    if (!factory) return;
    PClassInfo info{};
    factory->getClassInfo(0, &info);
    void* obj = nullptr;
    // Takes the id from the class information just read, so this half of the test depends on no
    // fixed id. The returned reference is owned here.
    factory->createInstance(info.cid, IComponent_iid, &obj);
    auto* component = static_cast<IComponent*>(obj);
    check(component != nullptr, "VST3 instance created");
    if (!component) return;
    component->initialize(nullptr);
    void* proc_obj = nullptr;
    component->queryInterface(IAudioProcessor_iid, &proc_obj);
    auto* processor = static_cast<IAudioProcessor*>(proc_obj);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    // The order matters: the setup is accepted only while the component is inactive, and
    // processing starts after activation. The && chain stops at the first step that is refused.
    check(processor && processor->setupProcessing(setup) == kResultOk && component->setActive(true) == kResultOk &&
              processor->setProcessing(true) == kResultOk,
          "VST3 instance activates");
    if (!processor) return;
    std::vector<float> l(512), r(512), all_l, all_r;
    float* channels[2] = {l.data(), r.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    NoteList notes;
    for (int block = 0; block < 40; ++block) {
        notes.has_note = block == 0;
        // Everything not set below stays null or 0, so the plug-in is run without inputs,
        // parameter changes or a process context.
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = 512;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputEvents = &notes;
        processor->process(data);
        all_l.insert(all_l.end(), l.begin(), l.end());
        all_r.insert(all_r.end(), r.begin(), r.end());
    }
    check_sound(peak(all_l, all_r), "VST3");
    Stream saved, again;
    const bool saved_ok = component->getState(&saved) == kResultOk;
    // Rewinds to the start, so that setState reads the state from its first byte wherever the save
    // left the position.
    saved.pos = 0;
    const bool loaded_ok = saved_ok && component->setState(&saved) == kResultOk;
    check(loaded_ok && component->getState(&again) == kResultOk && again.data == saved.data, "VST3 state round-trips");
#ifdef _WIN32
    if (test_editor) smoke::check_vst3_editor(component, check);
#endif
    // Stops processing, then deactivates, then drops the references. terminate has to come before
    // the component's last release, and the module's exit function runs after all its objects are
    // gone.
    processor->setProcessing(false);
    component->setActive(false);
    processor->release();
    component->terminate();
    component->release();
    factory->release();
#ifdef _WIN32
    auto exit_dll = reinterpret_cast<bool (*)()>(symbol(lib, "ExitDll"));
    // The exit function is optional here: a module that does not export it is simply left loaded.
    if (exit_dll) exit_dll();
#else
    auto exit_module = reinterpret_cast<bool (*)()>(symbol(lib, "ModuleExit"));
    if (exit_module) exit_module();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <tarnel.clap> <vst3 binary> [--allow-silence] [--editor]\n", argv[0]);
        // 2 marks a wrong command line, apart from the 1 that failed checks return.
        return 2;
    }
    // Flags may follow the two paths in any order, and unknown ones are ignored.
    for (int i = 3; i < argc; ++i) {
        allow_silence = allow_silence || std::strcmp(argv[i], "--allow-silence") == 0;
        test_editor = test_editor || std::strcmp(argv[i], "--editor") == 0;
    }
    run_clap(argv[1]);
    // Runs whatever the CLAP half found, so one call reports on both formats.
    run_vst3(argv[2]);
    std::printf("%s\n", failures == 0 ? "smoke test passed" : "smoke test FAILED");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
