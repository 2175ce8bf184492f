#include "editor_runtime/src/layout/container.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/layout/clip.h"

namespace runtime {

LayoutNode Container::layout(Tree& tree, const Limits& outer) {
    const Limits own = outer.resolve({width_, height_});
    // The child gets room up to our size; alignment places it when it takes less.
    LayoutNode child = child_->layout(tree.children[0], Limits::loose(own.shrink(padding_).max));
    const Size content = child.bounds.size();
    const Size size = own.clamp({content.width + padding_.horizontal(), content.height + padding_.vertical()});
    const float room_x = size.width - padding_.horizontal() - content.width;
    const float room_y = size.height - padding_.vertical() - content.height;
    auto place = [](Alignment a, float room) {
        return a == Alignment::center ? room * 0.5f : a == Alignment::end ? room : 0.0f;
    };
    child.translate(padding_.left + place(align_x_, room_x) - child.bounds.x,
                    padding_.top + place(align_y_, room_y) - child.bounds.y);
    LayoutNode node{{0.0f, 0.0f, size.width, size.height}, {}};
    node.children.push_back(std::move(child));
    return node;
}

void Container::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    fill_quad(g, layout.bounds, style_);
    DrawContext inner = context;
    if (style_.text_color) {
        g.setColour(to_juce(*style_.text_color));
        inner.text_color = style_.text_color;
    }
    if (!clip_) {
        child_->draw(tree.children[0], g, layout.children[0], inner);
        return;
    }
    const juce::Graphics::ScopedSaveState saved(g);
    if (!clip_to(g, layout.bounds)) return;
    inner.viewport = inner.viewport.intersection(layout.bounds);
    child_->draw(tree.children[0], g, layout.children[0], inner);
}

}  // namespace runtime
