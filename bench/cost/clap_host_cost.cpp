// A fixed amount of plug-in work through the CLAP interface, as a host drives it, for counting
// instructions under callgrind (see callgrind_clap_blocks.sh): the built module is loaded
// through clap_entry, the patch set with parameter events, the plug-in activated at the given
// rate and block size, eight notes held, one second played in, and then render_measured()
// renders `seconds` of audio in process calls of `block` samples. Only that function is
// counted, so instructions / (seconds x rate) is the cost of one sample with everything a
// host's block brings (the wrapper's event pass, block start and end, the engine's work).
//
// The patches are engine_patches.h's (init8, lfo_pitch, heavy_routes, presetN, ...), made on
// a scratch engine and handed over as one value event per parameter, as a host restoring a
// project does.
//
// Usage: tarnel_clap_host_cost <module> <patch> <block> [seconds] [rate]
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/engine_patches.h"
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/params.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"
#include "karvel/src/util/numeric.h"

namespace {

// Events as one list of fixed-size records (the largest event this host sends).
struct EventList {
    union Record {
        clap_event_header_t header;
        clap_event_param_value_t param;
        clap_event_note_t note;
    };
    std::vector<Record> records;
    clap_input_events_t in{};

    EventList() {
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->records.size());
        };
        in.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            const auto* self = static_cast<const EventList*>(l->ctx);
            return i < self->records.size() ? &self->records[i].header : nullptr;
        };
    }
    void param(clap_id id, double value) {
        Record r{};
        r.param.header = {sizeof(r.param), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        r.param.param_id = id;
        r.param.note_id = -1;
        r.param.port_index = r.param.channel = r.param.key = -1;
        r.param.value = value;
        records.push_back(r);
    }
    void note_on(int16_t key, double velocity, uint32_t time) {
        Record r{};
        r.note.header = {sizeof(r.note), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        r.note.note_id = -1;
        r.note.key = key;
        r.note.velocity = velocity;
        records.push_back(r);
    }
};

struct Host {
    clap_host_t host{};
    clap_host_params_t params{};
    Host() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "cost";
        host.vendor = "bench";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<Host*>(h->host_data);
            return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self->params : nullptr;
        };
        host.request_restart = [](const clap_host_t*) {};
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t*) {};
        params.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t*) {};
    }
};

struct Player {
    const clap_plugin_t* plugin = nullptr;
    std::vector<float> left, right;
    clap_input_events_t no_events{};
    clap_output_events_t out{};
    float sink = 0.0f;

    Player(const clap_plugin_t* p, uint32_t block) : plugin(p), left(block), right(block) {
        no_events.size = [](const clap_input_events_t*) { return uint32_t{0}; };
        no_events.get = [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
        out.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    }
    void run(const clap_input_events_t* events) {
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = static_cast<uint32_t>(left.size());
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = events ? events : &no_events;
        p.out_events = &out;
        plugin->process(plugin, &p);
        sink += left[0] + right[left.size() - 1];
    }
};

// Counted by callgrind (--toggle-collect); kept out of line so that it stays one function.
__attribute__((noinline)) void render_measured(Player& player, long blocks) {
    for (long i = 0; i < blocks; ++i) player.run(nullptr);
}

// The patch as value events: every parameter of a scratch engine set up with the patch, in
// the plug-in's own value range (a stepped value is its whole step).
bool patch_events(const std::string& patch, const clap_plugin_t* plugin, EventList& events) {
    tarnel::engine::Engine scratch;
    if (!tarnel_bench::load_patch(scratch, patch)) return false;
    std::unordered_map<clap_id, float> normalized;
    for (const auto& entry : scratch.params()->list_params())
        normalized[karvel::num::param_id_hash(entry.id)] = entry.param.unmodulated_normalized_value();
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    if (!params) return false;
    for (uint32_t i = 0; i < params->count(plugin); ++i) {
        clap_param_info_t info{};
        if (!params->get_info(plugin, i, &info)) return false;
        const auto it = normalized.find(info.id);
        if (it == normalized.end()) continue;
        double value = static_cast<double>(it->second) * info.max_value;
        if (info.flags & CLAP_PARAM_IS_STEPPED) value = std::round(value);
        events.param(info.id, value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <module> <patch> <block> [seconds] [rate]\n", argv[0]);
        return 2;
    }
    const std::string module = argv[1];
    const std::string patch = argv[2];
    const long block = std::atol(argv[3]);
    const double seconds = argc > 4 ? std::atof(argv[4]) : 2.0;
    const double rate = argc > 5 ? std::atof(argv[5]) : 48000.0;
    if (block < 1 || block > 8192 || !(seconds >= 0.0) || !(rate > 0.0)) {
        std::fprintf(stderr, "bad block, seconds or rate\n");
        return 2;
    }

    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
    if (!entry || !entry->init(module.c_str())) {
        std::fprintf(stderr, "no usable clap_entry in %s\n", module.c_str());
        return 1;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* descriptor = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    Host host;
    const clap_plugin_t* plugin = descriptor ? factory->create_plugin(factory, &host.host, descriptor->id) : nullptr;
    if (!plugin || !plugin->init(plugin)) {
        std::fprintf(stderr, "the plug-in was not created\n");
        return 1;
    }

    // The patch before activation, as a host restoring a project sets it.
    EventList setup;
    if (!patch_events(patch, plugin, setup)) {
        std::fprintf(stderr, "unknown patch %s\n", patch.c_str());
        return 2;
    }
    clap_output_events_t no_output{};
    no_output.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    params->flush(plugin, &setup.in, &no_output);

    if (!plugin->activate(plugin, rate, 1, static_cast<uint32_t>(block)) || !plugin->start_processing(plugin)) {
        std::fprintf(stderr, "activation failed\n");
        return 1;
    }
    Player player(plugin, static_cast<uint32_t>(block));
    // The patch's chord (its notes apart for a "_staggered" patch), as the engine cost tool plays it.
    EventList chord;
    const int chord_blocks = tarnel_bench::play_chord(
        patch, static_cast<uint32_t>(block), [&](const std::vector<tarnel::notes::NoteEvent>& notes) {
            chord.records.clear();
            for (const auto& n : notes)
                chord.note_on(static_cast<int16_t>(n.key), static_cast<double>(n.value), n.sample_offset);
            player.run(&chord.in);
        });
    // Played in: the attacks over, the voices sustaining.
    for (long i = chord_blocks; i < static_cast<long>(rate) / block; ++i) player.run(nullptr);

    const long blocks = std::lround(seconds * rate / static_cast<double>(block));
    render_measured(player, blocks);
    std::printf("%s %ld-sample blocks: %ld blocks, %ld samples (%g)\n", patch.c_str(), block, blocks, blocks * block,
                static_cast<double>(player.sink));

    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    return 0;
}
