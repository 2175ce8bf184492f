#pragma once
// Keyboard focus. A widget that can take focus keeps it in its state, under its widget id, so
// focus survives the view's rebuilds; the runtime's focus operation walks the widget tree and
// sets it by id.
#include <string>

#include "editor_runtime/src/core/tree.h"

namespace runtime {

// Implemented by the states of focusable widgets (text inputs).
class Focusable {
public:
    virtual ~Focusable() = default;
    virtual const std::string& widget_id() const = 0;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

// Focuses the focusable state with this id and unfocuses every other one. Returns whether a
// state with the id was found; when none is, focus elsewhere is still taken away.
bool focus_widget(Tree& tree, const std::string& widget_id);
// The id of the focused widget, empty when none has focus.
std::string focused_widget(const Tree& tree);

}  // namespace runtime
