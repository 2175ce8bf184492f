#pragma once
// Keeps a picture of what its one child draws and copies it while the child would draw the
// same again. Whether it would is found out without painting: each draw first runs the child
// against a fingerprint canvas (see DrawFingerprint), which folds every drawing call into one
// number; the picture is kept under that number. A new number (the first draw too) paints
// the child straight onto the canvas, and the picture is made when the same number comes again:
// a frame in which a card changed costs what drawing it costs, an animated card never pays for
// a picture it would throw away at the next frame, and the picture is only made of what is
// drawn twice.
//
// Layers nest: an outer layer's fingerprint folds in an inner layer's number instead of its
// content, and the inner layer keeps its number for the rest of that drawing of the window,
// so its content is run through a fingerprint once per frame.
//
// A drawing of the same content as the last (see DrawContext::content: nothing handled since)
// reuses the fingerprint without walking the child, and the outermost layer also keeps the
// picture with the moving part over it, which is the same for the same content and motion.
// The moving parts read what moves as they draw (see DrawContext::motion): while only that
// changed, the child is not walked again and only the moving parts are checked for damage.
//
// A window asks what changed since it last showed the layer (DrawContext::damage): nothing
// while the fingerprint stays; the whole picture when what the layer paints itself changed;
// else what changed in nested layers. What moves by itself is damage of the bounds it paints,
// before and after, checked by the outermost layer.
//
// Layout, events, the cursor, opaque cover and overlays are the child's. The picture holds
// the child's bounds and a margin of k_margin around them (plus the picture cache's own);
// what the child paints further out is clipped away.
#include <cstdint>
#include <memory>
#include <vector>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class RetainedLayer : public Widget {
public:
    static constexpr float k_margin = 4.0f;  // logical pixels

    explicit RetainedLayer(Element child) : child_(std::move(child)) {}

    SizeHint size() const override { return child_->size(); }
    Tag tag() const override { return Tag::of<RetainedLayer>(); }
    std::unique_ptr<WidgetState> state() const override;
    std::vector<Widget*> children() override { return {child_.get()}; }
    LayoutNode layout(Tree& tree, const Limits& limits) override;
    void draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override;
    void opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                      OpaqueCover& cover) const override;
    Status on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) override;
    Interaction mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const override;
    std::unique_ptr<Overlay> overlay(Tree& tree, const LayoutNode& layout) override;

    // How often the layer at `tree` painted its child (into a picture or straight onto the
    // canvas) rather than copying its picture (diagnostics, tests).
    static std::uint64_t paints(const Tree& tree);

private:
    std::uint64_t fingerprint(const Tree& tree, const LayoutNode& layout, const DrawContext& context, float scale) const;
    // The damage pass (see DrawContext::damage): adds what changed since the layer was shown.
    void check_damage(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const;

    Element child_;
};

inline Element retained(Element child) { return std::make_unique<RetainedLayer>(std::move(child)); }

}  // namespace runtime
