#pragma once
// The widget interface: size, layout, draw, tag, state, children, update (events) and mouse
// interaction, plus an optional overlay drawn above the whole view.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/event.h"
#include "editor_runtime/src/core/layout_node.h"
#include "editor_runtime/src/core/length.h"
#include "editor_runtime/src/core/opaque_cover.h"
#include "editor_runtime/src/core/redraw_later.h"
#include "editor_runtime/src/core/shell.h"
#include "editor_runtime/src/core/tree.h"

namespace juce {
class Graphics;
}

namespace runtime {

class Widget;
class Overlay;
struct DamagePass;
using Element = std::unique_ptr<Widget>;

// What a widget's draw gets besides the canvas: the cursor (for hover looks), the visible
// part of the window, the text colour a styled container or button hands to the texts
// inside that set none of their own, and where to ask for a later redraw (none when the
// picture is drawn once, as a headless render is), and which drawing of the window this is
// (0: not known), so that what a widget works out about its own draw holds for the rest of
// that drawing (a retained layer's fingerprint).
struct DrawContext {
    Point cursor{-1.0e9f, -1.0e9f};
    Rect viewport;
    std::optional<Color> text_color;
    const RedrawLater* redraw_later = nullptr;
    std::uint64_t drawing = 0;
    // Which state of the window this drawing shows (0: not known). The window gives a new
    // number whenever anything that reaches its drawing may have changed (an event, a rebuild,
    // a layout, a redraw a draw asked for coming due); two drawings with the same number paint
    // the same, so what a widget worked out about one holds for the other (a retained layer
    // keeps its fingerprint and does not walk its child again).
    std::uint64_t content = 0;
    // Which state of what moving parts read as they draw. It changes without the
    // content when only live values moved: the still drawing holds, the moving parts do not.
    std::uint64_t motion = 0;
    // Set inside a retained layer: a widget hands the part of its drawing that moves by itself
    // (changes every frame) here instead of painting it, and the layer paints it over its
    // picture, so the still rest keeps the picture. Its coordinates are the window's.
    std::vector<std::function<void(juce::Graphics&)>>* moving = nullptr;
    // Set while the window works out what changed since it was last shown (the canvas is a
    // fingerprint): a retained layer checks itself against what it showed and stands in the
    // enclosing fingerprint as its place only.
    DamagePass* damage = nullptr;
    // The canvas shows one changed part of the window (see UserInterface::draw): pictures of
    // the whole window are not worth making.
    bool partial = false;

    // Paints `part` now, or hands it to the enclosing retained layer.
    template <typename Part>
    void draw_moving(juce::Graphics& g, Part&& part) const {
        if (moving)
            moving->emplace_back(std::forward<Part>(part));
        else
            part(g);
    }

    void request_redraw_at(RedrawLater::Clock::time_point at) const {
        if (redraw_later) redraw_later->request(at);
    }
};

class Widget {
public:
    virtual ~Widget() = default;

    virtual SizeHint size() const = 0;
    virtual LayoutNode layout(Tree& tree, const Limits& limits) = 0;
    virtual void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const = 0;
    // Adds the device pixels that draw, given the same context, paints over completely with
    // opaque colour (see OpaqueCover): a container leaves them out of its background. None by
    // default; a widget that forwards draw to children forwards this too.
    virtual void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                              OpaqueCover& cover) const {}

    // State matching: a widget that keeps state returns its own tag and a fresh state.
    virtual Tag tag() const { return Tag::stateless(); }
    virtual std::unique_ptr<WidgetState> state() const { return nullptr; }
    // Child elements in tree order.
    virtual std::vector<Widget*> children() { return {}; }

    // Makes `tree` match this widget (and its children), dropping what no longer matches.
    virtual void diff(Tree& tree, Shell& shell);

    // Every event reaches every widget. Return captured when the widget handled it.
    virtual Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
        return Status::ignored;
    }
    virtual Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
        return Interaction::none;
    }
    // An overlay this widget shows above everything (menus, tooltips, drag ghost); none by default.
    virtual std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) { return nullptr; }
};

// Shown above the view, laid out against the whole window. Events reach overlays first.
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual LayoutNode layout(Size window) = 0;
    virtual void draw(juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const = 0;
    virtual Status on_event(const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
        return Status::ignored;
    }
    virtual Interaction mouse_interaction(const LayoutNode& layout, Point cursor) const { return Interaction::none; }
    // Whether the cursor is above this overlay; the view underneath then gets no cursor position.
    virtual bool is_over(const LayoutNode& layout, Point cursor) const { return false; }
    // A non-interactive overlay (tooltip, drag ghost) never captures and never sets the cursor.
    virtual bool interactive() const { return false; }
};

// Diffs a list of child elements against a tree's children: matching positions keep their
// trees, surplus trees are dropped, new ones are created.
void diff_children(Tree& tree, const std::vector<Widget*>& children, Shell& shell);
// The same with children keyed by their tags: a child finds the tree of the sibling that had
// its tag before, wherever that sibling stood, so children that trade places keep their own
// states (rows reordered by a drag). Children of equal tags keep their relative order; trees
// no child claims are dropped.
void diff_children_keyed(Tree& tree, const std::vector<Widget*>& children, Shell& shell);

}  // namespace runtime
