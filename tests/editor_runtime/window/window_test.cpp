// The editor window as a child of a host's X11 window: opens at the zoomed size, draws
// something, closes and reopens without leaking, several at once. The X error handler is
// the test host's (JUCE's own X connection draws a few BadAtom errors on a bare server).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "editor_runtime/src/gui_session.h"
#include "tarnel/src/widgets/editor/editor_factory.h"

// Xlib last: it defines macros (Status, None, Bool) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int g_x_errors = 0;
int record_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

struct HostWindow {
    Display* display = nullptr;
    Window window = 0;

    HostWindow() {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1400, 900, 0, 0, 0xff00ff);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    // Distinct colours in the area the editor covers, read back from the X server.
    std::size_t colours_in(int w, int h) {
        XSync(display, False);
        XImage* img = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img) return 0;
        std::set<unsigned long> seen;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) seen.insert(XGetPixel(img, x, y));
        XDestroyImage(img);
        return seen.size();
    }
};

void pump(runtime::EditorWindow& view, int frames) {
    for (int i = 0; i < frames; ++i) {
        view.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::unique_ptr<runtime::EditorWindow> make_editor(float zoom, bool* open_flag) {
    tarnel::widgets::editor::EditorSetup setup;
    setup.environment.zoom = [zoom] { return zoom; };
    setup.set_open = [open_flag](bool open) { *open_flag = open; };
    setup.data_changed = std::make_shared<std::atomic<bool>>(true);
    return tarnel::widgets::editor::create_editor_window(std::move(setup));
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
        XSetErrorHandler(record_x_error);
        host_ = std::make_unique<HostWindow>();
        if (!host_->display) GTEST_SKIP() << "cannot open the X display";
    }
    std::unique_ptr<HostWindow> host_;
};

TEST_F(EditorWindowTest, OpensAtTheZoomedSizeAndDraws) {
    bool open = false;
    auto view = make_editor(0.75f, &open);
    std::uint32_t w = 0, h = 0;
    view->size(w, h);
    EXPECT_EQ(w, 825u);
    EXPECT_EQ(h, 525u);
    wrapper::ParentWindow parent;
    parent.kind = wrapper::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    ASSERT_TRUE(view->open(parent));
    EXPECT_TRUE(open);
    EXPECT_FALSE(view->open(parent));  // already open
    pump(*view, 40);

    std::vector<std::uint32_t> pixels;
    int pw = 0, ph = 0;
    ASSERT_TRUE(view->snapshot_argb(pixels, pw, ph));
    EXPECT_EQ(pw, 825);
    std::set<std::uint32_t> distinct(pixels.begin(), pixels.end());
    EXPECT_GT(distinct.size(), 8u) << "the editor drew a blank window";
    // The X server shows more than the host's magenta background once the frame reaches it;
    // under the parallel suites that can take longer than the frames above, so keep pumping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host_->colours_in(static_cast<int>(w), static_cast<int>(h)) <= 8u &&
           std::chrono::steady_clock::now() < deadline)
        pump(*view, 20);
    EXPECT_GT(host_->colours_in(static_cast<int>(w), static_cast<int>(h)), 8u);

    EXPECT_TRUE(view->set_scale(2.0));
    view->size(w, h);
    EXPECT_EQ(w, 1650u);
    view->close();
    EXPECT_FALSE(open);
    EXPECT_EQ(runtime::GuiSession::active(), 0);
}

TEST_F(EditorWindowTest, ReopensAndRunsSeveralAtOnce) {
    wrapper::ParentWindow parent;
    parent.kind = wrapper::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    bool open_a = false, open_b = false;
    auto a = make_editor(1.0f, &open_a);
    auto b = make_editor(0.5f, &open_b);
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(a->open(parent));
        ASSERT_TRUE(b->open(parent));
        EXPECT_EQ(runtime::GuiSession::active(), 2);
        pump(*a, 3);
        pump(*b, 3);
        a->close();
        EXPECT_EQ(runtime::GuiSession::active(), 1);
        pump(*b, 2);
        b->close();
        EXPECT_EQ(runtime::GuiSession::active(), 0);
    }
    EXPECT_FALSE(open_a);
    EXPECT_FALSE(open_b);
    // Destroying an open view closes it.
    ASSERT_TRUE(a->open(parent));
    a.reset();
    EXPECT_EQ(runtime::GuiSession::active(), 0);
}

}  // namespace
