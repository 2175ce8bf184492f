/*
 * Passes clipboard reads and writes to the installed backend when there is one, otherwise to
 * JUCE's system clipboard, converting between its strings and UTF-8.
 */
#include "editor_runtime/src/platform/clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime::clipboard {

namespace {
// Not owned: a backend must stay alive until set_backend replaces it.
Backend* backend_override = nullptr;  // [main]
}  // namespace

std::string read() {
    if (backend_override) return backend_override->read();
    return juce::SystemClipboard::getTextFromClipboard().toStdString();
}

void write(const std::string& text) {
    if (backend_override) {
        backend_override->write(text);
        return;
    }
    juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

void set_backend(Backend* backend) { backend_override = backend; }

}  // namespace runtime::clipboard
