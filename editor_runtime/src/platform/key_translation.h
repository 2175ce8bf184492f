#pragma once
// JUCE's keyboard input as runtime events: named keys, the character of a character key,
// the text it types and the modifiers held.
#include "editor_runtime/src/core/event.h"

namespace juce {
class KeyPress;
class ModifierKeys;
}  // namespace juce

namespace runtime {

Modifiers modifiers_of(const juce::ModifierKeys& mods);
NamedKey named_key(const juce::KeyPress& key);
// A key-pressed event. A character key held with Ctrl (without Alt, which with Ctrl is AltGr
// on Windows) is a shortcut and types nothing.
Event key_pressed_event(const juce::KeyPress& key, bool repeat);

}  // namespace runtime
