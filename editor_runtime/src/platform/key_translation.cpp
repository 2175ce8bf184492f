/*
 * Turns a JUCE key press into a runtime event in two stages. Keys with a name are settled first
 * and carry neither character nor text; the rest get a lower-case character for matching shortcuts
 * and, separately, the text they type.
 */
#include "editor_runtime/src/platform/key_translation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

Modifiers modifiers_of(const juce::ModifierKeys& m) {
    Modifiers out;
    out.shift = m.isShiftDown();
    out.ctrl = m.isCtrlDown();
    out.alt = m.isAltDown();
    out.command = m.isCommandDown();
    return out;
}

NamedKey named_key(const juce::KeyPress& k) {
    const int c = k.getKeyCode();
    if (c == juce::KeyPress::returnKey) return NamedKey::enter;
    if (c == juce::KeyPress::escapeKey) return NamedKey::escape;
    if (c == juce::KeyPress::upKey) return NamedKey::arrow_up;
    if (c == juce::KeyPress::downKey) return NamedKey::arrow_down;
    if (c == juce::KeyPress::leftKey) return NamedKey::arrow_left;
    if (c == juce::KeyPress::rightKey) return NamedKey::arrow_right;
    if (c == juce::KeyPress::tabKey) return NamedKey::tab;
    if (c == juce::KeyPress::backspaceKey) return NamedKey::backspace;
    if (c == juce::KeyPress::deleteKey) return NamedKey::del;
    if (c == juce::KeyPress::homeKey) return NamedKey::home;
    if (c == juce::KeyPress::endKey) return NamedKey::end;
    return NamedKey::none;
}

Event key_pressed_event(const juce::KeyPress& k, bool repeat) {
    Event ev;
    ev.kind = Event::Kind::key_pressed;
    ev.key = named_key(k);
    ev.modifiers = modifiers_of(k.getModifiers());
    ev.repeat = repeat;
    // Leaving here keeps the control characters of enter, tab or backspace out of the text.
    if (ev.key != NamedKey::none) return ev;
    // Letters come as upper-case key codes on Windows and as the typed character on Linux
    // (the unshifted one with Ctrl); the character is the lower-case form of either.
    const int code = k.getKeyCode();
    const juce::juce_wchar typed = k.getTextCharacter();
    // A printable ASCII key code wins over the typed character: Ctrl+A with code 65 gives 'a' even
    // if the typed character is a control code. Outside that range the typed character decides,
    // and below 0x20 the event's character stays unset.
    const juce::juce_wchar base = code >= 0x20 && code < 0x7f ? static_cast<juce::juce_wchar>(code) : typed;
    if (base >= 0x20) ev.character = static_cast<char32_t>(juce::CharacterFunctions::toLowerCase(base));
    const bool shortcut = (ev.modifiers.ctrl || ev.modifiers.command) && !ev.modifiers.alt;
    // Keeps the case as typed, unlike the character above: Shift+A gives character 'a' and text
    // "A". Control codes and 0x7f (delete) are not text.
    if (!shortcut && typed >= 0x20 && typed != 0x7f) ev.text.push_back(static_cast<char32_t>(typed));
    return ev;
}

}  // namespace runtime
