// The editor window inside a host's X11 window takes the keyboard focus when clicked, and keys
// typed on the X server then reach a focused text input and the window's listeners. The input
// comes through the server (XTest), as a user's would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "editor_runtime/src/platform/editor_window.h"
#include "editor_runtime/src/widgets/text_input.h"

namespace {

// One search field filling the top of the window; a listener notes Escape.
class FieldApp : public runtime::Application {
public:
    std::string* text;
    std::vector<std::string>* log;
    FieldApp(std::string* t, std::vector<std::string>* l) : text(t), log(l) {}
    runtime::Element view(runtime::Size) override {
        auto in = runtime::text_input("Search", *text);
        in->id("search").size(14).padding({8, 10, 8, 10});
        in->on_input([](std::string s) { return s; });
        in->on_submit(std::string("<submit>"));
        return in;
    }
    void update(std::any m) override {
        auto s = std::any_cast<std::string>(m);
        log->push_back(s);
        if (s.front() != '<') *text = s;
    }
    std::vector<runtime::Listener> subscription() override {
        return {{[](const runtime::Event& e, runtime::Status) -> std::optional<std::any> {
            if (e.kind == runtime::Event::Kind::key_pressed && e.key == runtime::NamedKey::escape)
                return std::any(std::string("<escape>"));
            if (e.kind == runtime::Event::Kind::modifiers_changed)
                return std::any(std::string(e.modifiers.shift ? "<shift>" : "<no modifiers>"));
            return std::nullopt;
        }}};
    }
};

}  // namespace

// Xlib after the runtime's code: it defines macros (Status, None, Bool) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

int record_x_error(Display*, XErrorEvent*) { return 0; }

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
        XSetErrorHandler(record_x_error);
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "cannot open the X display";
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTEST on this server";
        host_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 500, 200, 0, 0, 0x202020);
        XMapWindow(display_, host_);
        XSync(display_, False);
    }
    void TearDown() override {
        if (!display_) return;
        if (host_) XDestroyWindow(display_, host_);
        XCloseDisplay(display_);
    }
    void pump(runtime::EditorWindow& view, int frames) {
        for (int i = 0; i < frames; ++i) {
            XSync(display_, False);
            view.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    template <typename Done>
    bool pump_until(runtime::EditorWindow& view, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) pump(view, 2);
        return done();
    }
    void click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

    Display* display_ = nullptr;
    Window host_ = 0;
};

TEST_F(WindowKeysTest, AClickTakesTheKeyboardFocusAndKeysReachTheFocusedInput) {
    std::string text;
    std::vector<std::string> log;
    runtime::EditorWindowConfig config;
    config.logical = {400.0f, 100.0f};
    config.make_application = [&] { return std::make_unique<FieldApp>(&text, &log); };
    runtime::EditorWindow view(std::move(config));
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_;
    ASSERT_TRUE(view.open(parent));
    pump(view, 20);

    // The editor's window is the host's child.
    Window editor_window = 0;
    {
        Window root = 0, parent_of = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, host_, &root, &parent_of, &children, &count);
        if (count > 0) editor_window = children[0];
        if (children) XFree(children);
    }
    ASSERT_NE(editor_window, 0u);
    // A click on the field gives the window the X focus, and the field too. Other suites' windows
    // on the same server may cover the host's: raise it and click again until the focus moves.
    Window focus = 0;
    int revert = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        XRaiseWindow(display_, host_);
        XSync(display_, False);
        click(40, 15);
        pump(view, 10);
        XGetInputFocus(display_, &focus, &revert);
    } while (focus != editor_window && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(focus, editor_window);
    // The pointer leaves the window, so keys arrive through the focus, not by pointer position.
    XTestFakeMotionEvent(display_, -1, 450, 180, CurrentTime);
    pump(view, 5);
    key(XK_b);
    key(XK_a);
    ASSERT_TRUE(pump_until(view, [&] { return text == "ba"; })) << "typed text did not arrive: \"" << text << "\"";
    key(XK_BackSpace);
    key(XK_Return);
    ASSERT_TRUE(pump_until(view, [&] { return !log.empty() && log.back() == "<submit>"; }));
    EXPECT_EQ(text, "b");
    key(XK_Escape);  // leaves the field; the listener sees it too
    ASSERT_TRUE(pump_until(view, [&] { return log.back() == "<escape>"; }));
    key(XK_c);  // no longer typed into the field
    pump(view, 20);
    EXPECT_EQ(text, "b");
    // Modifier keys arrive as modifier changes.
    key(XK_Shift_L);
    ASSERT_TRUE(pump_until(view, [&] { return log.back() == "<no modifiers>"; }));
    EXPECT_EQ(log.end()[-2], "<shift>");
    view.close();
}

}  // namespace
