/*
 * Sends each cursor call to the installed backend if there is one, otherwise to the Windows API or
 * JUCE; show also moves a counter kept here, whichever path it takes.
 */
#include "editor_runtime/src/platform/cursor_control.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <juce_gui_basics/juce_gui_basics.h>
#endif

namespace runtime::cursor {

namespace {
// GUI thread only; plain values, nothing to run at load.
Backend* g_backend = nullptr;
int g_count = 0;
}  // namespace

bool get_position(int& x, int& y) {
    if (g_backend) return g_backend->get_position(x, y);
#ifdef _WIN32
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    x = p.x;
    y = p.y;
    return true;
#else
    // Fails with x and y untouched when no message manager exists, rather than creating one from
    // here.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return false;
    const auto p = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    x = p.x;
    y = p.y;
    return true;
#endif
}

void show(bool visible) {
    g_count += visible ? 1 : -1;
    if (g_backend) {
        g_backend->show(visible);
        return;
    }
#ifdef _WIN32
    ShowCursor(visible ? TRUE : FALSE);
#endif
}

void set_position(int x, int y) {
    if (g_backend) {
        g_backend->set_position(x, y);
        return;
    }
#ifdef _WIN32
    SetCursorPos(x, y);
#else
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return;
    juce::Desktop::setMousePosition({x, y});
#endif
}

int display_count() { return g_count; }
// Two hides and one show leave -1, still hidden; a surplus show leaves 1, so the next hide only
// reaches 0.
bool hidden() { return g_count < 0; }

void set_backend(Backend* backend) { g_backend = backend; }

}  // namespace runtime::cursor
