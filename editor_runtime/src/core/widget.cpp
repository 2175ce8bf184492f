/*
 * Keeps a retained tree of widget states in step with a newly built widget tree. A node whose tag
 * still matches keeps its state; otherwise its subtree is told it is dropped and a fresh state
 * takes its place. Children are then paired by position or by tag, and each pair is diffed in
 * turn.
 */
#include "editor_runtime/src/core/widget.h"

namespace runtime {

// Runs the drop hooks, children before their parent, with this node's mapper pushed around the
// whole subtree so push and pop stay balanced. It frees nothing: callers erase or overwrite the
// node afterwards.
void Tree::drop(Shell& shell) {
    if (mapper) shell.push_mapper(mapper.get());
    for (auto& c : children) c.drop(shell);
    if (state) state->dropped(shell);
    if (mapper) shell.pop_mapper();
}

namespace {
void rebuild(Tree& tree, Widget& widget, Shell& shell) {
    tree.drop(shell);
    tree = Tree{};
    tree.tag = widget.tag();
    tree.state = widget.state();
}
}  // namespace

void Widget::diff(Tree& tree, Shell& shell) {
    if (!(tree.tag == tag())) rebuild(tree, *this, shell);
    // Cleared after the rebuild, because dropping the old subtree still uses its mapper.
    tree.mapper.reset();
    diff_children(tree, children(), shell);
}

void diff_children(Tree& tree, const std::vector<Widget*>& children, Shell& shell) {
    // Surplus trees go from the end, whichever child disappeared.
    while (tree.children.size() > children.size()) {
        tree.children.back().drop(shell);
        tree.children.pop_back();
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i == tree.children.size()) {
            Tree fresh;
            fresh.tag = children[i]->tag();
            fresh.state = children[i]->state();
            tree.children.push_back(std::move(fresh));
        }
        children[i]->diff(tree.children[i], shell);
    }
}

void diff_children_keyed(Tree& tree, const std::vector<Widget*>& children, Shell& shell) {
    std::vector<Tree> old = std::move(tree.children);
    tree.children.clear();
    std::vector<bool> claimed(old.size(), false);
    // An index of old.size() means no match. Old tags A, B, A with children A, A, B give sources
    // 0, 2, 1.
    std::vector<std::size_t> source(children.size(), old.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Tag t = children[i]->tag();
        for (std::size_t j = 0; j < old.size(); ++j)
            if (!claimed[j] && old[j].tag == t) {
                claimed[j] = true;
                source[i] = j;
                break;
            }
    }
    for (std::size_t j = 0; j < old.size(); ++j)
        if (!claimed[j]) old[j].drop(shell);
    tree.children.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (source[i] < old.size()) {
            tree.children.push_back(std::move(old[source[i]]));
        } else {
            Tree fresh;
            fresh.tag = children[i]->tag();
            fresh.state = children[i]->state();
            tree.children.push_back(std::move(fresh));
        }
    }
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->diff(tree.children[i], shell);
}

}  // namespace runtime
