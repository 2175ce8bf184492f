// A stub CLAP host driving the built module through clap_entry, as a host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"
#include "crowded_block.h"
#include "distortion_switch.h"
#include "karvel/src/util/numeric.h"
#include "module_library.h"
#include "tarnel/src/params/synth_params.h"
#include "wrapper/clap/clap_extensions.h"
#include "wrapper/core/json_writer.h"

namespace wrapper::testing {
namespace {

// Loads the built module, takes the plug-in factory from its entry point and plays the host's part
// against the plug-in it creates. An Instance pairs one plug-in with one StubHost, whose callbacks
// count what the plug-in asks for. Events go in through EventList, saved state passes through
// Buffer, and audio comes back in the Instance's two channel vectors. The calls follow a fixed
// order: create, init, activate, start processing, process, then stop and deactivate before
// another activate; parameter flushes and state loads may also come while inactive. Module and
// factory are shared by the tests, while parameters and counters belong to each Instance.
const clap_plugin_entry_t* entry() {
    // The initialiser of a function-local static runs once per process, so init is called a single
    // time however many tests follow. A missing symbol leaves a null pointer, and that result is
    // kept as well.
    static const clap_plugin_entry_t* e = [] {
        auto* sym = static_cast<const clap_plugin_entry_t*>(module_symbol("clap_entry", clap_module_path()));
        if (sym) {
            EXPECT_TRUE(sym->init(clap_module_path().c_str()));
        }
        return sym;
    }();
    return e;
}

// Passes a missing entry on as null instead of dereferencing it; Instance then leaves its plugin
// pointer null, and tests check that pointer before they go on.
const clap_plugin_factory_t* factory() {
    const auto* e = entry();
    return e ? static_cast<const clap_plugin_factory_t*>(e->get_factory(CLAP_PLUGIN_FACTORY_ID)) : nullptr;
}

// --- the stub host -------------------------------------------------------------------------

struct StubHost {
    clap_host_t host{};
    clap_host_latency_t latency{};
    clap_host_params_t params{};
    // The callbacks only count. Nothing is restarted or called back from inside a request, so a
    // test decides when the host reacts and can look at the state in between.
    int callbacks_requested = 0;
    int restarts_requested = 0;
    int latency_changed = 0;
    // A checking host: the latency may change only on the main thread while the host is
    // activating the plug-in, that is from within activate.
    std::thread::id main_thread = std::this_thread::get_id();
    // True only while Instance::activate is inside the plug-in's activate call; latency.changed
    // reads it to judge whether a report came at a permitted moment.
    bool activating = false;
    int latency_rule_broken = 0;

    StubHost() {
        host.clap_version = CLAP_VERSION;
        // The callbacks are captureless lambdas, as C function pointers require, so host_data is
        // their one way back to the counters. It holds this object's address, so a StubHost has to
        // stay where it was constructed.
        host.host_data = this;
        host.name = "stub";
        host.vendor = "tests";
        host.url = "";
        host.version = "1";
        // Offers latency and params and answers null for any other id. The returned pointers lead
        // into this object, so they stay valid as long as the host does.
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<StubHost*>(h->host_data);
            if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self->latency;
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
            return nullptr;
        };
        host.request_restart = [](const clap_host_t* h) { ++static_cast<StubHost*>(h->host_data)->restarts_requested; };
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t* h) { ++static_cast<StubHost*>(h->host_data)->callbacks_requested; };
        latency.changed = [](const clap_host_t* h) {
            auto* self = static_cast<StubHost*>(h->host_data);
            ++self->latency_changed;
            // Both conditions must hold: a call during activate but from another thread counts as
            // a breach, and so does a main-thread call outside activate. Counting it here lets a
            // test check the rule once at its end for the whole run.
            if (!self->activating || std::this_thread::get_id() != self->main_thread) ++self->latency_rule_broken;
        };
        // These do nothing, but the pointers must be set: a plug-in that is handed the params
        // extension may call them.
        params.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t*) {};
    }
};

// An input event list that owns its events as raw bytes. Event structs differ in size, so each one
// gets its own byte vector, and the C callbacks find the list again through ctx. Events are handed
// out in the order they were added; nothing sorts them by time.
struct EventList {
    std::vector<std::vector<unsigned char>> storage;
    clap_input_events_t in{};

    EventList() {
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->storage.size());
        };
        in.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            const auto* self = static_cast<const EventList*>(l->ctx);
            // The cast relies on the event header being the first member of a CLAP event struct,
            // so the start of the bytes is also the start of the header. An index past the end
            // gives null.
            return i < self->storage.size() ? reinterpret_cast<const clap_event_header_t*>(self->storage[i].data())
                                            : nullptr;
        };
    }
    template <typename E>
    void add(const E& e) {
        // Copies the struct byte for byte, so E must be a trivially copyable CLAP event whose
        // header.size is already filled in. The caller's event can go out of scope afterwards.
        std::vector<unsigned char> bytes(sizeof(E));
        std::memcpy(bytes.data(), &e, sizeof(E));
        storage.push_back(std::move(bytes));
    }
    // The value is in the range that the plug-in's get_info reports, so a stepped parameter takes
    // a step number, not a fraction of 1.
    void param(uint32_t time, clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // In CLAP, -1 is the wildcard for note, port, channel and key, so the event sets the
        // parameter as a whole and not for a single voice.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        add(e);
    }
    void note_on(uint32_t time, int16_t key, double velocity) { note(CLAP_EVENT_NOTE_ON, time, key, velocity); }
    void note_off(uint32_t time, int16_t key) { note(CLAP_EVENT_NOTE_OFF, time, key, 0.0); }
    void note(uint16_t type, uint32_t time, int16_t key, double velocity) {
        clap_event_note_t e{};
        e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        // No note id is given, so a note-off has to find its note by port, channel and key. Port 0
        // is the one note input that the ports test expects.
        e.note_id = -1;
        e.port_index = 0;
        e.channel = 0;
        e.key = key;
        e.velocity = velocity;
        add(e);
    }
    // Sends a raw three-byte message, status byte first: 0xB0, 1, 64 is controller 1 at 64 on the
    // first channel, and 0x80, 60, 0 is a note-off for key 60.
    void midi(uint32_t time, uint8_t a, uint8_t b, uint8_t c) {
        clap_event_midi_t e{};
        e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        e.port_index = 0;
        e.data[0] = a;
        e.data[1] = b;
        e.data[2] = c;
        add(e);
    }
};

struct OutEvents {
    clap_output_events_t out{};
    OutEvents() {
        out.ctx = this;
        // Accepts each event and drops it, so the plug-in never meets a full output queue here.
        out.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    }
};

// A byte string that serves as both stream directions: writes append to data, and reads advance
// pos through it. Saving and loading use separate Buffers, so a load starts at byte 0.
struct Buffer {
    std::string data;
    std::size_t pos = 0;
    std::size_t chunk = 1000;  // partial transfers, as real streams do
    clap_ostream_t out{};
    clap_istream_t in{};
    Buffer() {
        out.ctx = this;
        out.write = [](const clap_ostream_t* s, const void* b, uint64_t n) -> int64_t {
            auto* self = static_cast<Buffer*>(s->ctx);
            // Takes at most one chunk and returns the count taken. A 2,500-byte write needs three
            // calls, of 1000, 1000 and 500 bytes, so a save that did not continue after a short
            // write would lose its end.
            const std::size_t k = std::min<std::size_t>(n, self->chunk);
            self->data.append(static_cast<const char*>(b), k);
            return static_cast<int64_t>(k);
        };
        in.ctx = this;
        in.read = [](const clap_istream_t* s, void* b, uint64_t n) -> int64_t {
            auto* self = static_cast<Buffer*>(s->ctx);
            // pos never passes the size, so the subtraction cannot wrap. Once the data is used up,
            // k is 0, which CLAP defines as the end of the stream; a negative result would mean an
            // error.
            const std::size_t k = std::min<std::size_t>({n, self->chunk, self->data.size() - self->pos});
            std::memcpy(b, self->data.data() + self->pos, k);
            self->pos += k;
            return static_cast<int64_t>(k);
        };
    }
};

struct Instance {
    StubHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    // Sized to match activate's default max_frames; activate resizes both when a test asks for
    // another maximum.
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);

    Instance() {
        const auto* f = factory();
        if (!f) return;
        plugin = f->create_plugin(f, &host.host, "quillaber-qv");
        EXPECT_NE(plugin, nullptr);
        if (!plugin) return;
        // CLAP allows get_extension only once init has been called, so the extension pointers are
        // fetched after this line.
        EXPECT_TRUE(plugin->init(plugin));
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
    }
    ~Instance() {
        // The destructor's body runs before the members are destroyed, so the host struct still
        // exists for calls the plug-in makes while it is being destroyed.
        if (plugin) plugin->destroy(plugin);
    }
    void activate(uint32_t max_frames = 1024) {
        // The channels are sized before activation because process passes their raw pointers on; a
        // block may hold up to max_frames samples.
        left.resize(max_frames);
        right.resize(max_frames);
        // The flag brackets exactly the activate call, so a latency report from start_processing
        // or from a later block is counted as a breach.
        host.activating = true;
        const bool activated = plugin->activate(plugin, 48000.0, 1, max_frames);
        host.activating = false;
        ASSERT_TRUE(activated);
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    void deactivate() {
        // Undoes activate in reverse order: CLAP requires processing to have stopped before
        // deactivate is called.
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
    }
    // The host's main-thread callback, when the plug-in asked for one since the last.
    void serve_callbacks() {
        // Compares counts, so several requests since the last visit lead to one on_main_thread
        // call, as a host may merge them. The count is stored before the call, so a request made
        // from within on_main_thread waits for the next visit.
        if (host.callbacks_requested == callbacks_served) return;
        callbacks_served = host.callbacks_requested;
        plugin->on_main_thread(plugin);
    }
    int callbacks_served = 0;
    // Runs one block and leaves its output at the start of left and right. The frame count must
    // not exceed the max_frames given to activate. With null_buffers the port still claims two
    // channels but has no data pointer.
    clap_process_status process(uint32_t frames, EventList* events = nullptr, bool null_buffers = false) {
        EventList empty;
        OutEvents out;
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = null_buffers ? nullptr : channels;
        output.channel_count = 2;
        clap_process_t p{};
        // In CLAP, -1 says that no steady time is available, and a null transport means a
        // free-running host without tempo or position.
        p.steady_time = -1;
        p.frames_count = frames;
        p.transport = nullptr;
        p.audio_inputs = nullptr;
        p.audio_outputs = &output;
        p.audio_inputs_count = 0;
        p.audio_outputs_count = 1;
        // CLAP expects an event list even for a block without events, so a null argument is
        // replaced by the empty list.
        p.in_events = events ? &events->in : &empty.in;
        p.out_events = &out.out;
        return plugin->process(plugin, &p);
    }
    std::string save() {
        Buffer b;
        EXPECT_TRUE(state->save(plugin, &b.out));
        return b.data;
    }
    // Returns the plug-in's own verdict without an expectation, because some tests count on a
    // refusal.
    bool load(const std::string& bytes) {
        Buffer b;
        b.data = bytes;
        return state->load(plugin, &b.in);
    }
};

// Builds the count that precedes a saved record: eight bytes, lowest first. For 300, which is
// 0x12C, the bytes are 2C 01 and then six zeros.
std::string le64(uint64_t n) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
    return s;
}

// --- tests ---------------------------------------------------------------------------------

TEST(ClapHost, EntryAndFactoryDescribeOnePlugin) {
    const auto* e = entry();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(e->clap_version));
    EXPECT_EQ(e->get_factory("no.such.factory"), nullptr);
    const auto* f = factory();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->get_plugin_count(f), 1u);
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "quillaber-qv");
    EXPECT_STREQ(d->name, "tarnel");
    EXPECT_STREQ(d->vendor, "harrowmere");
    EXPECT_STREQ(d->version, "0.1.0");
    EXPECT_STREQ(d->url, d->manual_url);
    EXPECT_GT(std::strlen(d->url), 0u);
    EXPECT_GT(std::strlen(d->description), 0u);
    std::vector<std::string> features;
    // The feature list has no count; it ends at a null pointer, so the loop depends on that
    // terminator.
    for (const char* const* p = d->features; *p; ++p) features.emplace_back(*p);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
    StubHost host;
    EXPECT_EQ(f->create_plugin(f, &host.host, "some.other"), nullptr);
}

TEST(ClapHost, ExtensionsAndPorts) {
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    const clap_plugin_t* p = inst.plugin;
    // The compat ids are asked for as well, since a host may know an extension under either id.
    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER,
                           CLAP_EXT_NOTE_PORTS, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_TRACK_INFO,
                           CLAP_EXT_TRACK_INFO_COMPAT, CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT}) {
        EXPECT_NE(p->get_extension(p, id), nullptr) << id;
    }
    EXPECT_EQ(p->get_extension(p, "clap.nothing"), nullptr);

    const auto* audio = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    // The instrument takes no audio in and gives one stereo port out. Indices past the end and the
    // direction without ports must both be refused by get.
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap_audio_port_info_t ai{};
    ASSERT_TRUE(audio->get(p, 0, false, &ai));
    EXPECT_EQ(ai.channel_count, 2u);
    EXPECT_STREQ(ai.port_type, CLAP_PORT_STEREO);
    EXPECT_TRUE(ai.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_FALSE(audio->get(p, 1, false, &ai));
    EXPECT_FALSE(audio->get(p, 0, true, &ai));

    const auto* notes = static_cast<const clap_plugin_note_ports_t*>(p->get_extension(p, CLAP_EXT_NOTE_PORTS));
    EXPECT_EQ(notes->count(p, false), 0u);
    ASSERT_EQ(notes->count(p, true), 1u);
    clap_note_port_info_t ni{};
    ASSERT_TRUE(notes->get(p, 0, true, &ni));
    EXPECT_EQ(ni.id, 0u);
    EXPECT_STREQ(ni.name, "Note Input");
    EXPECT_EQ(ni.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(ni.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP));
    EXPECT_FALSE(notes->get(p, 1, true, &ni));
    EXPECT_FALSE(notes->get(p, 0, false, &ni));

    const auto* configs =
        static_cast<const clap_plugin_audio_ports_config_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS_CONFIG));
    ASSERT_EQ(configs->count(p), 1u);
    clap_audio_ports_config_t c{};
    ASSERT_TRUE(configs->get(p, 0, &c));
    EXPECT_EQ(c.id, 0u);
    EXPECT_STREQ(c.name, "Stereo");
    EXPECT_EQ(c.input_port_count, 0u);
    EXPECT_EQ(c.output_port_count, 1u);
    EXPECT_FALSE(c.has_main_input);
    ASSERT_NE(c.main_input_port_type, nullptr);  // no port: an empty type, never a null pointer
    EXPECT_STREQ(c.main_input_port_type, "");
    EXPECT_TRUE(c.has_main_output);
    EXPECT_EQ(c.main_output_channel_count, 2u);
    EXPECT_STREQ(c.main_output_port_type, "stereo");
    EXPECT_FALSE(configs->get(p, 1, &c));

    const auto* tail = static_cast<const clap_plugin_tail_t*>(p->get_extension(p, CLAP_EXT_TAIL));
    // CLAP reads a tail of INT32_MAX or more as infinite, so a host does not cut the sound off
    // after a fixed time.
    EXPECT_GE(tail->get(p), static_cast<uint32_t>(INT32_MAX));
    const auto* render = static_cast<const clap_plugin_render_t*>(p->get_extension(p, CLAP_EXT_RENDER));
    EXPECT_TRUE(render->set(p, CLAP_RENDER_OFFLINE));
    const auto* remote = static_cast<const clap_plugin_remote_controls_t*>(p->get_extension(p, CLAP_EXT_REMOTE_CONTROLS));
    EXPECT_EQ(remote->count(p), 0u);
}

TEST(ClapHost, ParameterInfoFollowsTheListing) {
    Instance inst;
    ASSERT_NE(inst.params, nullptr);
    // A second parameter tree, built in the test, supplies the expected values. It holds defaults,
    // so the comparison of current values works only while the instance is untouched.
    const auto tree = tarnel::params::SynthParams::create();
    const auto listing = tree->list_params();
    const clap_plugin_t* p = inst.plugin;
    ASSERT_EQ(inst.params->count(p), listing.size());
    for (uint32_t i = 0; i < listing.size(); ++i) {
        const auto& entry = listing[i];
        clap_param_info_t info{};
        ASSERT_TRUE(inst.params->get_info(p, i, &info));
        // The numeric id is derived from the text id alone, not from the position, so reordering
        // the listing leaves a parameter's id as it was.
        EXPECT_EQ(info.id, karvel::num::param_id_hash(entry.id)) << entry.id;
        EXPECT_EQ(std::string(info.name), entry.param.name()) << entry.id;
        EXPECT_EQ(std::string(info.module), entry.group) << entry.id;
        const auto flags = entry.param.flags();
        const auto steps = entry.param.step_count();
        // Stepped parameters run from 0 to their step count, continuous ones from 0 to 1. A step
        // count of 0 also gets a maximum of 1, which keeps the range from being empty.
        const double max = steps && *steps > 0 ? *steps : 1.0;
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, max) << entry.id;
        // For example, a minimum of -2 and a default of 1 give 3, the third step above the
        // minimum. That is exact in a double, so equality is tested; the continuous branch allows
        // for rounding.
        if (steps) {
            // A stepped value is the exact whole step it stands for: plain minus minimum.
            EXPECT_EQ(info.default_value, entry.param.default_plain() - entry.param.int_min().value_or(0)) << entry.id;
        } else {
            EXPECT_DOUBLE_EQ(info.default_value, entry.param.default_normalized()) << entry.id;
        }
        // Hidden wins over automatable, and a visible parameter that is not automatable gets
        // neither set of flags. The stepped flag is added independently of both.
        uint32_t want = 0;
        if (flags.is_hidden())
            want |= CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY;
        else if (flags.is_automatable())
            want |= CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        if (steps) want |= CLAP_PARAM_IS_STEPPED;
        EXPECT_EQ(info.flags, want) << entry.id;
        double value = -1.0;
        ASSERT_TRUE(inst.params->get_value(p, info.id, &value));
        if (steps) {
            EXPECT_EQ(value, entry.param.unmodulated_plain_value() - entry.param.int_min().value_or(0)) << entry.id;
        } else {
            EXPECT_DOUBLE_EQ(value, entry.param.unmodulated_normalized_value());
        }
        char text[256];
        ASSERT_TRUE(inst.params->value_to_text(p, info.id, value, text, sizeof(text)));
        EXPECT_EQ(std::string(text), entry.param.value_text(entry.param.unmodulated_normalized_value(), true));
    }
    // The info pointer is null on purpose: the plug-in has to reject the index before it writes
    // anything.
    EXPECT_FALSE(inst.params->get_info(p, static_cast<uint32_t>(listing.size()), nullptr));
    // "Preset" is the one visible parameter hosts may not automate.
    clap_param_info_t preset{};
    ASSERT_TRUE(inst.params->get_info(p, 0, &preset));
    EXPECT_EQ(listing[0].id, "preset");
    EXPECT_EQ(preset.flags, static_cast<uint32_t>(CLAP_PARAM_IS_STEPPED));
    // Text and value both ways; a text that does not read fails.
    const clap_id porta_t = karvel::num::param_id_hash("porta_t");
    double v = 0.0;
    ASSERT_TRUE(inst.params->text_to_value(p, porta_t, "0.5", &v));
    char text[64];
    ASSERT_TRUE(inst.params->value_to_text(p, porta_t, v, text, sizeof(text)));
    // rfind with position 0 is a starts-with test, so further digits or a unit after 0.5 are
    // accepted.
    EXPECT_EQ(std::string(text).rfind("0.5", 0), 0u) << text;
    EXPECT_FALSE(inst.params->text_to_value(p, karvel::num::param_id_hash("l1_wave"), "no such wave", &v));
    EXPECT_FALSE(inst.params->value_to_text(p, 12345, 0.5, text, sizeof(text)));
    // The id is a valid one here, so the refusal must come from the NaN value.
    EXPECT_FALSE(inst.params->value_to_text(p, porta_t, std::nan(""), text, sizeof(text)));
}

TEST(ClapHost, ProcessesBlocksOfAnySizeAndAppliesEvents) {
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    // Unusual order first: latency and flush before activation, process while inactive.
    EXPECT_EQ(inst.latency->get(inst.plugin), 0u);
    const clap_id porta_t = karvel::num::param_id_hash("porta_t");
    EventList pre;
    pre.param(0, porta_t, 0.25);
    OutEvents out;
    // With no audio running, flush is how a parameter event reaches the plug-in; the value must be
    // readable straight afterwards.
    inst.params->flush(inst.plugin, &pre.in, &out.out);
    double v = 0.0;
    ASSERT_TRUE(inst.params->get_value(inst.plugin, porta_t, &v));
    EXPECT_DOUBLE_EQ(v, 0.25);

    inst.activate();
    // An empty block, a single frame, an odd size and the activated maximum.
    for (uint32_t frames : {0u, 1u, 37u, 1024u}) {
        EventList ev;
        // With zero frames no event time would be valid, and frames - 1 would wrap around. For 37
        // frames the note falls on 18, the controller on 36 and the parameter on 12.
        if (frames > 0) {
            ev.note_on(frames / 2, 60, 0.8);
            ev.midi(frames - 1, 0xB0, 1, 64);
            ev.param(frames / 3, porta_t, 0.5);
        }
        EXPECT_EQ(inst.process(frames, &ev), CLAP_PROCESS_CONTINUE) << frames;
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(inst.left[i]) && std::isfinite(inst.right[i]));
        }
    }
    ASSERT_TRUE(inst.params->get_value(inst.plugin, porta_t, &v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Null buffers and non-finite values are survived; the value is ignored.
    EventList bad;
    // The value was 0.5 before this block and must still be 0.5 after it, so neither NaN nor
    // infinity may be clamped into the range.
    bad.param(0, porta_t, std::nan(""));
    bad.param(1, porta_t, INFINITY);
    EXPECT_EQ(inst.process(64, &bad, true), CLAP_PROCESS_CONTINUE);
    ASSERT_TRUE(inst.params->get_value(inst.plugin, porta_t, &v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Values far outside the range land on its ends.
    EventList huge;
    // Although far too large, 1e300 is finite, so unlike infinity it is clamped and ends at 1.0.
    huge.param(0, porta_t, 1e300);
    inst.process(8, &huge);
    ASSERT_TRUE(inst.params->get_value(inst.plugin, porta_t, &v));
    EXPECT_DOUBLE_EQ(v, 1.0);
    inst.plugin->stop_processing(inst.plugin);
    inst.plugin->deactivate(inst.plugin);
}

// The crowded block's events from `from` up to `to` (time order, as CLAP lists are), with
// times relative to `from`.
EventList crowded_events(Instance& inst, uint32_t from, uint32_t to) {
    const auto ids = crowded::param_ids();
    // Events carry values in each parameter's own range, so the maximum is looked up here and
    // later multiplied with crowded::value. An id the plug-in does not list would leave the vector
    // short, which the size check below reports.
    std::vector<std::pair<clap_id, double>> params;  // id, maximum
    for (const auto& id : ids) {
        const clap_id hash = karvel::num::param_id_hash(id);
        for (uint32_t i = 0; i < inst.params->count(inst.plugin); ++i) {
            clap_param_info_t info{};
            if (inst.params->get_info(inst.plugin, i, &info) && info.id == hash) params.emplace_back(hash, info.max_value);
        }
    }
    EXPECT_EQ(params.size(), crowded::k_params);
    EventList ev;
    for (uint32_t frame = from; frame < to; ++frame) {
        // Within a frame the order is note-on, parameter changes, note-off. The note-off comes
        // last in the whole block, so it is the event that would be lost if the list were cut
        // short.
        if (frame == 0) ev.note_on(0, crowded::k_key, 0.9);
        if (frame < crowded::k_automated_frames) {
            // Times count from the start of the slice: with from at 256, frame 300 becomes time
            // 44.
            for (std::size_t p = 0; p < params.size(); ++p)
                ev.param(frame - from, params[p].first, crowded::value(p, frame) * params[p].second);
        }
        if (frame == crowded::k_frames - 1) ev.note_off(frame - from, crowded::k_key);
    }
    return ev;
}

// The crowded block in blocks of `block` frames, then two seconds without events: the output.
std::vector<float> play_crowded(uint32_t block) {
    Instance inst;
    EXPECT_NE(inst.plugin, nullptr);
    if (!inst.plugin) return {};
    // Both block sizes activate with the same maximum, so two runs differ only in how the events
    // are divided.
    inst.activate(crowded::k_frames);
    std::vector<float> out;
    // The block size should divide k_frames evenly: the last slice is not shortened, so a
    // remainder would add frames beyond the crowded block and the two outputs would no longer
    // match in length.
    for (uint32_t from = 0; from < crowded::k_frames; from += block) {
        EventList ev = crowded_events(inst, from, from + block);
        inst.process(block, &ev);
        out.insert(out.end(), inst.left.begin(), inst.left.begin() + block);
    }
    for (int i = 0; i < 12; ++i) {
        inst.process(crowded::k_frames);
        // These blocks are k_frames long, the size activate gave the vector, so the whole vector
        // is fresh output.
        out.insert(out.end(), inst.left.begin(), inst.left.end());
    }
    return out;
}

TEST(ClapHost, EveryEventOfACrowdedBlockIsTaken) {
    // 100,002 events in one block sound as they do spread over blocks that each hold few.
    const std::vector<float> one_block = play_crowded(crowded::k_frames);
    const std::vector<float> small_blocks = play_crowded(256);
    // The note-off after all the changes was taken: the note sounded, then died away.
    crowded::expect_every_event_taken(one_block, small_blocks);
}

// A saved state with the Distortion switched on or off.
std::string state_with_distortion(bool on) {
    // The maker is never activated: the switch is set by a flush and saved directly. It is a
    // separate plug-in, so the instance under test sees nothing but the bytes.
    Instance maker;
    EventList ev;
    ev.param(0, distortion_switch_id(), on ? 1.0 : 0.0);
    OutEvents out;
    maker.params->flush(maker.plugin, &ev.in, &out.out);
    return maker.save();
}

TEST(ClapHost, DistortionLatencyIsReportedThroughARestart) {
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    const clap_id dist_on = distortion_switch_id();
    inst.activate();
    EXPECT_EQ(inst.process(32), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(inst.host.callbacks_requested, 0);

    // Switched on while playing: one restart, however many blocks and callbacks follow. The
    // activation's latency holds until the host restarts the plug-in.
    EventList on;
    on.param(0, dist_on, 1.0);
    // The event is in the first block only; the second shows that an unchanged switch does not
    // request another callback.
    inst.process(32, &on);
    inst.process(32);
    EXPECT_EQ(inst.host.callbacks_requested, 1);  // once per change, not per block
    inst.serve_callbacks();
    EXPECT_EQ(inst.host.restarts_requested, 1);
    EXPECT_EQ(inst.latency->get(inst.plugin), 0u);
    // The host is slow to restart here: four more blocks and callback visits must not repeat the
    // request that is still pending.
    for (int i = 0; i < 4; ++i) {
        inst.process(32);
        inst.serve_callbacks();
    }
    EXPECT_EQ(inst.host.restarts_requested, 1);
    inst.deactivate();
    EXPECT_EQ(inst.host.latency_changed, 0);  // never from deactivate
    inst.activate();
    EXPECT_EQ(inst.host.latency_changed, 1);  // told while activating
    // The new latency, 31 frames, becomes visible with this activation, the same one that sent the
    // latency report.
    EXPECT_EQ(inst.latency->get(inst.plugin), 31u);
    inst.process(32);
    inst.serve_callbacks();
    EXPECT_EQ(inst.host.restarts_requested, 1);  // the restart settled it

    // Off again, and the host restarts the plug-in before its main-thread callback: the
    // activation reports the change, the callback asks for nothing more.
    EventList off;
    off.param(0, dist_on, 0.0);
    inst.process(16, &off);
    // serve_callbacks is left out on purpose, so a callback the switch asked for stays open until
    // after the next activation.
    inst.deactivate();
    EXPECT_EQ(inst.host.latency_changed, 1);
    inst.activate();
    EXPECT_EQ(inst.host.latency_changed, 2);
    EXPECT_EQ(inst.latency->get(inst.plugin), 0u);
    inst.serve_callbacks();
    EXPECT_EQ(inst.host.restarts_requested, 1);

    // On and off again before the callback: the latency is back to the activation's, so
    // nothing asks for a restart.
    inst.process(16, &on);
    // The activation's latency is 0; switching on would make it 31 and switching off makes it 0
    // again. What counts is the difference from the activation at the time of the callback, not
    // the number of changes. Both event lists can be reused because process only reads them.
    inst.process(16, &off);
    inst.serve_callbacks();
    EXPECT_EQ(inst.host.restarts_requested, 1);
    inst.deactivate();
    EXPECT_EQ(inst.host.latency_rule_broken, 0);
}

// A project that opens with the Distortion on: the latency is known from the first query after
// activation, and nothing asks for a restart.
TEST(ClapHost, LatencyOfALoadedStateIsKnownAtActivation) {
    const std::string dist_on = state_with_distortion(true);
    const std::string dist_off = state_with_distortion(false);
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    // Loaded before activate, so the activation can already include the Distortion's latency and
    // there is no later change to report by a restart.
    ASSERT_TRUE(inst.load(dist_on));
    inst.activate();
    EXPECT_EQ(inst.latency->get(inst.plugin), 31u);
    // Blocks and callback visits alternate to catch a restart request that comes late, once audio
    // is running.
    for (int i = 0; i < 8; ++i) {
        inst.process(64);
        inst.serve_callbacks();
    }
    EXPECT_EQ(inst.host.restarts_requested, 0);
    EXPECT_EQ(inst.latency->get(inst.plugin), 31u);
    inst.deactivate();

    // A state loaded while inactive sets the latency the next activation reports.
    ASSERT_TRUE(inst.load(dist_off));
    inst.activate();
    EXPECT_EQ(inst.latency->get(inst.plugin), 0u);
    inst.process(64);
    inst.serve_callbacks();
    EXPECT_EQ(inst.host.restarts_requested, 0);
    inst.deactivate();
    EXPECT_EQ(inst.host.latency_rule_broken, 0);
}

TEST(ClapHost, StateRoundTripIsByteIdentical) {
    Instance a;
    ASSERT_NE(a.plugin, nullptr);
    EventList ev;
    ev.param(0, karvel::num::param_id_hash("porta_t"), 0.375);
    // The value of a stepped parameter is a step number, so this is step 5 above the minimum, not
    // a fraction.
    ev.param(0, karvel::num::param_id_hash("octave"), 5.0);
    OutEvents out;
    a.params->flush(a.plugin, &ev.in, &out.out);
    const std::string saved = a.save();
    ASSERT_GT(saved.size(), 8u);
    uint64_t n = 0;
    // Reads the prefix from its highest byte down, the reverse of le64. The cast to unsigned char
    // matters: a byte of 0x80 or more in a signed char would be sign-extended and spoil the count.
    for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(saved[static_cast<std::size_t>(i)]);
    EXPECT_EQ(n, saved.size() - 8);
    // The first 30 characters of the record run up to the opening quote of the first parameter id.
    // With the tail below, this fixes the frame of the record without listing the parameters.
    EXPECT_EQ(saved.substr(8, 30), R"({"version":"0.1.0","params":{")");
    const std::string tail = R"(},"fields":{"ui-zoom":"1.0"}})";
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    // A second save must match the first, so saving may not change the state.
    EXPECT_EQ(a.save(), saved);

    Instance b;
    ASSERT_TRUE(b.load(saved));
    EXPECT_EQ(b.save(), saved);
    double v = 0.0;
    ASSERT_TRUE(b.params->get_value(b.plugin, karvel::num::param_id_hash("porta_t"), &v));
    EXPECT_DOUBLE_EQ(v, 0.375);
    // Loading while active works too.
    Instance c;
    c.activate();
    ASSERT_TRUE(c.load(saved));
    // A block runs between load and save, so the comparison also covers what processing does to a
    // freshly loaded state.
    c.process(16);
    EXPECT_EQ(c.save(), saved);
}

TEST(ClapHost, BadStreamsFailAndChangeNothing) {
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    EventList ev;
    // A deliberately set value, so that a failed load which replaced it would show up in the saved
    // bytes.
    ev.param(0, karvel::num::param_id_hash("porta_t"), 0.625);
    OutEvents out;
    inst.params->flush(inst.plugin, &ev.in, &out.out);
    const std::string before = inst.save();
    const std::string record = before.substr(8);
    // The five-byte case ends inside the eight-byte count. 0x10000001 is one more than 256 MiB; a
    // complete record follows it and a merely too large count is accepted below, so the size
    // itself must be refused. "[]" is valid JSON but not an object. The last case passes its
    // length explicitly, because a plain literal would end at the first zero byte.
    const std::string bad[] = {
        "",
        "\x01\x02\x03\x04\x05",
        le64(0x10000001) + record,
        le64(record.size() + 100) + record.substr(0, 50),  // declares more than there is
        le64(record.size() - 10) + record,                 // cuts the record short
        le64(7) + "garbage",
        le64(2) + "[]",
        le64(record.size()) + std::string(record.size(), '\xff'),
        le64(4) + std::string("\0\0\0\0", 4),
    };
    // The instance is reused, so damage done by one bad stream would also show in the checks after
    // it.
    for (const std::string& b : bad) {
        EXPECT_FALSE(inst.load(b)) << b.size();
        EXPECT_EQ(inst.save(), before);
    }
    // A stream that ends before the declared count: what arrived is parsed, so a complete
    // record still loads.
    EXPECT_TRUE(inst.load(le64(record.size() + 100) + record));
    EXPECT_EQ(inst.save(), before);
}

// The record with one member's value replaced by `value` (an "f32" or "bool" member).
std::string with_member(std::string record, const std::string& id, const std::string& value) {
    // A member looks like "gain":{"f32":0.5}. The first colon after the key is the one behind the
    // type name, and the text from there to the closing brace is replaced, so the type stays. The
    // id must match the whole quoted key, and the old value may not contain a closing brace.
    const std::string key = "\"" + id + "\":{";
    const std::size_t at = record.find(key);
    EXPECT_NE(at, std::string::npos) << id;
    if (at == std::string::npos) return record;
    const std::size_t colon = record.find(':', at + key.size());
    record.replace(colon + 1, record.find('}', colon) - colon - 1, value);
    return record;
}

struct Rendered {
    std::vector<float> samples;  // left channel
    float peak = 0.0f;
    float tail_rms = 0.0f;  // the last 100 ms
    bool finite = true;
};

// One short note (100 ms) on a new instance that loaded `record`, then 1.5 s of release.
Rendered render_note(const std::string& record) {
    // Without a plug-in the result has no samples and a peak of 0, which fails the caller's check
    // on the peak.
    Rendered r;
    Instance inst;
    if (!inst.plugin) return r;
    inst.activate();
    // The record is loaded into an active plug-in, before its first block.
    EXPECT_TRUE(inst.load(le64(record.size()) + record));
    // At 48 kHz, 480 frames are 10 ms, so the note-off at the start of block 10 comes after 100
    // ms, and 160 blocks give 76,800 samples.
    constexpr uint32_t k_block = 480;
    for (int b = 0; b < 160; ++b) {  // 1.6 s at 48 kHz
        EventList events;
        if (b == 0) events.note_on(0, 60, 0.8);
        if (b == 10) events.midi(0, 0x80, 60, 0);
        inst.process(k_block, &events);
        r.samples.insert(r.samples.end(), inst.left.begin(), inst.left.begin() + k_block);
    }
    double tail = 0.0;
    for (std::size_t i = 0; i < r.samples.size(); ++i) {
        const float x = r.samples[i];
        // Once false, the flag stays false. It is needed beside the peak because std::max keeps
        // its first argument when the second is NaN, so a NaN would leave the peak unchanged.
        r.finite = r.finite && std::isfinite(x);
        r.peak = std::max(r.peak, std::fabs(x));
        // 4800 samples are 100 ms; of 76,800 samples, those from index 72,000 on are summed. The
        // sum is a double so that small squares are not lost to rounding.
        if (i >= r.samples.size() - 4800) tail += static_cast<double>(x) * x;
    }
    r.tail_rms = static_cast<float>(std::sqrt(tail / 4800.0));
    return r;
}

// Floats a saved state holds outside their parameter's range (written by hand or by another
// program) are taken at the nearest end of the range: the instrument sounds exactly as with
// that end, finite and decaying after the note, never locked at the output clamp or silent.
TEST(ClapHost, OutOfRangeFloatsInAStateSoundAsTheNearestEndOfTheRange) {
    Instance probe;
    ASSERT_NE(probe.plugin, nullptr);
    const std::string saved = probe.save();
    // The flanger is switched on and mixed in at half, because its feedback is among the values
    // tested and must be able to affect the sound.
    const std::string base = with_member(with_member(saved.substr(8), "fx_flanger_on", "true"), "fx_flanger_mix", "0.5");
    const auto tree = tarnel::params::SynthParams::create();
    // Takes the range from the parameter definitions, so the cases need not repeat the limits. An
    // unknown id is reported with ADD_FAILURE, since the ASSERT macros cannot be used in a
    // function that returns a value.
    auto bound = [&](const std::string& id, bool top) {
        for (const auto& e : tree->list_params()) {
            if (e.id == id) return top ? e.param.range_max() : e.param.range_min();
        }
        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    };
    const struct {
        const char* id;
        const char* stored;
        bool top;  // the end of the range it stands for
    } cases[] = {
        {"fx_flanger_fb", "2.0", true}, {"fx_flanger_fb", "-1.5", false}, {"fx_flanger_fb", "1.05", true},
        {"gain", "1000.0", true},       {"vel_sens", "40.0", true},       {"vel_curve", "-30.0", false},
        {"vel_curve", "1e30", true},
    };
    // Shows first that the base record is audible and finite; otherwise two silent renders would
    // count as equal below.
    const Rendered plain = render_note(base);
    ASSERT_TRUE(plain.finite);
    ASSERT_GT(plain.peak, 0.01f);
    for (const auto& c : cases) {
        const Rendered hostile = render_note(with_member(base, c.id, c.stored));
        // The limit is written into the record as text, so both renders take the same path through
        // the loader and differ only in the stored number.
        const Rendered edge = render_note(with_member(base, c.id, wrapper::json::float_text(bound(c.id, c.top))));
        EXPECT_TRUE(hostile.finite) << c.id << " " << c.stored;
        ASSERT_EQ(hostile.samples.size(), edge.samples.size());
        float difference = 0.0f;
        for (std::size_t i = 0; i < edge.samples.size(); ++i) {
            difference = std::max(difference, std::fabs(hostile.samples[i] - edge.samples[i]));
        }
        // Exactly zero, not merely close: a clamped value is the same float as the limit, so the
        // two renders must agree sample for sample.
        EXPECT_EQ(difference, 0.0f) << c.id << " " << c.stored;
        EXPECT_GT(hostile.peak, 0.01f) << c.id << " " << c.stored;
        EXPECT_LT(hostile.peak, 4.0f) << c.id << " " << c.stored;
        // The tail is measured against the render's own peak: a peak of 0.5 requires a tail below
        // 0.005. A sound that held its level after the note would fail here even if it were finite
        // and within the peak limit.
        EXPECT_LT(hostile.tail_rms, 0.01f * hostile.peak) << c.id << " " << c.stored;
    }
}

TEST(ClapHost, ZoomFieldIsTakenOnlyWhenFiniteAndPositiveAndKeptToTheChoices) {
    Instance inst;
    ASSERT_NE(inst.plugin, nullptr);
    const std::string saved = inst.save();
    const std::string record = saved.substr(8);
    // Keeps the record up to its last "fields" key, so with_zoom can attach a new fields object
    // and a count that fits the changed length.
    const std::string head = record.substr(0, record.rfind(R"("fields":)"));
    auto with_zoom = [&](const std::string& text) {
        const std::string r = head + R"("fields":{"ui-zoom":")" + text + R"("}})";
        return le64(r.size()) + r;
    };
    auto zoom_text = [&] {
        const std::string s = inst.save();
        // The searched text is 11 characters long, so this lands on the first character of the
        // value; the next quote ends it.
        const std::size_t at = s.find(R"("ui-zoom":")") + 11;
        return s.substr(at, s.find('"', at) - at);
    };
    // The order of the cases matters, because they share one instance and a rejected text leaves
    // the previous zoom. 3.0 is cut to 1.25 and 0.1 raised to 0.5, and that 0.5 is what the next
    // three rows still expect. 1e400 overflows and is ignored instead of becoming 1.25. The double
    // backslash before n produces a JSON escape, so that record stays readable and the white space
    // around 0.9 is accepted.
    const struct {
        const char* stored;
        const char* expected;
        bool loads;
    } cases[] = {
        {"0.75", "0.75", true},
        {"1.25 ", "1.25", true},
        {"3.0", "1.25", true},
        {"0.1", "0.5", true},
        {"null", "0.5", true},
        {"abc", "0.5", true},
        {"1e400", "0.5", true},
        {" 0.9\\n", "0.9", true},
        {"[1]", "0.9", true},
        {"", "0.9", true},
        // 0 or below leaves the window's scale as it is; only positive values are clamped.
        {"0", "0.9", true},
        {"-0.0", "0.9", true},
        {"-2", "0.9", true},
        {"-1e400", "0.9", true},
        {"0.8\n", "0.9", false},  // a raw control character: the record itself is unreadable
    };
    for (const auto& c : cases) {
        // The load result and the zoom are checked separately: an unusable zoom text still lets
        // the record load, while an unreadable record fails as a whole.
        EXPECT_EQ(inst.load(with_zoom(c.stored)), c.loads) << c.stored;
        EXPECT_EQ(zoom_text(), c.expected) << c.stored;
    }
}

}  // namespace
}  // namespace wrapper::testing
