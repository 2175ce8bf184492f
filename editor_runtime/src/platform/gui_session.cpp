#include "editor_runtime/src/platform/gui_session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/platform/deferred_static_init.h"

namespace runtime {

namespace {
// GUI thread only; a plain counter, nothing to construct at load.
int g_sessions = 0;
bool g_we_created = false;
}  // namespace

GuiSession::GuiSession() {
    if (g_sessions++ == 0) {
        run_deferred_static_init();
        // A host that embeds JUCE itself may already have one; then it is not ours to end.
        g_we_created = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
        juce::initialiseJuce_GUI();
    }
}

GuiSession::~GuiSession() {
    if (--g_sessions == 0) {
        if (g_we_created) juce::shutdownJuce_GUI();
        g_we_created = false;
    }
}

int GuiSession::active() { return g_sessions; }

}  // namespace runtime
