#include "editor_runtime/src/core/widget.h"

namespace runtime {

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
    tree.mapper.reset();
    diff_children(tree, children(), shell);
}

void diff_children(Tree& tree, const std::vector<Widget*>& children, Shell& shell) {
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

}  // namespace runtime
