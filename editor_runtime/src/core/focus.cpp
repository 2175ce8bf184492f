/*
 * Both functions walk the tree depth first, a parent before its children, and act on the states
 * that implement Focusable, so the order of the tree decides between widgets with equal ids.
 */
#include "editor_runtime/src/core/focus.h"

#include <type_traits>

namespace runtime {

namespace {
template <typename TreeT, typename Fn>
void visit_focusables(TreeT& tree, Fn&& fn) {
    // A node without a state gives a null pointer here and is skipped, but its children are still
    // visited.
    if (auto* f = dynamic_cast<std::conditional_t<std::is_const_v<TreeT>, const Focusable*, Focusable*>>(tree.state.get()))
        fn(*f);
    for (auto& child : tree.children) visit_focusables(child, fn);
}
}  // namespace

bool focus_widget(Tree& tree, const std::string& widget_id) {
    bool found = false;
    visit_focusables(tree, [&](Focusable& f) {
        // Only the first input with the id takes focus: ids are meant to be unique.
        if (!found && f.widget_id() == widget_id) {
            found = true;
            f.focus();
        } else if (f.is_focused()) {
            f.unfocus();
        }
    });
    return found;
}

std::string focused_widget(const Tree& tree) {
    std::string id;
    visit_focusables(tree, [&](const Focusable& f) {
        if (id.empty() && f.is_focused()) id = f.widget_id();
    });
    return id;
}

}  // namespace runtime
