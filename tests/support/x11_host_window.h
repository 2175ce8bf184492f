#pragma once
// A host's top-level X11 window for the editor tests (Xvfb in CI): the editor opens as its child,
// and the test reads back what the X server shows in it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <thread>

// Xlib last: its macros clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnel_test {

// Without a window manager JUCE's own connection draws a few BadAtom errors. A host counts
// them instead of letting Xlib end the process; the plug-in never installs a handler itself.
inline int g_x_errors = 0;
inline int record_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

struct X11HostWindow {
    Display* display = nullptr;
    Window window = 0;

    explicit X11HostWindow(unsigned width = 1400, unsigned height = 900) {
        XSetErrorHandler(record_x_error);
        // Right after an editor's GUI session has ended (its JUCE closed its own connection) the
        // first connection can be refused for a moment: try again before giving up.
        for (int attempt = 0; attempt < 10 && !display; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            display = XOpenDisplay(nullptr);
        }
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0xff00ff);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~X11HostWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    // Distinct colours in the top-left w x h of the window, as the X server shows them.
    std::size_t colours_in(int w, int h) const {
        // Other suites' windows on the same server may cover this one: bring it to the top
        // (the editor repaints what was covered at its next frames).
        XRaiseWindow(display, window);
        XSync(display, False);
        XImage* img =
            XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img) return 0;
        std::set<unsigned long> seen;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) seen.insert(XGetPixel(img, x, y));
        XDestroyImage(img);
        return seen.size();
    }

    // The editor's window: the first child of the host's, or 0.
    Window child() const {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parent, &children, &count);
        if (count > 0) found = children[0];
        if (children) XFree(children);
        return found;
    }

    // Clicks an empty part of the editor through `click` until the X server gives the editor's
    // window the keyboard focus, or `seconds` have passed. A loaded machine handles a click
    // late, so another one goes only while the focus has not come.
    bool click_until_focused(const std::function<void()>& click, int seconds = 15) const {
        const Window editor = child();
        if (editor == 0) return false;
        const auto focused = [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus == editor;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        do click();
        while (!focused() && std::chrono::steady_clock::now() < deadline);
        return focused();
    }
};

}  // namespace tarnel_test
