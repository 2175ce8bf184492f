// The format front ends around a test instrument with an editor: the CLAP gui extension and
// the VST3 plug view reach the editor, and editor gestures reach the host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../core/fake_plugin.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "karvel/src/util/numeric.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "wrapper/clap/clap_plugin.h"
#include "wrapper/vst3/vst3_factory.h"
#include "wrapper/vst3/vst3_util.h"

namespace wrapper {
namespace {

struct EditorLog {
    int opens = 0;
    int closes = 0;
    std::uint64_t parent = 0;
    GuiContext* gui = nullptr;
};
EditorLog g_editor;

class FakeEditor final : public EditorView {
public:
    void size(std::uint32_t& w, std::uint32_t& h) const override {
        w = 1100;
        h = 700;
    }
    bool open(const ParentWindow& parent) override {
        ++g_editor.opens;
        g_editor.parent = parent.x11_window;
        return true;
    }
    void close() override { ++g_editor.closes; }
};

class EditorPlugin final : public Plugin {
public:
    testing::FakePlugin inner;
    std::vector<karvel::params::ParamListEntry> list_params() const override { return inner.list_params(); }
    FieldMap save_fields() const override { return inner.save_fields(); }
    void restore_fields(const FieldMap& f) override { inner.restore_fields(f); }
    bool initialize(const BufferConfig& c) override { return inner.initialize(c); }
    void reset() override { inner.reset(); }
    ProcessStatus process(ProcessContext& ctx) override { return inner.process(ctx); }
    std::unique_ptr<EditorView> create_editor(GuiContext& gui) override {
        g_editor.gui = &gui;
        return std::make_unique<FakeEditor>();
    }
};

}  // namespace

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<EditorPlugin>(); }

namespace {

// --- CLAP ------------------------------------------------------------------------------------

struct Host {
    clap_host_t host{};
    clap_host_params_t params{};
    int flushes = 0;
    Host() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &static_cast<Host*>(h->host_data)->params : nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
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
            if (h->type == CLAP_EVENT_PARAM_VALUE) v = reinterpret_cast<const clap_event_param_value_t*>(h)->value;
            self->events.emplace_back(h->type, v);
            return true;
        };
    }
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
    g_editor.gui->set_normalized("no_such_param", 1.0f);
    EXPECT_EQ(host.flushes, 3);
    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    double v = 0.0;
    ASSERT_TRUE(params->get_value(p, karvel::num::param_id_hash("octave"), &v));
    EXPECT_EQ(v, 6.0);  // 0..6 steps
    Collected out;
    params->flush(p, nullptr, &out.out);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[0].first, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.events[1].first, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.events[1].second, 6.0);
    EXPECT_EQ(out.events[2].first, CLAP_EVENT_PARAM_GESTURE_END);

    gui->destroy(p);
    EXPECT_EQ(g_editor.closes, 1);
    p->destroy(p);
}

// --- VST3 ------------------------------------------------------------------------------------

using namespace Steinberg;
using namespace Steinberg::Vst;

struct Handler : IComponentHandler {
    std::vector<std::pair<char, double>> calls;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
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

TEST(Vst3FrontEnd, PlugViewReachesTheEditorAndGesturesReachTheHost) {
    g_editor = {};
    IPluginFactory* f = vst3::create_factory();
    PClassInfo info{};
    ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(f->createInstance(info.cid, IEditController_iid, &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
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
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[0].first, 'b');
    EXPECT_EQ(handler.calls[1].first, 'p');
    EXPECT_DOUBLE_EQ(handler.calls[1].second, 0.25);
    EXPECT_EQ(handler.calls[2].first, 'e');
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(karvel::num::param_id_hash("gain")), 0.25);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(g_editor.closes, 1);
    view->release();
    IPlugView* again = controller->createView(ViewType::kEditor);
    ASSERT_NE(again, nullptr);  // the old view is gone: a new one may open
    again->release();
    controller->setComponentHandler(nullptr);
    controller->release();
    f->release();
}

}  // namespace
}  // namespace wrapper
