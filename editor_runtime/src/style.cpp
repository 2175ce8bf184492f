/*
 * Paints the quads behind containers and overlays, back to front: shadow, background, border. All
 * three share one path builder that limits the radius, and colours pass through one conversion
 * that makes them valid for JUCE.
 */
#include "editor_runtime/src/style.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

juce::Colour to_juce(Color c) {
    // NaN would pass through the clamp unchanged, so non-finite channels become 0 first.
    auto ch = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return juce::Colour::fromFloatRGBA(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

namespace {
juce::Path rounded(const Rect& r, float radius) {
    juce::Path p;
    // Half the shorter side is the largest radius that fits: 100 x 20 with radius 50 gets 10. The
    // sides must not be negative, or the clamp's bounds would cross.
    const float rad = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    if (rad > 0.0f)
        p.addRoundedRectangle(r.x, r.y, r.width, r.height, rad);
    else
        p.addRectangle(r.x, r.y, r.width, r.height);
    return p;
}

void set_fill(juce::Graphics& g, const Rect& r, const Background& bg) {
    if (bg.stops.size() == 1) {
        g.setColour(to_juce(bg.stops.front().color));
        return;
    }
    juce::ColourGradient grad;
    grad.isRadial = false;
    grad.point1 = {r.x, r.y};
    // The gradient runs straight down; the minimum height keeps its two end points apart on very
    // flat quads.
    grad.point2 = {r.x, r.y + std::max(r.height, 1e-3f)};
    for (const auto& s : bg.stops) grad.addColour(std::clamp(s.offset, 0.0f, 1.0f), to_juce(s.color));
    g.setGradientFill(grad);
}
}  // namespace

void fill_quad(juce::Graphics& g, const Rect& r, float radius, const Background& background,
               const std::optional<Shadow>& shadow, Color border, float border_width) {
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    const juce::Path path = rounded(r, radius);
    if (shadow && shadow->color.a > 0.0f) {
        // A soft shadow: a few widening translucent copies under the quad.
        const int steps = std::max(1, static_cast<int>(std::ceil(shadow->blur)));
        // Blur 4 takes 4 steps, growing the quad by 4, 3, 2 and 1, each at a fifth of the shadow's
        // alpha; the copies overlap in the middle, so the shadow thins outwards. Blur 0 still
        // draws one copy, ungrown and at half alpha.
        for (int i = steps; i >= 1; --i) {
            const float grow = shadow->blur * static_cast<float>(i) / static_cast<float>(steps);
            const Rect s{r.x + shadow->offset.x - grow * 0.5f, r.y + shadow->offset.y - grow * 0.5f, r.width + grow,
                         r.height + grow};
            g.setColour(to_juce(shadow->color.with_alpha(shadow->color.a / static_cast<float>(steps + 1))));
            g.fillPath(rounded(s, radius + grow * 0.5f));
        }
    }
    if (!background.empty()) {
        set_fill(g, r, background);
        g.fillPath(path);
    }
    if (border_width > 0.0f && border.a > 0.0f) {
        // A stroke is centred on its path, so the path moves in by half the width: a border of 2
        // on a quad 100 wide strokes a path 98 wide and ends flush with the edge.
        const float half = border_width * 0.5f;
        const Rect inner{r.x + half, r.y + half, std::max(r.width - border_width, 0.0f),
                         std::max(r.height - border_width, 0.0f)};
        g.setColour(to_juce(border));
        g.strokePath(rounded(inner, std::max(radius - half, 0.0f)), juce::PathStrokeType(border_width));
    }
}

}  // namespace runtime
