/*
 * Wraps one child without adding size, drawing or behaviour: a mapper sits on the shell's stack
 * while the child is diffed or handles an event, so what it publishes is converted on its way to
 * the message list. Nested wrappers convert from the inside out, as the shell runs the mapper
 * pushed last first. The wrapper takes a level of its own in the tree and the layout, so the child
 * is entry 0 of both, which must exist before events or drawing. An overlay gets its own wrapper
 * sharing the mapper.
 */
#pragma once
// Turns the messages of a child (for instance a control's ParamGesture) into the parent's
// message type. Drop hooks of the child publish through the same mapping.
#include <any>
#include <functional>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class MapElement : public Widget {
public:
    MapElement(Element child, Shell::Mapper mapper)
        : child_(std::move(child)), mapper_(std::make_shared<const Shell::Mapper>(std::move(mapper))) {}

    SizeHint size() const override { return child_->size(); }
    Tag tag() const override { return Tag::of<MapElement>(); }
    LayoutNode layout(Tree& tree, const Limits& limits) override {
        LayoutNode inner = child_->layout(tree.children[0], limits);
        // The bounds are copied before the child's node is moved into the list.
        LayoutNode node{inner.bounds, {}};
        node.children.push_back(std::move(inner));
        return node;
    }
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        child_->draw(tree.children[0], g, layout.children[0], context);
    }
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override {
        child_->opaque_cover(tree.children[0], layout.children[0], context, cover);
    }
    std::vector<Widget*> children() override { return {child_.get()}; }
    void diff(Tree& tree, Shell& shell) override {
        if (!(tree.tag == tag())) {
            // The old subtree goes before this mapper is pushed, so its drop messages do not pass
            // through this element's mapping.
            tree.drop(shell);
            tree = Tree{};
            tree.tag = tag();
        }
        // Set on each diff, not just for a new node, so that later drops use the current element's
        // mapper.
        tree.mapper = mapper_;
        // The shell keeps a reference, not a copy, and each push needs its pop, or later messages
        // of other widgets would be converted too.
        shell.push_mapper(mapper_.get());
        diff_children(tree, children(), shell);
        shell.pop_mapper();
    }
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        shell.push_mapper(mapper_.get());
        const Status s = child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
        shell.pop_mapper();
        return s;
    }
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override {
        return child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
    }
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element child_;
    std::shared_ptr<const Shell::Mapper> mapper_;
};

// The overlay of a mapped child (an open menu): its messages pass through the same mapping.
class MappedOverlay : public Overlay {
public:
    MappedOverlay(std::unique_ptr<Overlay> inner, std::shared_ptr<const Shell::Mapper> mapper)
        : inner_(std::move(inner)), mapper_(std::move(mapper)) {}

    LayoutNode layout(Size window) override { return inner_->layout(window); }
    void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        inner_->draw(g, layout, context);
    }
    Status on_event(const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override {
        shell.push_mapper(mapper_.get());
        const Status s = inner_->on_event(event, layout, cursor, shell);
        shell.pop_mapper();
        return s;
    }
    Interaction mouse_interaction(const LayoutNode& layout, Point cursor) const override {
        return inner_->mouse_interaction(layout, cursor);
    }
    bool is_over(const LayoutNode& layout, Point cursor) const override { return inner_->is_over(layout, cursor); }
    bool interactive() const override { return inner_->interactive(); }

private:
    std::unique_ptr<Overlay> inner_;
    std::shared_ptr<const Shell::Mapper> mapper_;
};

inline std::unique_ptr<Overlay> MapElement::overlay(Tree& tree, const LayoutNode& layout) {
    auto inner = child_->overlay(tree.children[0], layout.children[0]);
    // An overlay that takes no input is handed back unwrapped, as is the null of a child without
    // one.
    if (!inner || !inner->interactive()) return inner;
    return std::make_unique<MappedOverlay>(std::move(inner), mapper_);
}

template <typename From, typename F>
Element map(Element child, F to) {
    return std::make_unique<MapElement>(std::move(child), [to = std::move(to)](std::any m) -> std::any {
        // The type must match exactly: with From = int, an int is converted while a double passes
        // on unchanged. The pointer form of any_cast gives null on a mismatch instead of throwing.
        if (auto* from = std::any_cast<From>(&m)) return std::any(to(std::move(*from)));
        return m;
    });
}

}  // namespace runtime
