#include "editor_runtime/src/widgets/retained_layer.h"

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/damage.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace runtime {

namespace {

struct RetainedLayerState : WidgetState {
    KeyedRasterCache<std::uint64_t> picture{WhileMoving::picture_when_repeated};
    // The fingerprint found during one drawing of the window, for the rest of it.
    struct Found {
        std::uint64_t drawing = 0;
        std::uint64_t content = 0;
        std::uint64_t motion = 0;  // what the moving parts read when moving_shown was worked out
        float scale = 0.0f;
        Rect bounds;
        std::uint64_t print = 0;
        // What the child hands over as moving, gathered in the same pass.
        std::vector<std::function<void(juce::Graphics&)>> moving;
        // What each moving part paints, worked out when the window asks what changed.
        std::optional<std::vector<ShownPart>> moving_shown;
    };
    mutable std::optional<Found> found;
    // What the layer showed when the window last put it on screen: the fingerprint of all it
    // paints, of what it paints itself (nested layers standing in as their places), where.
    struct Shown {
        std::uint64_t print = 0;
        std::uint64_t own = 0;
        float scale = 0.0f;
        Rect area;
    };
    mutable std::optional<Shown> shown;
    mutable std::vector<ShownPart> shown_moving;
    // The picture with the moving part painted over it, for the outermost layer: a drawing of
    // the same content (the window uncovered again) hands over the same moving part, so the
    // whole of it is copied too.
    KeyedRasterCache<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> with_moving{
        WhileMoving::picture_when_repeated};
};

const RetainedLayerState* state_of(const Tree& tree) {
    return tree.state && tree.tag == Tag::of<RetainedLayer>() ? &static_cast<const RetainedLayerState&>(*tree.state)
                                                              : nullptr;
}

Rect picture_area(const Rect& r) {
    const float m = RetainedLayer::k_margin;
    return {r.x - m, r.y - m, r.width + 2.0f * m, r.height + 2.0f * m};
}

}  // namespace

std::unique_ptr<WidgetState> RetainedLayer::state() const { return std::make_unique<RetainedLayerState>(); }

LayoutNode RetainedLayer::layout(Tree& tree, const Limits& limits) {
    LayoutNode inner = child_->layout(tree.children[0], limits);
    LayoutNode node{inner.bounds, {}};
    node.children.push_back(std::move(inner));
    return node;
}

std::uint64_t RetainedLayer::fingerprint(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                                         float scale) const {
    const RetainedLayerState& st = *state_of(tree);
    // Found already in this drawing, or in an earlier one of the same content.
    const bool same_drawing = context.drawing != 0 && st.found && st.found->drawing == context.drawing;
    const bool same_content = context.content != 0 && st.found && st.found->content == context.content;
    if ((same_drawing || same_content) && st.found->scale == scale && st.found->bounds == layout.bounds) {
        // The same moving parts, which may paint elsewhere now that what they read moved.
        if (st.found->motion != context.motion) {
            st.found->moving_shown.reset();
            st.found->motion = context.motion;
        }
        return st.found->print;
    }
    // The canvas the picture is painted on: this scale, clipped to the picture.
    const Rect area = picture_area(layout.bounds);
    const float o = RasterCache::k_outset;
    const auto clip = juce::Rectangle<float>(area.x - o, area.y - o, area.width + 2.0f * o, area.height + 2.0f * o)
                          .getSmallestIntegerContainer();
    DrawFingerprint print(scale, clip);
    RetainedLayerState::Found found{context.drawing, context.content, context.motion, scale, layout.bounds, 0, {},
                                    std::nullopt};
    {
        DrawContext inner = context;
        inner.moving = &found.moving;
        juce::Graphics g(print);
        child_->draw(tree.children[0], g, layout.children[0], inner);
    }
    found.print = print.value();
    st.found = std::move(found);
    return st.found->print;
}

void RetainedLayer::check_damage(const Tree& tree, juce::Graphics& g, const LayoutNode& layout,
                                 const DrawContext& context) const {
    const RetainedLayerState& st = *state_of(tree);
    DamagePass& pass = *context.damage;
    const Rect area = picture_area(layout.bounds);
    // The enclosing fingerprint takes this layer's place; its content is this layer's to check.
    if (DrawFingerprint* outer = DrawFingerprint::of(g)) {
        outer->fold(std::uint64_t{0x706c616365000000ull});
        outer->fold(juce::Rectangle<float>(area.x, area.y, area.width, area.height));
    }
    DrawContext plain = context;
    plain.damage = nullptr;
    const std::uint64_t print = fingerprint(tree, layout, plain, pass.scale);
    auto& shown = st.shown;
    const bool placed = shown && shown->area == area && shown->scale == pass.scale;
    if (!placed || shown->print != print) {
        // Something inside changed: this layer's own drawing, or only nested layers'.
        const float o = RasterCache::k_outset;
        DrawFingerprint own(pass.scale,
                            juce::Rectangle<float>(area.x - o, area.y - o, area.width + 2.0f * o, area.height + 2.0f * o)
                                .getSmallestIntegerContainer());
        {
            std::vector<std::function<void(juce::Graphics&)>> unused;
            DrawContext inner = context;
            inner.moving = &unused;
            juce::Graphics og(own);
            ++pass.depth;
            child_->draw(tree.children[0], og, layout.children[0], inner);
            --pass.depth;
        }
        if (!placed || shown->own != own.value()) {
            pass.add(area);
            if (shown) pass.add(shown->area);
        }
        if (pass.commit) shown = RetainedLayerState::Shown{print, own.value(), pass.scale, area};
    }
    if (pass.depth > 0) return;  // the outermost layer holds the moving parts
    auto& found = *st.found;
    if (!found.moving_shown) {
        found.moving_shown.emplace();
        for (const auto& part : found.moving) {
            DrawFingerprint mp(pass.scale, {-(1 << 24), -(1 << 24), 1 << 25, 1 << 25});
            {
                juce::Graphics mg(mp);
                part(mg);
            }
            const juce::Rectangle<float> b = mp.painted().toFloat() / pass.scale;
            found.moving_shown->push_back(
                {mp.value(), Rect{b.getX() - 1.0f, b.getY() - 1.0f, b.getWidth() + 2.0f, b.getHeight() + 2.0f}});
        }
    }
    pass.add_changed(st.shown_moving, *found.moving_shown);
    if (pass.commit) st.shown_moving = *found.moving_shown;
}

void RetainedLayer::draw(const Tree& tree, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const RetainedLayerState* st = state_of(tree);
    if (!st) return;
    if (context.damage) {
        check_damage(tree, g, layout, context);
        return;
    }
    // A repaint of a part of the window leaves layers elsewhere as they are on screen.
    if (!DrawFingerprint::of(g)) {
        const Rect area = picture_area(layout.bounds);
        const float o = RasterCache::k_outset;
        if (!g.clipRegionIntersects(
                juce::Rectangle<float>(area.x - o, area.y - o, area.width + 2.0f * o, area.height + 2.0f * o)
                    .getSmallestIntegerContainer()))
            return;
    }
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const std::uint64_t print = fingerprint(tree, layout, context, scale);
    const Rect area = picture_area(layout.bounds);
    const auto draw_picture = [&](juce::Graphics& canvas) {
        st->picture.draw(canvas, area, print, [&](juce::Graphics& pg) {
            // An outer layer's fingerprint takes this layer's number for what it would paint.
            if (DrawFingerprint* outer = DrawFingerprint::of(pg)) {
                outer->fold(print);
            } else {
                // The moving part was gathered with the fingerprint; this pass paints the rest.
                std::vector<std::function<void(juce::Graphics&)>> unused;
                DrawContext inner = context;
                inner.moving = &unused;
                child_->draw(tree.children[0], pg, layout.children[0], inner);
            }
        });
    };
    const auto& moving = st->found->moving;
    if (moving.empty() || context.moving || context.content == 0 || context.partial) {
        draw_picture(g);
        // The moving part goes over the picture, or to the enclosing layer, which paints it over its own.
        // Parts known to paint outside the canvas's clip are left out.
        const auto& known = st->found->moving_shown;
        const bool bounded = !context.moving && known && known->size() == moving.size();
        for (std::size_t i = 0; i < moving.size(); ++i) {
            if (bounded) {
                const Rect& b = (*known)[i].bounds;
                if (!g.clipRegionIntersects(
                        juce::Rectangle<float>(b.x, b.y, b.width, b.height).getSmallestIntegerContainer()))
                    continue;
            }
            context.draw_moving(g, moving[i]);
        }
        return;
    }
    st->with_moving.draw(g, area, {context.content, context.motion, print}, [&](juce::Graphics& pg) {
        draw_picture(pg);
        for (const auto& part : moving) part(pg);
    });
}

void RetainedLayer::opaque_cover(const Tree& tree, const LayoutNode& layout, const DrawContext& context,
                                 OpaqueCover& cover) const {
    // The picture holds exactly what the child paints: its opaque pixels stay opaque, within
    // the picture's bounds.
    const std::size_t first = cover.boxes.size();
    child_->opaque_cover(tree.children[0], layout.children[0], context, cover);
    cover.clip_from(first, picture_area(layout.bounds));
}

Status RetainedLayer::on_event(Tree& tree, const Event& event, const LayoutNode& layout, Point cursor, Shell& shell) {
    return child_->on_event(tree.children[0], event, layout.children[0], cursor, shell);
}

Interaction RetainedLayer::mouse_interaction(const Tree& tree, const LayoutNode& layout, Point cursor) const {
    return child_->mouse_interaction(tree.children[0], layout.children[0], cursor);
}

std::unique_ptr<Overlay> RetainedLayer::overlay(Tree& tree, const LayoutNode& layout) {
    return child_->overlay(tree.children[0], layout.children[0]);
}

std::uint64_t RetainedLayer::paints(const Tree& tree) {
    const RetainedLayerState* st = state_of(tree);
    return st ? st->picture.paints() : 0;
}

}  // namespace runtime
