#pragma once
// The look of a container: background, border, corner radii, shadow and text colour.
#include <optional>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/geometry.h"
#include "editor_runtime/src/core/opaque_cover.h"

namespace juce {
class Graphics;
class Path;
}  // namespace juce

namespace runtime {

struct Shadow {
    Color color = Color::transparent();
    Point offset;
    float blur = 0.0f;
};

// Corner radii, clockwise from the top-left. A single number rounds every corner alike.
struct Radius {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;

    constexpr Radius() = default;
    constexpr Radius(float all)
        : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}  // NOLINT: implicit on purpose
    constexpr Radius(float tl, float tr, float br, float bl)
        : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}

    bool uniform() const { return top_left == top_right && top_right == bottom_right && bottom_right == bottom_left; }
    // Every corner grown by `d` (negative shrinks), never below 0.
    Radius grown(float d) const;
    friend bool operator==(const Radius&, const Radius&) = default;
};

struct ContainerStyle {
    std::optional<Color> text_color;  // taken by texts inside that set no colour of their own
    Background background;
    Color border_color = Color::transparent();
    float border_width = 0.0f;
    Radius radius;
    std::optional<Shadow> shadow;
    bool snap = false;  // fill the bounds rounded to whole device pixels (crisp hairlines and edges)
};

// `r` with its edges moved to the nearest device pixel boundary at `scale` device pixels per
// logical pixel (a non-empty rectangle keeps at least one device pixel each way).
Rect snap_to_pixels(const Rect& r, float scale);

// The outline of `r` with rounded corners. Radii are made finite and non-negative, and scaled
// down together where two corners on one side would overlap.
juce::Path rounded_rect(const Rect& r, const Radius& radius);

// Fills a quad: a rectangle with rounded corners, its background, an optional drop shadow,
// and a border drawn inside the rectangle. Pixels of `hidden` (what is drawn next paints over
// them completely) may be left out of the background where that saves work; every pixel
// that is filled gets exactly the value it would get without them.
void fill_quad(juce::Graphics& g, const Rect& r, const Radius& radius, const Background& background,
               const std::optional<Shadow>& shadow = std::nullopt, Color border = Color::transparent(),
               float border_width = 0.0f, const OpaqueCover* hidden = nullptr);
// The same for a whole container style (its text colour is not drawn here), snapped to the
// device pixels of `g` when the style asks.
void fill_quad(juce::Graphics& g, const Rect& r, const ContainerStyle& style, const OpaqueCover* hidden = nullptr);
// Adds to `cover` what fill_quad of `style` over `r` paints over completely: the part of an
// opaque background (every stop opaque) away from its rounded corners.
void add_opaque_cover(OpaqueCover& cover, const Rect& r, const ContainerStyle& style);
// Whether fill_quad may leave pixels out of this background: worth asking what covers it.
bool worth_occluding(const Rect& r, const ContainerStyle& style);

}  // namespace runtime
