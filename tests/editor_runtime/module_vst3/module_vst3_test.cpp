// The module's editor through the VST3 C ABI: the controller creates the view, the host's
// frame offers a run loop (timer and descriptors), the view opens in an X11 window and draws.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "module_library.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "wrapper/vst3/vst3_util.h"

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
struct HostFrame : IPlugFrame, Linux::IRunLoop {
    Linux::ITimerHandler* timer = nullptr;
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
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override {
        timer = h;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override {
        if (timer == h) timer = nullptr;
        return kResultOk;
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            if (timer) timer->onTimer();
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
    void* scale = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &scale), kResultOk);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(1.5f), kResultTrue);
    static_cast<IPlugViewContentScaleSupport*>(scale)->release();
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.getWidth(), 1980);
    EXPECT_EQ(rect.getHeight(), 1260);
    view->release();
    controller->release();
    component->terminate();
    component->release();
    f->release();
}

}  // namespace
