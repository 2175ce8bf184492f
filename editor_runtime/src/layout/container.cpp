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

namespace {
DrawContext inner_context(const DrawContext& context, const ContainerStyle& style) {
    DrawContext inner = context;
    if (style.text_color) inner.text_color = style.text_color;
    return inner;
}
}  // namespace

void Container::child_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& inner, OpaqueCover& cover) const {
    const std::size_t first = cover.boxes.size();
    if (!clip_) {
        child_->opaque_cover(tree.children[0], layout.children[0], inner, cover);
        return;
    }
    if (!(layout.bounds.width > 0.0f) || !(layout.bounds.height > 0.0f)) return;  // draws no child
    DrawContext clipped = inner;
    clipped.viewport = clipped.viewport.intersection(layout.bounds);
    child_->opaque_cover(tree.children[0], layout.children[0], clipped, cover);
    cover.clip_from(first, layout.bounds);
}

void Container::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                             OpaqueCover& cover) const {
    child_cover(tree, layout, inner_context(context, style_), cover);
    add_opaque_cover(cover, layout.bounds, style_);
}

void Container::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    DrawContext inner = inner_context(context, style_);
    // Leaving out what the child covers pays only where the whole fill is painted, not in a
    // repaint of a small part of the window (working out the cover walks the child).
    const Rect& b = layout.bounds;
    const bool all_painted = g.getClipBounds().toFloat().contains(juce::Rectangle<float>(b.x, b.y, b.width, b.height));
    if (all_painted && worth_occluding(layout.bounds, style_)) {
        // What the child paints over completely need not be filled first.
        OpaqueCover hidden;
        hidden.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        child_cover(tree, layout, inner, hidden);
        // The canvas is clipped to the visible part (by clipping containers and scroll areas
        // around this one): pixels along that clip's edges are drawn in part only.
        hidden.clip_from(0, context.viewport);
        fill_quad(g, layout.bounds, style_, &hidden);
    } else {
        fill_quad(g, layout.bounds, style_);
    }
    if (style_.text_color) g.setColour(to_juce(*style_.text_color));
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
