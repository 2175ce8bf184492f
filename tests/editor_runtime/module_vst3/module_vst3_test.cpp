// The module's editor through the VST3 C ABI: the controller creates the view, the host's
// frame offers a run loop (timer and descriptors), the view opens in an X11 window and draws.
// With the XTest extension a user clicks and types in the window while the host processes
// audio: page tabs, the footer keyboard, the preset browser and the zoom picker.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <cstdlib>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

#include "module_library.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "wrapper/vst3/vst3_util.h"

#include "tests/editor_runtime/effects_page_places.h"
#include "tests/editor_runtime/main_page_places.h"
#include "tests/support/private_x_server.h"
#include "tests/support/vst3_timer_loop.h"
#include "tests/support/x11_host_window.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using wrapper::vst3::iid_equal;

using tarnel_test::X11HostWindow;

IPluginFactory* factory() {
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (*)();
    auto path = wrapper::testing::vst3_module_path();
    auto entry = reinterpret_cast<EntryFn>(wrapper::testing::module_symbol("ModuleEntry", path));
    auto get = reinterpret_cast<FactoryFn>(wrapper::testing::module_symbol("GetPluginFactory", path));
    if (!entry || !get) return nullptr;
    static bool entered = entry(nullptr);
    return entered ? get() : nullptr;
}

const TUID k_cid = {'q', 'u', 'i', 'l', 'l', 'a', 'b', 'e', 'r', '_', 'q', 'v', '_', 't', 'n', '_'};

// The host side: a plug frame that offers a run loop.
struct HostFrame : IPlugFrame, tarnel_test::Vst3TimerLoop {
    std::vector<std::pair<Linux::IEventHandler*, int>> fds;
    int resize_requests = 0;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (iid_equal(iid, FUnknown_iid) || iid_equal(iid, IPlugFrame_iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (iid_equal(iid, Linux::IRunLoop_iid)) {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
        ++resize_requests;
        return view->onSize(r);
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override {
        fds.emplace_back(h, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
        std::erase_if(fds, [h](const auto& p) { return p.first == h; });
        return kResultOk;
    }
    // Called once per turn after the timer (the host's audio, in the tests that run it).
    std::function<void()> each_turn;

    // One turn of the host's loop: readable descriptors, the timer, then the turn's work.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            std::vector<pollfd> polled;
            for (const auto& f : fds) polled.push_back({f.second, POLLIN, 0});
            if (!polled.empty() && ::poll(polled.data(), polled.size(), 0) > 0) {
                const auto handlers = fds;  // a callback may change the list
                for (std::size_t k = 0; k < polled.size(); ++k)
                    if ((polled[k].revents & POLLIN) != 0) handlers[k].first->onFDIsSet(polled[k].fd);
            }
            if (timer) timer->onTimer();
            if (each_turn) each_turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST(ModuleEditorVst3, OpensInTheHostWindowAndDraws) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    X11HostWindow host(1200, 800);
    if (!host.display) GTEST_SKIP() << "cannot open the X display";
    const Window parent = host.window;

    IPluginFactory* f = factory();
    ASSERT_NE(f, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(f->createInstance(reinterpret_cast<FIDString>(k_cid), IComponent_iid, &obj), kResultOk);
    auto* component = static_cast<IComponent*>(obj);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    void* ctl = nullptr;
    ASSERT_EQ(component->queryInterface(IEditController_iid, &ctl), kResultOk);
    auto* controller = static_cast<IEditController*>(ctl);

    HostFrame frame;
    for (int round = 0; round < 2; ++round) {
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect rect{};
        ASSERT_EQ(view->getSize(&rect), kResultOk);
        EXPECT_EQ(rect.right - rect.left, 1100);
        EXPECT_EQ(rect.bottom - rect.top, 700);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_NE(frame.timer, nullptr) << "the view registers a timer with the host's run loop";
        // Drive the run loop until the editor has drawn; a busy machine (CI runs the suites in
        // parallel) can take far longer than a few frames, so poll up to a generous deadline.
        std::size_t colours = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            frame.run(20);
            colours = host.colours_in(1100, 700);
        } while (colours <= 8u && std::chrono::steady_clock::now() < deadline);
        EXPECT_GT(colours, 8u) << "the editor left the host window blank";

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(frame.timer, nullptr);
        EXPECT_TRUE(frame.fds.empty());
        view->release();
    }
    EXPECT_EQ(frame.resize_requests, 0) << "nothing changed the editor's scale";

    // The host may resize the view within the editor's range, and tell it the display scale.
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect wide(0, 0, 5000, 5000);
    ASSERT_EQ(view->checkSizeConstraint(&wide), kResultTrue);
    EXPECT_EQ(wide.getWidth(), 1925);
    EXPECT_EQ(wide.getHeight(), 1225);
    ViewRect given(0, 0, 1320, 840);
    EXPECT_EQ(view->onSize(&given), kResultTrue);
    ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.getWidth(), 1320);
    // A host that sets sizes without checking them first gets the adjusted size.
    const std::pair<ViewRect, std::pair<int32, int32>> unadjusted[] = {{{0, 0, 16384, 16384}, {1925, 1225}},
                                                                       {{0, 0, 4000, 100}, {1100, 700}},
                                                                       {{10, 10, 0, 0}, {1100, 700}},
                                                                       {{0, 0, 1650, 840}, {1320, 840}}};
    for (auto [asked, kept] : unadjusted) {
        EXPECT_EQ(view->onSize(&asked), kResultTrue);
        ASSERT_EQ(view->getSize(&rect), kResultOk);
        EXPECT_EQ(std::make_pair(rect.getWidth(), rect.getHeight()), kept) << asked.getWidth() << " x " << asked.getHeight();
    }
    ASSERT_EQ(view->onSize(&given), kResultTrue);
    void* scale = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &scale), kResultOk);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(1.5f), kResultTrue);
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.getWidth(), 1980);
    EXPECT_EQ(rect.getHeight(), 1260);
    // A display scale of 8 would make it 10560 x 6720 (8800 x 5600 at the base size): it is held
    // to a 5K screen at the editor's aspect instead, and the size check says so.
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(8.0f), kResultTrue);
    static_cast<IPlugViewContentScaleSupport*>(scale)->release();
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(std::make_pair(rect.getWidth(), rect.getHeight()), std::make_pair(4526, 2880));
    ViewRect huge(0, 0, 16384, 16384);
    ASSERT_EQ(view->checkSizeConstraint(&huge), kResultTrue);
    EXPECT_EQ(std::make_pair(huge.getWidth(), huge.getHeight()), std::make_pair(4526, 2880));
    view->release();
    controller->release();
    component->terminate();
    component->release();
    f->release();
}

}  // namespace

// Xlib's XTest after the code above: its macros clash with C++ names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The host's side of the editor's gestures: every value it is told, by parameter, and in order
// the begin ('b'), perform ('v') and end ('e') calls.
struct Handler : IComponentHandler {
    std::vector<std::pair<ParamID, ParamValue>> values;
    std::vector<std::pair<char, ParamID>> gestures;
    // The newest value the host was told for `id`.
    std::optional<ParamValue> last_value(ParamID id) const {
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (it->first == id) return it->second;
        return std::nullopt;
    }
    tresult PLUGIN_API queryInterface(const TUID id, void** obj) override {
        if (iid_equal(id, FUnknown_iid) || iid_equal(id, IComponentHandler_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(ParamID id) override {
        gestures.emplace_back('b', id);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
        values.emplace_back(id, v);
        gestures.emplace_back('v', id);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        gestures.emplace_back('e', id);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
};

// The saved state, as the host keeps it.
struct StateStream : IBStream {
    std::string data;
    tresult PLUGIN_API queryInterface(const TUID id, void** obj) override {
        if (iid_equal(id, FUnknown_iid) || iid_equal(id, IBStream_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void*, int32, int32* n) override {
        if (n) *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 bytes, int32* written) override {
        data.append(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes));
        if (written) *written = bytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64* result) override {
        if (result) *result = static_cast<int64>(data.size());
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = static_cast<int64>(data.size());
        return kResultOk;
    }
};

std::string utf8_of(const char16* text) {
    std::string out;
    for (const char16* c = text; *c; ++c) out.push_back(static_cast<char>(*c));
    return out;
}

// The module in a host window of an X server of its own, processing one block of 512 samples
// per turn of the host's loop and keeping the loudest sample; a user's pointer and keys reach
// it through XTest. Whatever was opened is closed in order when it goes.
// One real-time block of stereo samples, as many as `left` holds, with the given events.
void process_block_of(IAudioProcessor* processor, std::vector<float>& left, std::vector<float>& right,
                      IEventList* events = nullptr) {
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(left.size());
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = events;
    processor->process(data);
}

class PlayingModule {
public:
    PlayingModule() = default;
    PlayingModule(const PlayingModule&) = delete;
    PlayingModule& operator=(const PlayingModule&) = delete;

    ~PlayingModule() {
        if (view_) {
            if (attached_) view_->removed();
            view_->release();
        }
        if (processor_) {
            if (processing_) processor_->setProcessing(false);
            if (active_) component_->setActive(false);
            processor_->release();
        }
        if (controller_) controller_->release();
        if (component_) {
            if (initialized_) component_->terminate();
            component_->release();
        }
        if (factory_) factory_->release();
    }

    // Why the test cannot run on this machine (no Xvfb, no display, no XTest), or empty.
    std::string unavailable() {
        // An X server of the test's own: the fake input must meet no other suite's windows.
        if (!server_.start()) return "cannot start Xvfb";
        host_.emplace(1200, 800);
        if (!host_->display) return "cannot open the X display";
        int xt_event = 0, xt_error = 0, xt_major = 0, xt_minor = 0;
        if (!XTestQueryExtension(host_->display, &xt_event, &xt_error, &xt_major, &xt_minor)) return "no XTEST";
        return {};
    }

    // Loads the module, starts its audio and waits until the editor has drawn in the window.
    ::testing::AssertionResult open() {
        factory_ = factory();
        if (!factory_) return ::testing::AssertionFailure() << "no factory";
        void* obj = nullptr;
        if (factory_->createInstance(reinterpret_cast<FIDString>(k_cid), IComponent_iid, &obj) != kResultOk)
            return ::testing::AssertionFailure() << "no component";
        component_ = static_cast<IComponent*>(obj);
        if (component_->initialize(nullptr) != kResultOk) return ::testing::AssertionFailure() << "initialize failed";
        initialized_ = true;
        void* ctl = nullptr;
        if (component_->queryInterface(IEditController_iid, &ctl) != kResultOk)
            return ::testing::AssertionFailure() << "no edit controller";
        controller_ = static_cast<IEditController*>(ctl);
        void* proc = nullptr;
        if (component_->queryInterface(IAudioProcessor_iid, &proc) != kResultOk)
            return ::testing::AssertionFailure() << "no audio processor";
        processor_ = static_cast<IAudioProcessor*>(proc);
        if (controller_->setComponentHandler(&handler) != kResultOk)
            return ::testing::AssertionFailure() << "handler refused";

        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        if (processor_->setupProcessing(setup) != kResultOk)
            return ::testing::AssertionFailure() << "setupProcessing failed";
        if (component_->setActive(true) != kResultOk) return ::testing::AssertionFailure() << "setActive failed";
        active_ = true;
        if (processor_->setProcessing(true) != kResultOk) return ::testing::AssertionFailure() << "setProcessing failed";
        processing_ = true;
        frame.each_turn = [this] { process_block(); };

        view_ = controller_->createView(ViewType::kEditor);
        if (!view_) return ::testing::AssertionFailure() << "no editor view";
        view_->setFrame(&frame);
        if (view_->attached(reinterpret_cast<void*>(host_->window), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return ::testing::AssertionFailure() << "the view did not attach";
        attached_ = true;
        const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host_->colours_in(1100, 700) <= 8u && std::chrono::steady_clock::now() < drawn_by) frame.run(20);
        if (host_->colours_in(1100, 700) <= 8u)
            return ::testing::AssertionFailure() << "the editor left the host window blank";
        return ::testing::AssertionSuccess();
    }

    // Takes the view out of the window, as a host does when the user closes the editor.
    tresult remove_view() {
        attached_ = false;
        return view_->removed();
    }

    IComponent* component() const { return component_; }
    IEditController* controller() const { return controller_; }
    IPlugView* view() const { return view_; }
    Display* display() const { return host_->display; }
    Window window() const { return host_->window; }

    // The id of the parameter titled `title`, or 0xffffffff.
    ParamID param_id(const char* title) const {
        for (int32 i = 0; i < controller_->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) == kResultOk && utf8_of(info.title) == title) return info.id;
        }
        return 0xffffffffu;
    }
    // The text the controller gives for `value` of `id` (empty when it gives none).
    std::string value_text(ParamID id, ParamValue value) const {
        String128 text{};
        return controller_->getParamStringByValue(id, value, text) == kResultOk ? utf8_of(text) : std::string();
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
        XFlush(display());
    }
    void button(bool down) {
        XTestFakeButtonEvent(display(), 1, down ? True : False, CurrentTime);
        XFlush(display());
    }
    // Raises the window and points at (x, y), ready for a press.
    void point_at(int x, int y) {
        XRaiseWindow(display(), window());
        move(x, y);
        frame.run(2);
    }
    void click(int x, int y) { drag(x, y, 0, 0, 0); }
    // A press at (x, y), `steps` moves to (x + dx, y + dy), a release.
    void drag(int x, int y, int dx, int dy, int steps = 3) {
        point_at(x, y);
        button(true);
        frame.run(2);
        for (int i = 1; i <= steps; ++i) {
            move(x + dx * i / steps, y + dy * i / steps);
            frame.run(2);
        }
        button(false);
        frame.run(6);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display(), sym);
        XTestFakeKeyEvent(display(), code, True, CurrentTime);
        XTestFakeKeyEvent(display(), code, False, CurrentTime);
        XFlush(display());
        frame.run(3);
    }
    // The pixels of a w x h area of the window, as the X server shows them.
    std::vector<unsigned long> pixels(int x, int y, int w, int h) {
        XRaiseWindow(display(), window());
        XSync(display(), False);
        std::vector<unsigned long> out;
        if (XImage* img = XGetImage(display(), window(), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                    ZPixmap)) {
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) out.push_back(XGetPixel(img, i, j));
            XDestroyImage(img);
        }
        return out;
    }
    // Turns the host's loop until `done` holds or `seconds` have passed; what `done` says last.
    template <typename Done>
    bool run_until(Done done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) frame.run(4);
        return done();
    }
    // The keyboard focus, taken by clicking an empty part of the page.
    bool take_focus() {
        return host_->click_until_focused([this] { click(600, 400); });
    }
    // Clicks (x, y) until the w x h area at (ax, ay) changes: a page tab shows its page. A
    // loaded machine can handle a click too late to show within a few seconds; a tab clicked
    // twice is the same page.
    bool click_until_changed(int x, int y, int ax, int ay, int w, int h) {
        const auto before = pixels(ax, ay, w, h);
        return run_until(
            [&] {
                click(x, y);
                return run_until([&] { return pixels(ax, ay, w, h) != before; }, 4);
            },
            15);
    }
    // Turns the host's loop until `turns` turns in a row processed silence, or `seconds` have
    // passed: a released note has faded, however late the release reached the editor.
    bool run_until_silent(int turns, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (int quiet = 0; quiet < turns;) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            peak = 0.0f;
            frame.run(1);
            quiet = peak < 0.01f ? quiet + 1 : 0;
        }
        return true;
    }

    Handler handler;
    HostFrame frame;
    float peak = 0.0f;

private:
    void process_block() {
        process_block_of(processor_, left_, right_);
        for (std::size_t i = 0; i < left_.size(); ++i) peak = std::max({peak, std::fabs(left_[i]), std::fabs(right_[i])});
    }

    // The window closes before its X server stops.
    tarnel_test::PrivateXServer server_;
    std::optional<X11HostWindow> host_;
    IPluginFactory* factory_ = nullptr;
    IComponent* component_ = nullptr;
    IEditController* controller_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IPlugView* view_ = nullptr;
    bool initialized_ = false, active_ = false, processing_ = false, attached_ = false;
    std::vector<float> left_ = std::vector<float>(512), right_ = std::vector<float>(512);
};

// Positions in the editor at 100 %, 1100 x 700 (the headless tests click the same places).
constexpr int k_fx_tab[2] = {855, 26};
constexpr int k_browse[2] = {300, 26};
constexpr int k_zoom[2] = {1055, 26};
constexpr int k_zoom_75[2] = {1055, 91};
constexpr int k_c4[2] = {473, 689};  // the 22nd of 50 white keys from C1, x 3..1097, y 641..697
constexpr int k_mod_tab[2] = {788, 26};
constexpr int k_add_route[2] = {1064, 419};  // "+ Add" on the modulation page
constexpr int k_routing_head[2] = {3, 408};  // the routing list's header (the chain's rows on the effects page)

TEST(ModuleEditorVst3, AUserPlaysBrowsesSwitchesPagesAndZoomsWhileAudioRuns) {
    PlayingModule m;
    if (const std::string why = m.unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.take_focus()) << "the editor never got the keyboard focus";

    // A page tab: the page area changes.
    EXPECT_TRUE(m.click_until_changed(k_fx_tab[0], k_fx_tab[1], 3, 55, 400, 30)) << "the FX tab did not change the page";

    // The modulation page's "+ Add": slot 2 gets Env 1 to Pitch and the host is told. "+ Add"
    // is clicked only once the page shows: sent behind a tab click still on its way, it would
    // land on the effects page.
    const ParamID route_dst = m.param_id("Mod 2 Dst");
    ASSERT_NE(route_dst, 0xffffffffu);
    ASSERT_TRUE(m.click_until_changed(k_mod_tab[0], k_mod_tab[1], k_routing_head[0], k_routing_head[1], 300, 25))
        << "the Mod tab did not change the page";
    m.handler.values.clear();
    m.click(k_add_route[0], k_add_route[1]);
    ASSERT_TRUE(m.run_until([&] { return m.handler.last_value(route_dst).has_value(); }, 15)) << "the host saw no new route";
    EXPECT_EQ(m.value_text(route_dst, *m.handler.last_value(route_dst)), "Pitch");

    // A key of the footer keyboard: the instrument sounds while it is held.
    m.frame.run(20);
    m.peak = 0.0f;
    // Pressed again only when nothing sounded at all: on a loaded machine XTest events can
    // arrive too late for the press; a press that sounded is checked as it stands.
    bool sounded = false;
    for (int attempt = 0; attempt < 3 && !sounded; ++attempt) {
        if (attempt > 0) {
            m.button(false);
            m.frame.run(20);
        }
        m.point_at(k_c4[0], k_c4[1]);
        m.button(true);
        sounded = m.run_until([&] { return m.peak > 0.01f; }, 6);
    }
    EXPECT_TRUE(sounded) << "no sound from the on-screen key";
    m.button(false);
    EXPECT_TRUE(m.run_until_silent(20, 15)) << "the note kept sounding after the release";

    // The browser: a search and Enter load the first match; the host is told.
    const ParamID preset = m.param_id("Preset");
    ASSERT_NE(preset, 0xffffffffu);
    m.handler.values.clear();
    // Typed only once the browser shows: on a loaded machine the click can be handled after
    // keys sent right behind it, which then reach the page instead of the search field.
    const auto before_browser = m.pixels(3, 430, 170, 150);
    m.click(k_browse[0], k_browse[1]);
    ASSERT_TRUE(m.run_until([&] { return m.pixels(3, 430, 170, 150) != before_browser; }, 15)) << "the browser did not open";
    for (KeySym k : {XK_b, XK_a, XK_s, XK_s}) m.key(k);
    m.key(XK_Return);
    ASSERT_TRUE(m.run_until([&] { return m.handler.last_value(preset).has_value(); }, 15))
        << "the host saw no preset change";
    const std::string name = m.value_text(preset, *m.handler.last_value(preset));
    EXPECT_NE(name.find("Bass"), std::string::npos) << name;

    // The zoom picker: 75 % resizes the view through the host and is saved with the state.
    const int resizes = m.frame.resize_requests;
    m.click(k_zoom[0], k_zoom[1]);
    m.click(k_zoom_75[0], k_zoom_75[1]);
    ASSERT_TRUE(m.run_until([&] { return m.frame.resize_requests > resizes; }, 15)) << "no resize request";
    ViewRect rect{};
    ASSERT_EQ(m.view()->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.getWidth(), 825);
    EXPECT_EQ(rect.getHeight(), 525);
    StateStream saved;
    ASSERT_EQ(m.component()->getState(&saved), kResultOk);
    EXPECT_NE(saved.data.find("\"ui-zoom\":\"0.75\""), std::string::npos) << saved.data.substr(saved.data.size() - 60);

    EXPECT_EQ(m.remove_view(), kResultOk);
}

// The main page in the window while audio runs: knob drags, a segment, an envelope point
// dragged in two directions reach the host as performs inside one begin and end per parameter,
// and a note held on the footer keyboard moves line 1's amplitude scope until it has faded.
TEST(ModuleEditorVst3, MainPageDragsReachTheHostWithPairedGesturesAndANoteMovesTheScope) {
    namespace at = main_page_places;
    PlayingModule m;
    if (const std::string why = m.unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(m.open());
    const ParamID rate = m.param_id("Vibrato Rate"), gain = m.param_id("Gain"), lines = m.param_id("Line Select"),
                  fine = m.param_id("Detune Fine"), step_rate = m.param_id("L1 DCW S1 Rate"),
                  step_level = m.param_id("L1 DCW S1 Level");
    for (ParamID id : {rate, gain, lines, fine, step_rate, step_level}) ASSERT_NE(id, 0xffffffffu);

    const auto drag = [&](at::Place from, int dx, int dy) { m.drag(from.x, from.y, dx, dy); };
    // On a loaded machine an XTest drag can reach the window before it is ready for it: a drag
    // that left no gesture at all is tried again; one that left any is checked as it stands.
    const auto drag_until = [&](at::Place from, int dx, int dy, auto done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            drag(from, dx, dy);
            if (m.run_until(done, 10)) return true;
            if (!m.handler.gestures.empty()) return false;
        }
        return false;
    };
    const auto ends = [&](ParamID id) {
        return std::count(m.handler.gestures.begin(), m.handler.gestures.end(), std::make_pair('e', id));
    };
    // Every call names one of `ids`; per parameter: begin, one or more performs, end.
    const auto expect_paired_on = [&](std::vector<ParamID> ids, const char* what) {
        SCOPED_TRACE(what);
        for (const auto& [kind, id] : m.handler.gestures)
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << kind << " " << id;
        for (ParamID id : ids) {
            std::string seen;
            for (const auto& [kind, call_id] : m.handler.gestures)
                if (call_id == id) seen.push_back(kind);
            EXPECT_TRUE(std::regex_match(seen, std::regex("bv+e"))) << id << ": " << seen;
        }
        m.handler.gestures.clear();
    };

    ASSERT_TRUE(drag_until(at::k_rate_knob, 0, -30, [&] { return ends(rate) > 0; })) << "no gesture on Vibrato Rate";
    expect_paired_on({rate}, "rate knob");

    ASSERT_TRUE(drag_until(at::k_lines_1p2, 0, 0, [&] { return ends(lines) > 0; })) << "no gesture on Line Select";
    expect_paired_on({lines}, "lines");
    EXPECT_EQ(m.value_text(lines, m.handler.values.back().second).substr(0, 4), "1+2'");

    m.frame.run(10);
    ASSERT_TRUE(drag_until(at::k_fine_knob, 0, -30, [&] { return ends(fine) > 0; })) << "no gesture on Detune Fine";
    expect_paired_on({fine}, "fine knob");

    ASSERT_TRUE(drag_until(at::k_envelope_step2, 10, -20, [&] { return ends(step_rate) > 0 && ends(step_level) > 0; }))
        << "no gestures on step 2";
    expect_paired_on({step_rate, step_level}, "envelope point");

    ASSERT_TRUE(drag_until(at::k_gain_knob, 0, -30, [&] { return ends(gain) > 0; })) << "no gesture on Gain";
    expect_paired_on({gain}, "gain knob");

    // A note from the footer keyboard: line 1's amplitude scope shows the voice, then rests again.
    const auto& a = at::k_line1_amp_scope;
    const auto scope = [&] { return m.pixels(a.x, a.y, a.width, a.height); };
    m.frame.run(10);
    const auto resting = scope();
    m.point_at(at::k_c4.x, at::k_c4.y);
    m.button(true);
    EXPECT_TRUE(m.run_until([&] { return scope() != resting; }, 10)) << "the scope did not show the sounding voice";
    m.button(false);
    EXPECT_TRUE(m.run_until([&] { return scope() == resting; }, 15)) << "the scope kept a voice after it ended";

    EXPECT_EQ(m.remove_view(), kResultOk);
}

// The host's note events of one block: at most one note-on at its start.
struct NoteList : IEventList {
    std::optional<Event> note;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return note ? 1 : 0; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override {
        if (!note || index != 0) return kInvalidArgument;
        e = *note;
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

// The module's plug-in with its editor in a host window; its audio runs one block per turn of
// the host's loop, the note the host starts is held from then on, and `level` sums |x| of the
// left channel.
struct EffectsPageRig {
    explicit EffectsPageRig(X11HostWindow& window) : host(window) {}

    ParamID id_of(const std::string& title) const {
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller->getParameterInfo(i, info) != kResultOk) continue;
            std::string t;
            for (const char16* c = info.title; *c; ++c) t.push_back(static_cast<char>(*c));
            if (t == title) return info.id;
        }
        return 0xffffffffu;
    }

    void open() {
        f = factory();
        ASSERT_NE(f, nullptr);
        void* obj = nullptr;
        ASSERT_EQ(f->createInstance(reinterpret_cast<FIDString>(k_cid), IComponent_iid, &obj), kResultOk);
        component = static_cast<IComponent*>(obj);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        void* ctl = nullptr;
        ASSERT_EQ(component->queryInterface(IEditController_iid, &ctl), kResultOk);
        controller = static_cast<IEditController*>(ctl);
        void* proc = nullptr;
        ASSERT_EQ(component->queryInterface(IAudioProcessor_iid, &proc), kResultOk);
        processor = static_cast<IAudioProcessor*>(proc);
        ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
        on = id_of("Filter On");
        mix = id_of("Filter Mix");
        cutoff = id_of("Filter Cutoff");
        for (ParamID id : {on, mix, cutoff}) ASSERT_NE(id, 0xffffffffu);
        for (int i = 1; i <= 8; ++i) {
            slots.push_back(id_of("FX Slot " + std::to_string(i)));
            ASSERT_NE(slots.back(), 0xffffffffu) << i;
        }

        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
        frame.each_turn = [this] {
            process_block_of(processor, left, right, &notes);
            notes.note.reset();
            for (float x : left) level += std::fabs(x);
        };
        view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), kPlatformTypeX11EmbedWindowID), kResultOk);
        const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.colours_in(1100, 700) <= 8u && std::chrono::steady_clock::now() < drawn_by) frame.run(20);
        ASSERT_GT(host.colours_in(1100, 700), 8u);
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(host.display, -1, x, y, CurrentTime);
        XFlush(host.display);
    }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(host.display, which, down ? True : False, CurrentTime);
        XFlush(host.display);
    }
    void click(effects_page_places::Place p) {
        XRaiseWindow(host.display, host.window);
        move(p.x, p.y);
        frame.run(2);
        button(1, true);
        frame.run(2);
        button(1, false);
        frame.run(6);
    }
    template <typename Done>
    bool run_until(Done done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) frame.run(4);
        return done();
    }
    double loudness() {
        level = 0.0;
        frame.run(30);
        return level;
    }

    // The keyboard focus, taken by clicking an empty part of the page.
    void take_focus() {
        EXPECT_TRUE(host.click_until_focused([this] { click({600, 400}); })) << "the editor never got the keyboard focus";
    }

    // The filter selected, its mix raised and its cutoff lowered on the pad, then switched on
    // in its card while the host holds a note.
    void switch_the_filter_on_under_a_note() {
        namespace at = effects_page_places;
        click(at::k_fx_tab);
        Event note{};
        note.type = Event::kNoteOnEvent;
        note.noteOn.pitch = 48;
        note.noteOn.velocity = 0.8f;
        note.noteOn.noteId = -1;
        notes.note = note;
        frame.run(40);  // into the note's sustain
        click(at::k_filter_row);
        XRaiseWindow(host.display, host.window);
        move(at::k_xy_pad.x, at::k_xy_pad.y);
        frame.run(2);
        for (int i = 0; i < 200 && handler.last_value(mix).value_or(0.0) < 0.9; ++i) {
            button(4, true);
            button(4, false);
            frame.run(1);
        }
        // Notches still on their way when the loop ends raise it further (the mix stops at full).
        ASSERT_TRUE(run_until([&] { return handler.last_value(mix).value_or(0.0) >= 0.9; }, 15))
            << "the wheel over the pad did not raise the filter's mix";
        click(at::k_xy_pad_low);
        ASSERT_TRUE(run_until([&] { return handler.last_value(cutoff).value_or(1.0) < 0.1; }, 15))
            << "the pad did not take the cutoff down";
        ASSERT_FALSE(handler.last_value(on).has_value());
        frame.run(10);
        const double dry = loudness();
        ASSERT_GT(dry, 1.0) << "the held note does not sound";

        click(at::k_card_switch);
        ASSERT_TRUE(run_until([&] { return handler.last_value(on).value_or(0.0) > 0.5; }, 15))
            << "the card's switch did not turn the filter on";
        frame.run(10);
        const double filtered = loudness();
        EXPECT_LT(filtered, 0.5 * dry) << "level " << dry << " without the filter, " << filtered << " with it";
    }

    // The Reverb row onto the Filter row: order Reverb, Filter, Distortion, Chorus, Flanger,
    // Delay, EQ, Rotary, slot values 6 1 2 3 4 5 7 8 of 0..15.
    void drag_the_reverb_row_onto_the_filter_row() {
        namespace at = effects_page_places;
        handler.gestures.clear();
        XRaiseWindow(host.display, host.window);
        move(at::k_reverb_row.x, at::k_reverb_row.y);
        frame.run(2);
        button(1, true);
        frame.run(2);
        for (int i = 1; i <= 6; ++i) {
            move(at::k_reverb_row.x, at::k_reverb_row.y + (at::k_filter_row.y - at::k_reverb_row.y) * i / 6);
            frame.run(2);
        }
        button(1, false);
        ASSERT_TRUE(run_until([&] { return handler.last_value(slots[7]).has_value(); }, 15)) << "the host saw no new order";
        const int expected[] = {6, 1, 2, 3, 4, 5, 7, 8};
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_TRUE(handler.last_value(slots[i])) << "slot " << i + 1;
            EXPECT_NEAR(*handler.last_value(slots[i]) * 15.0, expected[i], 1e-3) << "slot " << i + 1;
            std::string seen;
            for (const auto& [kind, id] : handler.gestures)
                if (id == slots[i]) seen.push_back(kind);
            EXPECT_EQ(seen, "bve") << "slot " << i + 1;
        }
    }

    void close() {
        EXPECT_EQ(view->removed(), kResultOk);
        view->release();
        processor->setProcessing(false);
        component->setActive(false);
        processor->release();
        controller->release();
        component->terminate();
        component->release();
        f->release();
    }

    X11HostWindow& host;
    IPluginFactory* f = nullptr;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IAudioProcessor* processor = nullptr;
    Handler handler;
    ParamID on = 0, mix = 0, cutoff = 0;
    std::vector<ParamID> slots;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    NoteList notes;
    double level = 0.0;
    HostFrame frame;
    IPlugView* view = nullptr;
};

// The effects page in the window while the host holds a note: the Filter row selects the
// filter, the wheel over the XY pad raises its mix, a press on the pad's lower left corner takes
// its cutoff down, and the switch in its card turns it on, which quietens the sound; the Reverb row dragged onto the Filter row reaches the host as new values
// of all eight order slots, each inside its own begin and end.
TEST(ModuleEditorVst3, EffectsPageSwitchChangesTheSoundAndARowDragReordersTheChain) {
    tarnel_test::PrivateXServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start Xvfb";
    X11HostWindow host(1200, 800);
    if (!host.display) GTEST_SKIP() << "cannot open the X display";
    int xt_event = 0, xt_error = 0, xt_major = 0, xt_minor = 0;
    if (!XTestQueryExtension(host.display, &xt_event, &xt_error, &xt_major, &xt_minor)) GTEST_SKIP() << "no XTEST";

    EffectsPageRig rig(host);
    ASSERT_NO_FATAL_FAILURE(rig.open());
    ASSERT_NO_FATAL_FAILURE(rig.take_focus());
    ASSERT_NO_FATAL_FAILURE(rig.switch_the_filter_on_under_a_note());
    ASSERT_NO_FATAL_FAILURE(rig.drag_the_reverb_row_onto_the_filter_row());
    rig.close();
}

}  // namespace
