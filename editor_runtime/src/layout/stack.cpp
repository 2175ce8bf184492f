/*
 * Sizes a stack to its widest and tallest layers, then passes painting and input on to them by
 * index. The layer list, the interactive flags, the tree's children and the layout's children
 * share that index, so children() and layout() must both keep the order of layers_.
 */
#include "editor_runtime/src/layout/stack.h"

#include <algorithm>

#include "editor_runtime/src/layout/flex.h"

namespace runtime {

// Width and height are maximised separately: layers of 100x20 and 40x60 give 100x60 before the
// clamp to the stack's own limits. No layer is moved or stretched to the final size here.
LayoutNode Stack::layout(Tree& tree, const Limits& outer) {
    const Limits own = outer.resolve({width_, height_});
    LayoutNode node;
    Size size{};
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        node.children.push_back(layers_[i]->layout(tree.children[i], Limits::loose(own.max)));
        size.width = std::max(size.width, node.children.back().bounds.width);
        size.height = std::max(size.height, node.children.back().bounds.height);
    }
    size = own.clamp(size);
    node.bounds = {0.0f, 0.0f, size.width, size.height};
    return node;
}

void Stack::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    children_draw(layers_, tree, g, layout, context);
}

// Any layer that paints a pixel over completely decides it: the layers above only blend onto it.
void Stack::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context, OpaqueCover& cover) const {
    children_opaque_cover(layers_, tree, layout, context, cover);
}

std::vector<Widget*> Stack::children() {
    std::vector<Widget*> out;
    for (auto& l : layers_) out.push_back(l.get());
    return out;
}

Status Stack::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    // Topmost interactive layer first.
    Status status = Status::ignored;
    // The test runs before the decrement, so the unsigned index goes from the last layer to 0 and
    // an empty stack skips the loop. A captured event does not end the loop: lower interactive
    // layers still receive it, and merge combines the results.
    for (std::size_t i = layers_.size(); i-- > 0;) {
        if (!interactive_[i]) continue;
        status = merge(status, layers_[i]->on_event(tree.children[i], event, layout.children[i], cursor, shell));
    }
    return status;
}

Interaction Stack::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    for (std::size_t i = layers_.size(); i-- > 0;) {
        if (!interactive_[i]) continue;
        const auto it = layers_[i]->mouse_interaction(tree.children[i], layout.children[i], cursor);
        if (it != Interaction::none) return it;
    }
    return Interaction::none;
}

std::unique_ptr<Overlay> Stack::overlay(Tree& tree, const LayoutNode& layout) {
    return children_overlay(layers_, tree, layout);
}

}  // namespace runtime
