// The format front ends around a test instrument with an editor: the CLAP gui extension and
// the VST3 plug view reach the editor, and editor gestures reach the host.
#include <gtest/gtest.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../core/fake_plugin.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/clap_memory_streams.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "karvel/src/util/logging.h"
#include "karvel/src/util/numeric.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "wrapper/clap/clap_entry.h"
#include "wrapper/clap/clap_plugin.h"
#include "wrapper/core/thread_check.h"
#include "wrapper/vst3/vst3_component.h"
#include "wrapper/vst3/vst3_factory.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper {
namespace {

// Shared between the fakes and the tests: EditorPlugin and FakeEditor write it, the tests read it
// and assign {} to start from known values. It is one global, so it can describe one live instance
// at a time.
struct EditorLog {
    int opens = 0;
    int closes = 0;
    std::uint64_t parent = 0;
    // Not owned: the context that the front end handed to create_editor, kept by address. It must
    // not be used once the instance behind it has been destroyed.
    GuiContext* gui = nullptr;
    // FakeEditor keeps no size of its own: size() answers from these and set_size overwrites them,
    // so assigning {} also puts the editor back at 1100 x 700.
    std::uint32_t width = 1100, height = 700;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // host set_size calls
    double scale = 0.0;
    ResizeRequest request;  // installed by the front end
    int destroyed = 0;      // editors the front end let go of
};
EditorLog g_editor;

// Where the test instrument throws, to see that nothing crosses into the host.
struct Throws {
    bool process = false;
    bool reset = false;
    bool state = false;   // saving and restoring its fields
    bool editor = false;  // opening the editor
    int played = 0;       // blocks that reached the instrument
};
// Tests that use it assign {} first and clear a flag once the failing calls are done; one left set
// would make later calls throw too, also in other tests. The members are plain, so a test with a
// second thread writes them before starting it or after joining it.
Throws g_throws;

// Resizable at 11:7 from 550 pixels wide; set_size takes anything.
class FakeEditor final : public EditorView {
public:
    ~FakeEditor() override { ++g_editor.destroyed; }
    void size(std::uint32_t& w, std::uint32_t& h) const override {
        w = g_editor.width;
        h = g_editor.height;
    }
    ResizeHints resize_hints() const override { return {true, 1100, 700}; }
    void adjust_size(std::uint32_t& w, std::uint32_t& h) const override {
        // Width leads and the height passed in is ignored: 100 x 5000 becomes 550 wide and 550 * 7
        // / 11 = 350 high. Multiplying first keeps the integer division from losing the ratio.
        w = std::max(w, 550u);
        h = w * 7 / 11;
    }
    bool set_size(std::uint32_t w, std::uint32_t h) override {
        // Stored as given, without adjust_size, so the tests see exactly the numbers the front end
        // passed on; sizes keeps the history while width and height hold the last call.
        g_editor.sizes.emplace_back(w, h);
        g_editor.width = w;
        g_editor.height = h;
        return true;
    }
    bool set_scale(double s) override {
        g_editor.scale = s;
        // The comparison is also false for NaN, so a NaN scale gets the same answer as zero or a
        // negative one.
        return s > 0.0;
    }
    void set_resize_request(ResizeRequest r) override { g_editor.request = std::move(r); }
    bool open(const ParentWindow& parent) override {
        // Thrown before anything is recorded, so a failed open leaves opens and parent as they
        // were and a second attempt starts from the same state.
        if (g_throws.editor) throw std::runtime_error("editor");
        ++g_editor.opens;
        g_editor.parent = parent.x11_window;
        return true;
    }
    void close() override { ++g_editor.closes; }
};

// Wraps FakePlugin and passes the calls on, after throwing where g_throws asks for it. The throw
// comes before the inner call, so the inner plugin never sees the failed one and can carry on
// afterwards.
class EditorPlugin final : public Plugin {
public:
    testing::FakePlugin inner;
    std::vector<karvel::params::ParamListEntry> list_params() const override { return inner.list_params(); }
    FieldMap save_fields() const override {
        if (g_throws.state) throw std::runtime_error("save");
        return inner.save_fields();
    }
    void restore_fields(const FieldMap& f) override {
        if (g_throws.state) throw std::runtime_error("restore");
        inner.restore_fields(f);
    }
    bool initialize(const BufferConfig& c) override { return inner.initialize(c); }
    void reset() override {
        if (g_throws.reset) throw std::runtime_error("reset");
        inner.reset();
    }
    ProcessStatus process(ProcessContext& ctx) override {
        // Thrown ahead of the count, so played covers only blocks handed on to the inner plugin:
        // one failed and one good block leave it at 1.
        if (g_throws.process) throw std::runtime_error("process");
        ++g_throws.played;
        return inner.process(ctx);
    }
    EditorPlugin() { inner.record = false; }
    std::unique_ptr<EditorView> create_editor(GuiContext& gui) override {
        // The CLAP front end has made this call by the time init returns:
        // EditorChangesPilingUpAllReachTheHost uses the pointer straight after init, without
        // creating the gui.
        g_editor.gui = &gui;
        return std::make_unique<FakeEditor>();
    }
};

}  // namespace

// Stands outside the unnamed namespace to have external linkage: the front ends get their
// instrument from this function, so the instances they make in these tests are EditorPlugins that
// write to the globals above.
std::unique_ptr<Plugin> create_plugin() { return std::make_unique<EditorPlugin>(); }

namespace {

// --- CLAP ------------------------------------------------------------------------------------

struct Host {
    clap_host_t host{};
    clap_host_params_t params{};
    clap_host_gui_t gui{};
    // Read in get_extension, so a test sets it before creating the plug-in, which may ask for the
    // extension as early as create or init.
    bool offer_gui = true;
    bool accept_resize = true;
    std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
    // Flush and callback requests are only counted, never carried out: a test plays the host's
    // part by calling flush or on_main_thread itself.
    int flushes = 0;
    // A plain int although request_callback can arrive on another thread; the test that does this
    // joins the thread before reading it.
    int callbacks = 0;  // main-thread callbacks asked for
    Host() {
        host.clap_version = CLAP_VERSION;
        // The callbacks find their way back through this pointer, so a Host must stay at one
        // address and outlive the plug-in made with it.
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<Host*>(h->host_data);
            // The answers are pointers into the Host itself; other ids get null, which is how a
            // CLAP host says that it lacks an extension.
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
            if (std::strcmp(id, CLAP_EXT_GUI) == 0 && self->offer_gui) return &self->gui;
            return nullptr;
        };
        gui.resize_hints_changed = [](const clap_host_t*) {};
        gui.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
            auto* self = static_cast<Host*>(h->host_data);
            // Recorded before the answer, so refused requests show up in resize_requests too.
            self->resize_requests.emplace_back(w, hh);
            return self->accept_resize;
        };
        gui.request_show = gui.request_hide = [](const clap_host_t*) { return false; };
        gui.closed = [](const clap_host_t*, bool) {};
        host.request_restart = host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->callbacks; };
        params.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->flushes; };
    }
};

struct Collected {
    std::vector<std::pair<uint16_t, double>> events;  // type, value
    clap_output_events_t out{};
    Collected() {
        out.ctx = this;
        out.try_push = [](const clap_output_events_t* o, const clap_event_header_t* h) {
            auto* self = static_cast<Collected*>(o->ctx);
            double v = 0.0;
            // Only a parameter value event has this layout; other types must not be read through
            // it and are logged with 0.0.
            if (h->type == CLAP_EVENT_PARAM_VALUE) v = reinterpret_cast<const clap_event_param_value_t*>(h)->value;
            self->events.emplace_back(h->type, v);
            // Takes whatever it is given, unlike HostParamLog, so a single flush can deliver
            // everything that is pending.
            return true;
        };
    }
};

// A CLAP instance made through the factory as a host makes it, processing `frames`-frame blocks.
struct ClapPlaying {
    Host host;
    const clap_plugin_t* plugin = nullptr;
    // Takes the instance through init, activate and start_processing, the order CLAP requires. A
    // failed ASSERT returns only from this function, hence the ASSERT_NO_FATAL_FAILURE around the
    // calls to it. Nothing is undone on destruction: the test itself calls stop_processing,
    // deactivate and destroy while host is still alive.
    void start(uint32_t frames) {
        const clap_plugin_factory_t* f = clap::plugin_factory();
        plugin = f->create_plugin(f, &host.host, "quillaber-qv");
        ASSERT_TRUE(plugin && plugin->init(plugin));
        ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, frames));
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
};

// A stereo output block for a CLAP process call.
struct ClapBlock {
    // Declared before channels, as members are initialised in declaration order and channels takes
    // the address of their samples.
    std::vector<float> l, r;
    float* channels[2];
    clap_audio_buffer_t out{};
    clap_process_t proc{};
    explicit ClapBlock(uint32_t frames) : l(frames), r(frames), channels{l.data(), r.data()} {
        out.data32 = channels;
        out.channel_count = 2;
        // CLAP's value for "no steady time available". The event lists in proc stay null unless a
        // test sets them, so some tests also process blocks without any lists.
        proc.steady_time = -1;
        proc.frames_count = frames;
        proc.audio_outputs = &out;
        proc.audio_outputs_count = 1;
    }
    // A copy would keep pointing at the samples and the output bus of the original.
    ClapBlock(const ClapBlock&) = delete;
    ClapBlock& operator=(const ClapBlock&) = delete;
};

TEST(ClapFrontEnd, GuiReachesTheEditorAndGesturesReachTheHost) {
    g_editor = {};
    Host host;
    const clap_plugin_factory_t* f = clap::plugin_factory();
    const clap_plugin_t* p = f->create_plugin(f, &host.host, "quillaber-qv");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->init(p));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WAYLAND, false));
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, 1100u);
    EXPECT_EQ(h, 700u);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0x1234;
    ASSERT_TRUE(gui->set_parent(p, &window));
    EXPECT_EQ(g_editor.opens, 1);
    EXPECT_EQ(g_editor.parent, 0x1234u);

    // A knob turned in the editor: the value lands at once, the host hears the gesture.
    ASSERT_NE(g_editor.gui, nullptr);
    g_editor.gui->begin_gesture("octave");
    g_editor.gui->set_normalized("octave", 1.0f);
    g_editor.gui->end_gesture("octave");
    // An unknown id must be dropped without a flush request: the three valid calls ask for one
    // each, which makes 3.
    g_editor.gui->set_normalized("no_such_param", 1.0f);
    EXPECT_EQ(host.flushes, 3);
    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    double v = 0.0;
    // Read before any flush, so the value comes from the plug-in's own store and does not wait for
    // the host. CLAP parameters use plain values: normalized 1.0 on a range of 0 to 6 reads back
    // as 6.0.
    ASSERT_TRUE(params->get_value(p, karvel::num::param_id_hash("octave"), &v));
    EXPECT_EQ(v, 6.0);  // 0..6 steps
    Collected out;
    // Called with no input events: the flush serves only to collect what the editor queued, in the
    // order begin, value, end.
    params->flush(p, nullptr, &out.out);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[0].first, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.events[1].first, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.events[1].second, 6.0);
    EXPECT_EQ(out.events[2].first, CLAP_EVENT_PARAM_GESTURE_END);

    gui->destroy(p);
    EXPECT_EQ(g_editor.closes, 1);
    p->destroy(p);
    // Also drops the gui pointer and the request function, which belonged to the instance just
    // destroyed.
    g_editor = {};
}

// What the host hears of the editor, per parameter, through a list that takes only a few
// events at a time.
struct HostParamLog {
    struct Param {
        double value = -1.0;
        bool open = false;
    };
    std::map<clap_id, Param> params;
    // Counts each begin on a gesture that is already open and each end on one that is not; the
    // test wants it to stay 0.
    int unpaired = 0;
    std::size_t room = 0;
    clap_output_events_t out{};
    HostParamLog() {
        out.ctx = this;
        out.try_push = [](const clap_output_events_t* o, const clap_event_header_t* h) {
            auto* self = static_cast<HostParamLog*>(o->ctx);
            // A full list refuses the event without noting it, so the sender has to keep it and
            // offer it again later, or the final comparison fails.
            if (self->room == 0) return false;
            --self->room;
            if (h->type == CLAP_EVENT_PARAM_VALUE) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                self->params[v->param_id].value = v->value;
                return true;
            }
            // Whatever is not a value event is read as a gesture, so this log suits only output
            // made of these two kinds.
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(h);
            Param& param = self->params[g->param_id];
            const bool begin = h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
            // One comparison catches both cases: open and begin both true is a second begin, both
            // false is an end without a begin.
            if (param.open == begin) ++self->unpaired;
            param.open = begin;
            return true;
        };
    }
};

// Preset loads in a row and a long drag before the host gets round to a flush: every
// parameter reaches the host at its final value, every gesture begun is ended, even when the
// host's list takes only a few events per flush or block.
TEST(ClapFrontEnd, EditorChangesPilingUpAllReachTheHost) {
    g_editor = {};
    Host host;
    const clap_plugin_factory_t* f = clap::plugin_factory();
    const clap_plugin_t* p = f->create_plugin(f, &host.host, "quillaber-qv");
    ASSERT_TRUE(p && p->init(p));
    ASSERT_NE(g_editor.gui, nullptr);
    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    const char* ids[] = {"gain", "octave", "porta_on", "l1_wave", "fx_x_1"};
    const auto load = [&](int n) {
        for (std::size_t i = 0; i < std::size(ids); ++i) {
            g_editor.gui->begin_gesture(ids[i]);
            // Spreads the values over seven steps, shifted by load and parameter. The last load, n
            // = 9, gives gain 27 % 7 = 6, thus 1.0, and octave 28 % 7 = 0, thus 0.0, so a stale
            // value from an earlier load would differ.
            g_editor.gui->set_normalized(ids[i], static_cast<float>((n * 3 + static_cast<int>(i)) % 7) / 6.0f);
            g_editor.gui->end_gesture(ids[i]);
        }
    };
    // Ten loads of 15 calls each and a drag of 3002 make 3152 editor calls with no flush in
    // between, far more than the host's list will take below.
    for (int n = 0; n < 5; ++n) load(n);
    g_editor.gui->begin_gesture("gain");
    for (int step = 0; step < 3000; ++step) g_editor.gui->set_normalized("gain", static_cast<float>(step % 100) / 99.0f);
    g_editor.gui->end_gesture("gain");
    for (int n = 5; n < 10; ++n) load(n);

    // A flush whose list fills up asks, from the main thread, for another one.
    HostParamLog log;
    log.room = 4;
    params->flush(p, nullptr, &log.out);
    // Four events are too few for what is pending, so the flush leaves a remainder and asks once
    // for a main-thread callback; on_main_thread then turns that into a new flush request.
    EXPECT_EQ(host.callbacks, 1);
    const int flushes = host.flushes;
    p->on_main_thread(p);
    EXPECT_EQ(host.flushes, flushes + 1);

    // The rest arrives through blocks.
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    ASSERT_TRUE(p->start_processing(p));
    ClapBlock block64(64);
    clap_process_t& proc = block64.proc;
    proc.out_events = &log.out;
    // With the flush above there is room for 4 + 8 * 4 = 36 events against 3152 calls, so this
    // works only if pending changes are merged per parameter. One begin, value and end for each of
    // five parameters would be 15 events, done well before the last block.
    for (int block = 0; block < 8; ++block) {
        log.room = 4;
        p->process(p, &proc);
    }
    EXPECT_EQ(log.room, 4u);  // the last block had nothing left to send
    EXPECT_EQ(log.unpaired, 0);
    ASSERT_EQ(log.params.size(), std::size(ids));
    for (const char* id : ids) {
        const clap_id hash = karvel::num::param_id_hash(id);
        double v = 0.0;
        ASSERT_TRUE(params->get_value(p, hash, &v));
        // Compared with the plug-in's own value and not with the number passed to set_normalized,
        // as the host is told plain values.
        EXPECT_EQ(log.params[hash].value, v) << id;
        EXPECT_FALSE(log.params[hash].open) << id;
    }
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    g_editor = {};
}

TEST(ClapFrontEnd, ResizingGoesBothWays) {
    g_editor = {};
    Host host;
    const clap_plugin_factory_t* f = clap::plugin_factory();
    const clap_plugin_t* p = f->create_plugin(f, &host.host, "quillaber-qv");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->init(p));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);

    // The host's side: hints, adjust and set reach the editor.
    EXPECT_TRUE(gui->can_resize(p));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1100u);
    EXPECT_EQ(hints.aspect_ratio_height, 700u);
    EXPECT_FALSE(gui->get_resize_hints(p, nullptr));
    uint32_t w = 100, h = 5000;
    ASSERT_TRUE(gui->adjust_size(p, &w, &h));
    EXPECT_EQ(w, 550u);
    EXPECT_EQ(h, 350u);
    EXPECT_FALSE(gui->adjust_size(p, nullptr, &h));
    ASSERT_TRUE(gui->set_size(p, 1650, 1050));
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, 1650u);
    EXPECT_EQ(h, 1050u);
    EXPECT_TRUE(gui->set_scale(p, 1.5));
    EXPECT_EQ(g_editor.scale, 1.5);
    EXPECT_FALSE(gui->set_scale(p, std::nan("")));

    // The editor's side: its requests reach the host, with the host's answer.
    ASSERT_TRUE(g_editor.request);
    // The function is there after init, though this test never calls gui->create. The host's
    // answer has to come back through it each time: accept_resize changes between the two calls,
    // and so must the result.
    EXPECT_TRUE(g_editor.request(1375, 875));
    host.accept_resize = false;
    EXPECT_FALSE(g_editor.request(550, 350));
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{1375, 875}, {550, 350}};
    EXPECT_EQ(host.resize_requests, expected);
    p->destroy(p);
    g_editor = {};

    // A host without the gui extension cannot be asked: the editor gets no request function.
    Host bare;
    // Has to happen before create_plugin. g_editor was cleared above, so an empty request after
    // init means that none was installed and not that an old one was removed.
    bare.offer_gui = false;
    const clap_plugin_t* q = f->create_plugin(f, &bare.host, "quillaber-qv");
    ASSERT_TRUE(q->init(q));
    EXPECT_FALSE(g_editor.request);
    q->destroy(q);
    g_editor = {};
}

// --- VST3 ------------------------------------------------------------------------------------

using namespace Steinberg;
using namespace Steinberg::Vst;

// A stereo output block for a VST3 process call.
struct Vst3Block {
    std::vector<float> l, r;
    float* channels[2];
    AudioBusBuffers out{};
    ProcessData data{};
    explicit Vst3Block(int32 frames)
        : l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames)), channels{l.data(), r.data()} {
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numOutputs = 1;
        // The parameter change and event lists stay null until a test sets them, and the tests
        // with plain output blocks run that way.
        data.outputs = &out;
    }
    Vst3Block(const Vst3Block&) = delete;
    Vst3Block& operator=(const Vst3Block&) = delete;
};

// A VST3 instance made through the factory as a host makes it, processing `frames`-sample blocks.
struct Vst3Playing {
    IPluginFactory* factory = nullptr;
    IAudioProcessor* processor = nullptr;
    IComponent* component = nullptr;
    // Asks the factory for IAudioProcessor and takes IComponent from the same object, so the
    // object is held through two references and the factory through one. The test releases all
    // three itself; as with ClapPlaying, nothing is undone on destruction.
    void start(int32 frames) {
        factory = vst3::create_factory();
        PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
        void* obj = nullptr;
        ASSERT_EQ(factory->createInstance(info.cid, IAudioProcessor_iid, &obj), kResultOk);
        processor = static_cast<IAudioProcessor*>(obj);
        void* comp = nullptr;
        ASSERT_EQ(processor->queryInterface(IComponent_iid, &comp), kResultOk);
        component = static_cast<IComponent*>(comp);
        // Carries the largest block and the sample rate, which VST3 wants to be known before the
        // component is activated; setProcessing comes last.
        ProcessSetup setup{kRealtime, kSample32, frames, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
    }
};

struct Handler : IComponentHandler {
    // One letter per call, b, p or e, with the value for p and 0.0 otherwise. The parameter id is
    // not kept, so edits of several parameters could not be told apart here.
    std::vector<std::pair<char, double>> calls;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // No counting: the handler lives on the test's stack, so its life ends with the scope and not
    // with a last release. The controller has to be told to drop it before that.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(ParamID) override {
        calls.emplace_back('b', 0.0);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID, ParamValue v) override {
        calls.emplace_back('p', v);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID) override {
        calls.emplace_back('e', 0.0);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
};

// A new instance's controller, made through the factory as a host makes it.
IEditController* new_controller(IPluginFactory* f) {
    PClassInfo info{};
    void* obj = nullptr;
    // EXPECT and not ASSERT, as the ASSERT macros work only in functions that return void. obj
    // stays null unless createInstance fills it, which is why the callers check the result.
    EXPECT_EQ(f->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(f->createInstance(info.cid, IEditController_iid, &obj), kResultOk);
    return static_cast<IEditController*>(obj);
}

TEST(Vst3FrontEnd, PlugViewReachesTheEditorAndGesturesReachTheHost) {
    g_editor = {};
    IPluginFactory* f = vst3::create_factory();
    IEditController* controller = new_controller(f);
    ASSERT_NE(controller, nullptr);
    Handler handler;
    controller->setComponentHandler(&handler);

    EXPECT_EQ(controller->createView("other"), nullptr);
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller->createView(ViewType::kEditor), nullptr);  // one view at a time
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), 1100);
    EXPECT_EQ(r.getHeight(), 700);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x99), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(g_editor.opens, 1);
    EXPECT_EQ(g_editor.parent, 0x99u);

    g_editor.gui->begin_gesture("gain");
    g_editor.gui->set_normalized("gain", 0.25f);
    g_editor.gui->end_gesture("gain");
    // Heard during the gesture calls themselves: unlike in the CLAP test, no flush or block comes
    // in between.
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[0].first, 'b');
    EXPECT_EQ(handler.calls[1].first, 'p');
    // VST3 edits carry normalized values, so 0.25 arrives as it was set, with no conversion to a
    // plain value.
    EXPECT_DOUBLE_EQ(handler.calls[1].second, 0.25);
    EXPECT_EQ(handler.calls[2].first, 'e');
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(karvel::num::param_id_hash("gain")), 0.25);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(g_editor.closes, 1);
    // Closing and letting go are two steps: removed closes the editor, release gives up the view,
    // after which createView succeeds again.
    view->release();
    g_editor.request = nullptr;
    IPlugView* again = controller->createView(ViewType::kEditor);
    ASSERT_NE(again, nullptr);  // the old view is gone: a new one may open
    again->release();
    // Detached before the release, as handler is a local object that the controller would
    // otherwise still point to.
    controller->setComponentHandler(nullptr);
    controller->release();
    f->release();
}

// Some hosts let go of the component before its editor view, at project close.
TEST(Vst3FrontEnd, AViewKeepsItsComponentAlive) {
    g_editor = {};
    IPluginFactory* f = vst3::create_factory();
    IEditController* controller = new_controller(f);
    ASSERT_NE(controller, nullptr);
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x99), kPlatformTypeX11EmbedWindowID), kResultOk);
    controller->terminate();
    // Gives up the test's only reference to the component; from here on it is the view that keeps
    // it alive, so getSize below must still reach the editor.
    controller->release();
    EXPECT_EQ(g_editor.destroyed, 0);  // the view still holds the component and its editor
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), 1100);
    EXPECT_EQ(view->removed(), kResultOk);
    // The last reference in the chain: with the view go the component and the editor it owns.
    view->release();
    EXPECT_EQ(g_editor.destroyed, 1);  // the component went with its view
    f->release();
}

// A frame that answers resize requests by resizing the view, as hosts do.
struct Frame : IPlugFrame {
    bool accept = true;
    std::vector<std::pair<int32, int32>> requests;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
        requests.emplace_back(r->getWidth(), r->getHeight());
        if (!accept) return kResultFalse;
        // Calls back into the view while the editor's request is still running, so the front end
        // has to cope with being re-entered here. The new size has therefore reached
        // FakeEditor::set_size by the time the request returns.
        view->onSize(r);
        return kResultTrue;
    }
};

TEST(Vst3FrontEnd, ResizingGoesBothWays) {
    g_editor = {};
    IPluginFactory* f = vst3::create_factory();
    PClassInfo info{};
    ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(f->createInstance(info.cid, IEditController_iid, &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(view->canResize(), kResultTrue);
    // Left and top are not zero, to check that the constraint moves only the right and bottom
    // edges: 100 x 5000 becomes 550 x 350, thus right 560 and bottom 370.
    ViewRect r(10, 20, 110, 5020);
    ASSERT_EQ(view->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.getWidth(), 550);
    EXPECT_EQ(r.getHeight(), 350);
    // Width -40 and the lowest possible height both count as 0, so the result is the minimum width
    // of 550.
    ViewRect reversed(0, 0, -40, INT32_MIN);  // a broken rectangle counts as empty
    ASSERT_EQ(view->checkSizeConstraint(&reversed), kResultTrue);
    EXPECT_EQ(reversed.getWidth(), 550);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    // INT32_MAX - INT32_MIN is 4294967295, or 0xffffffff, which fits uint32 but not int32, so the
    // front end cannot take the difference in int32. The value goes on to set_size uncut.
    ViewRect far(INT32_MIN, 0, INT32_MAX, 700);  // the width overflows int32
    ASSERT_EQ(view->onSize(&far), kResultTrue);
    EXPECT_EQ(g_editor.sizes.back(), std::make_pair(0xffffffffu, 700u));
    ViewRect given(0, 0, 1650, 1050);
    ASSERT_EQ(view->onSize(&given), kResultTrue);
    ViewRect now{};
    ASSERT_EQ(view->getSize(&now), kResultOk);
    EXPECT_EQ(now.getWidth(), 1650);
    EXPECT_EQ(now.getHeight(), 1050);

    // The display scale through the content-scale interface.
    void* scale_obj = nullptr;
    // The query adds a reference on the view, given back by scale->release below.
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &scale_obj), kResultOk);
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(scale_obj);
    EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(g_editor.scale, 2.0);
    scale->release();

    // While attached, the editor's requests go to the frame, which resizes the view.
    Frame frame;
    view->setFrame(&frame);
    // A frame alone is not enough: the request function comes with attached.
    EXPECT_FALSE(g_editor.request);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x99), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(g_editor.request);
    // The full round trip: the request goes to the front end, on to Frame::resizeView, back
    // through onSize and down to FakeEditor::set_size, which notes 1375 x 875.
    EXPECT_TRUE(g_editor.request(1375, 875));
    EXPECT_EQ(g_editor.sizes.back(), std::make_pair(1375u, 875u));
    frame.accept = false;
    EXPECT_FALSE(g_editor.request(550, 350));
    // Still the earlier size: after a refusal the front end must not resize the editor on its own.
    EXPECT_EQ(g_editor.sizes.back(), std::make_pair(1375u, 875u));
    const std::vector<std::pair<int32, int32>> expected{{1375, 875}, {550, 350}};
    EXPECT_EQ(frame.requests, expected);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(g_editor.request) << "the request goes with the window";
    // frame is a local object, so the view lets go of its pointer before the test ends.
    view->setFrame(nullptr);
    view->release();
    controller->release();
    f->release();
    g_editor = {};
}

// Events for both formats' allocation tests: notes, MIDI and parameter changes; `pairs` of
// them, a pair every four samples (past 64 pairs, several on a sample).
struct ClapInput {
    std::vector<clap_event_param_value_t> params;
    std::vector<clap_event_note_t> notes;
    std::vector<const clap_event_header_t*> order;
    clap_input_events_t in{};
    explicit ClapInput(uint32_t pairs = 16) {
        for (uint32_t i = 0; i < pairs; ++i) {
            clap_event_param_value_t p{};
            // The remainder keeps offsets inside a 256-frame block however many pairs there are:
            // the highest are 63 * 4 = 252 for a parameter change and 253 for the note after it.
            p.header = {sizeof(p), i % 64 * 4, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            p.param_id = karvel::num::param_id_hash("gain");
            // -1 is CLAP's wildcard: the change applies to the parameter as a whole and not to a
            // single note.
            p.note_id = p.port_index = p.channel = p.key = -1;
            p.value = 0.05 * i;
            params.push_back(p);
            clap_event_note_t n{};
            n.header = {sizeof(n), i % 64 * 4 + 1, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
            n.note_id = -1;
            n.key = static_cast<int16_t>(60 + i % 16);
            n.velocity = 0.5;
            notes.push_back(n);
        }
        // Pointers are taken only when both vectors are complete, as a push_back could move their
        // elements. The list alternates parameter change and note, so 16 pairs give 32 events.
        for (std::size_t i = 0; i < params.size(); ++i) {
            order.push_back(&params[i].header);
            order.push_back(&notes[i].header);
        }
        in.ctx = this;
        in.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const ClapInput*>(l->ctx)->order.size());
        };
        in.get = [](const clap_input_events_t* l, uint32_t i) { return static_cast<const ClapInput*>(l->ctx)->order[i]; };
    }
};

TEST(ClapFrontEnd, ProcessDoesNotAllocate) {
    ClapPlaying playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(256));
    const clap_plugin_t* p = playing.plugin;
    ClapBlock block(256);
    clap_process_t& proc = block.proc;
    ClapInput input;
    Collected collected;
    proc.in_events = &input.in;
    proc.out_events = &collected.out;
    // Whatever is set up once, on the first block, happens here and stays out of the count below.
    p->process(p, &proc);  // warm-up
    {
        tarnel_test::AllocationScope scope;
        for (int i = 0; i < 8; ++i) p->process(p, &proc);
        EXPECT_EQ(scope.count(), 0u);
    }
    // A block with more events than the instance holds at once is played in pieces, still
    // without allocating.
    ClapInput crowded(10'000);
    // The list was built outside the counted scope, since filling its vectors allocates; 10,000
    // pairs are 20,000 events for a single 256-frame block.
    proc.in_events = &crowded.in;
    {
        tarnel_test::AllocationScope scope;
        p->process(p, &proc);
        EXPECT_EQ(scope.count(), 0u);
    }
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

struct OneQueue : IParamValueQueue {
    ParamID id = 0;
    int32 points = 16;  // one every eight samples, past 32 several on a sample
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return points; }
    tresult PLUGIN_API getPoint(int32 i, int32& offset, ParamValue& value) override {
        // Offsets run 0, 8 and so on up to 248 and then start over, so any number of points stays
        // inside a 256-sample block; values go from 0 to 0.75.
        offset = i % 32 * 8;
        value = 0.05 * (i % 16);
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

struct TwoQueues : IParameterChanges {
    OneQueue queues[2];
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return 2; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 i) override { return i >= 0 && i < 2 ? &queues[i] : nullptr; }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

struct Notes : IEventList {
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return 16; }
    tresult PLUGIN_API getEvent(int32 i, Event& e) override {
        e = Event{};
        // Each even event starts a note and the odd one after it ends the same pitch ten samples
        // later, as i / 2 is equal for both: events 2 and 3 are on at 20 and off at 30, both with
        // pitch 61. The last offset is 150.
        e.type = i % 2 ? Event::kNoteOffEvent : Event::kNoteOnEvent;
        e.sampleOffset = i * 10;
        // Note-on and note-off share a union and both begin with channel and pitch, so writing the
        // pitch through noteOn serves the note-off events as well.
        e.noteOn.pitch = static_cast<int16>(60 + i / 2);
        e.noteOn.velocity = 0.5f;
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

TEST(Vst3FrontEnd, ProcessDoesNotAllocate) {
    Vst3Playing playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(256));
    IPluginFactory* f = playing.factory;
    IAudioProcessor* processor = playing.processor;
    IComponent* component = playing.component;
    Vst3Block block(256);
    ProcessData& data = block.data;
    TwoQueues changes;
    // The two queues take different routes: the first names a parameter of the instrument, the
    // second a controller in the front end's own range of MIDI parameters.
    changes.queues[0].id = karvel::num::param_id_hash("gain");
    changes.queues[1].id = vst3::k_midi_param_base + 1;  // channel 1, mod wheel
    Notes notes;
    data.inputParameterChanges = &changes;
    data.inputEvents = &notes;
    processor->process(data);  // warm-up
    {
        tarnel_test::AllocationScope scope;
        for (int i = 0; i < 8; ++i) processor->process(data);
        EXPECT_EQ(scope.count(), 0u);
    }
    // Queues with more points than the instance holds at once: played in pieces, still
    // without allocating.
    changes.queues[0].points = changes.queues[1].points = 10'000;
    {
        // Both queues now report 10,000 points, 20,000 in one block. OneQueue computes its points
        // on request, so the fakes add no allocations of their own to the count.
        tarnel_test::AllocationScope scope;
        processor->process(data);
        EXPECT_EQ(scope.count(), 0u);
    }
    // Undoes Vst3Playing::start in reverse order, then gives back its three references.
    processor->setProcessing(false);
    component->setActive(false);
    component->release();
    processor->release();
    f->release();
}

// --- what the instrument throws stays inside the plug-in ---------------------------------------

using tarnel_test::ClapMemoryStreams;

TEST(ClapFrontEnd, ThrowingInstrumentAnswersFailureAndKeepsTheHostAlive) {
    g_editor = {};
    g_throws = {};
    ClapPlaying playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(64));
    const Host& host = playing.host;
    const clap_plugin_t* p = playing.plugin;
    ClapBlock block(64);
    clap_process_t& proc = block.proc;

    g_throws.process = true;
    // Taken now because start may have asked for callbacks already; the check below is on the
    // difference.
    const int callbacks = host.callbacks;
    EXPECT_EQ(p->process(p, &proc), CLAP_PROCESS_ERROR);
    EXPECT_EQ(host.callbacks, callbacks + 1);  // the failure is logged on the main thread
    p->on_main_thread(p);
    g_throws.process = false;
    // The engine is free again: the next block plays and the instance can stop.
    EXPECT_EQ(p->process(p, &proc), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(g_throws.played, 1);

    const auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    ASSERT_NE(state, nullptr);
    ClapMemoryStreams saved;
    // Saved while the instrument still works, so the later load fails on the throw and not on bad
    // data.
    ASSERT_TRUE(state->save(p, &saved.out));
    g_throws.state = true;
    ClapMemoryStreams failed;
    EXPECT_FALSE(state->save(p, &failed.out));
    EXPECT_FALSE(state->load(p, &saved.in));
    g_throws.state = false;

    const auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0x42;
    g_throws.editor = true;
    EXPECT_FALSE(gui->set_parent(p, &window));
    g_throws.editor = false;
    // The gui outlasts a failed open: a second set_parent is accepted without another create, once
    // the editor stops throwing.
    EXPECT_TRUE(gui->set_parent(p, &window));
    gui->destroy(p);

    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

struct Vst3MemoryStream : IBStream {
    // Writes go to the end while reads begin at the start and move on separately, so a stream that
    // was just written can be read from its first byte without a seek, which it refuses.
    std::string bytes;
    std::size_t at = 0;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* buffer, int32 size, int32* done) override {
        // The position never passes the size, so the subtraction cannot wrap. A read at the end
        // delivers 0 bytes and still answers kResultOk.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (done) *done = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 size, int32* done) override {
        bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
        if (done) *done = size;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
};

TEST(Vst3FrontEnd, ThrowingInstrumentAnswersFailureAndKeepsTheHostAlive) {
    g_editor = {};
    g_throws = {};
    Vst3Playing playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(64));
    IPluginFactory* f = playing.factory;
    IAudioProcessor* processor = playing.processor;
    IComponent* component = playing.component;
    void* ctrl = nullptr;
    // A third reference to the same object, so with the factory's this test has four releases to
    // make.
    ASSERT_EQ(processor->queryInterface(IEditController_iid, &ctrl), kResultOk);
    auto* controller = static_cast<IEditController*>(ctrl);
    Vst3Block block(64);
    ProcessData& data = block.data;

    g_throws.process = true;
    EXPECT_EQ(processor->process(data), kInternalError);
    g_throws.process = false;
    EXPECT_EQ(processor->process(data), kResultOk);
    EXPECT_EQ(g_throws.played, 1);

    Vst3MemoryStream saved;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    g_throws.state = true;
    // A separate stream, so that nothing a failed save may have written ends up in the bytes
    // handed to setState.
    Vst3MemoryStream failed;
    EXPECT_EQ(component->getState(&failed), kResultFalse);
    EXPECT_EQ(component->setState(&saved), kResultFalse);
    g_throws.state = false;

    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    g_throws.editor = true;
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), kPlatformTypeX11EmbedWindowID), kInternalError);
    g_throws.editor = false;
    // Second attempt on the same view: a failed attached must leave it free to be attached again.
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), kPlatformTypeX11EmbedWindowID), kResultOk);
    view->removed();
    view->release();

    processor->setProcessing(false);
    // Has to succeed after all the failures, which shows that a thrown block did not leave the
    // engine held.
    EXPECT_EQ(component->setActive(false), kResultOk);
    controller->release();
    component->release();
    processor->release();
    f->release();
}

// --- what fails on the audio thread is logged elsewhere -----------------------------------------

// Collects what a front end logs, with the thread each line came from.
class LogCapture final : public spdlog::sinks::base_sink<std::mutex> {
public:
    struct Line {
        std::size_t thread = 0;
        std::string text;
    };
    std::vector<Line> lines() {
        // The sink's own mutex, which base_sink holds while it calls sink_it_; without it a test
        // could read lines_ while the task thread appends. The caller gets a copy to look through
        // after the lock is gone.
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is a view that need not last beyond this call, so the text is copied. The
        // thread id is the one spdlog stored with the message when it was logged.
        lines_.push_back({msg.thread_id, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Line> lines_;
};

// A LogCapture on one front end's logger, for the life of the object.
struct CapturedLog {
    // Declared first because level is initialised from it, and members are set up in declaration
    // order.
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<LogCapture> capture = std::make_shared<LogCapture>();
    spdlog::level::level_enum level;
    explicit CapturedLog(const char* target) : logger(karvel::log::get_logger(target)), level(logger->level()) {
        // spdlog does not guard a logger's sink list, so the capture has to go in before another
        // thread can log.
        logger->sinks().push_back(capture);
        // Errors and above only, which keeps informational lines out and lets the tests expect
        // exact line counts.
        logger->set_level(spdlog::level::err);
    }
    ~CapturedLog() {
        auto& sinks = logger->sinks();
        // Takes out this capture alone and leaves the other sinks; with the level put back as
        // well, later tests find the logger as it was.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), capture), sinks.end());
        logger->set_level(level);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
};

// A host event list that throws when read.
struct ThrowingEvents {
    clap_input_events_t in{};
    ThrowingEvents() {
        // Reports one event, so that the front end has a reason to call get, which throws.
        in.size = [](const clap_input_events_t*) -> uint32_t { return 1; };
        in.get = [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* {
            throw std::runtime_error("host list");
        };
    }
};

TEST(ClapFrontEnd, AudioThreadFailuresAreLoggedOnTheMainThread) {
    g_editor = {};
    g_throws = {};
    CapturedLog log(clap::k_log_target);
    ClapPlaying playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(64));
    const clap_plugin_t* p = playing.plugin;
    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    ThrowingEvents hostile;
    ClapBlock block(64);
    // Set only now: start_processing calls the instrument's reset, and the one inside start() has
    // to succeed.
    g_throws.reset = true;
    std::size_t audio_thread = 0;
    std::thread audio([&] {
        // The same id function that spdlog uses for its messages, so the two can be compared
        // below.
        audio_thread = spdlog::details::os::thread_id();
        p->stop_processing(p);
        // Four failures follow: start_processing and reset through the throwing instrument, flush
        // and process through the throwing host list. The stop before them must add none.
        EXPECT_FALSE(p->start_processing(p));
        p->reset(p);
        params->flush(p, &hostile.in, nullptr);
        block.proc.in_events = &hostile.in;
        EXPECT_EQ(p->process(p, &block.proc), CLAP_PROCESS_ERROR);
    });
    // Joined before the flag is cleared and the results are read, as g_throws, audio_thread and
    // the host's counters are not atomic.
    audio.join();
    g_throws.reset = false;
    // Nothing may be written yet: on the audio thread the failures are only noted and the host is
    // asked for a callback.
    EXPECT_TRUE(log.capture->lines().empty());
    EXPECT_GE(playing.host.callbacks, 1);
    p->on_main_thread(p);
    const auto lines = log.capture->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].thread, audio_thread);
    // The first failure in full and the rest as a number: reset, flush and process are the 3.
    EXPECT_EQ(lines[0].text, "start_processing failed: reset (and 3 more failures)");
    p->on_main_thread(p);
    EXPECT_EQ(log.capture->lines().size(), 1u);  // reported once
    // No stop_processing ahead of this, as the failed start left the instance not processing.
    p->deactivate(p);
    p->destroy(p);
}

TEST(Vst3FrontEnd, AudioThreadFailuresAreLoggedOffTheAudioThread) {
    g_editor = {};
    g_throws = {};
    CapturedLog log(vst3::k_log_target);
    Vst3Playing playing;
    ASSERT_NO_FATAL_FAILURE(playing.start(64));
    g_throws.reset = true;
    std::size_t audio_thread = 0;
    std::thread audio([&] {
        audio_thread = spdlog::details::os::thread_id();
        // Stopping has to succeed even with the flag set; it is the start after it that runs into
        // the throwing reset.
        EXPECT_EQ(playing.processor->setProcessing(false), kResultOk);
        EXPECT_EQ(playing.processor->setProcessing(true), kInternalError);
    });
    audio.join();
    g_throws.reset = false;
    // The task thread logs it within a few milliseconds.
    for (int i = 0; i < 5000 && log.capture->lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above gives up after about five seconds, so a line that never comes fails the size
    // check instead of hanging the test.
    const auto lines = log.capture->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].thread, audio_thread);
    // A single failure, so no count follows. No host callback was needed either: the task thread
    // does here what on_main_thread does in the CLAP test.
    EXPECT_EQ(lines[0].text, "setProcessing failed: reset");
    EXPECT_EQ(playing.component->setActive(false), kResultOk);
    playing.component->release();
    playing.processor->release();
    playing.factory->release();
}

#ifdef TARNEL_THREAD_CHECKS
// Checked builds stop at a main-thread call that arrives on another thread.
TEST(FrontEndDeathTest, MainThreadCallsFromAnotherThreadFailTheCheck) {
    // Runs each death test in a freshly started process instead of a bare fork, which matters
    // because threads may already be running and the statements start more.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Everything up to init happens on the main thread and only activate moves to another one, so
    // the expected message can be put down to that call. EXPECT_DEATH looks for it in the child's
    // error output.
    EXPECT_DEATH(
        {
            Host host;
            const clap_plugin_factory_t* f = clap::plugin_factory();
            const clap_plugin_t* p = f->create_plugin(f, &host.host, "quillaber-qv");
            p->init(p);
            std::thread([p] { p->activate(p, 48000.0, 1, 64); }).join();
        },
        "wrong thread");
    EXPECT_DEATH(
        {
            IPluginFactory* f = vst3::create_factory();
            PClassInfo info{};
            f->getClassInfo(0, &info);
            void* obj = nullptr;
            f->createInstance(info.cid, IComponent_iid, &obj);
            auto* component = static_cast<IComponent*>(obj);
            std::thread([component] { component->setActive(true); }).join();
        },
        "wrong thread");
}
#endif

}  // namespace
}  // namespace wrapper
