#pragma once
// Overlays of the view: a tooltip shown while the cursor rests over its content, and the drag
// ghost, an element that follows the cursor above everything while something is dragged.
// Both are non-interactive: they never see events and never set the cursor.
#include <optional>
#include <string>

#include "editor_runtime/src/color.h"
#include "editor_runtime/src/widget.h"

namespace runtime {

class Tooltip : public Widget {
public:
    Tooltip(Element content, std::string tip) : content_(std::move(content)), tip_(std::move(tip)) {}

    SizeHint size() const override { return content_->size(); }
    Tag tag() const override { return Tag::of<Tooltip>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override { return {content_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element content_;
    std::string tip_;
};

inline Element tooltip(Element content, std::string tip) { return std::make_unique<Tooltip>(std::move(content), std::move(tip)); }

// `base` with `ghost` drawn centred on `at` above everything (no ghost: just the base).
class DragGhost : public Widget {
public:
    DragGhost(Element base, Element ghost, Point at) : base_(std::move(base)), ghost_(std::move(ghost)), at_(at) {}

    SizeHint size() const override { return base_->size(); }
    Tag tag() const override { return Tag::of<DragGhost>(); }
    std::vector<Widget*> children() override;
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

private:
    Element base_;
    Element ghost_;
    Point at_;
};

inline Element drag_ghost(Element base, Element ghost, Point at) {
    return std::make_unique<DragGhost>(std::move(base), std::move(ghost), at);
}

}  // namespace runtime
