#pragma once
// The look of a container: background, border, corner radius, shadow and text colour.
#include <optional>

#include "editor_runtime/src/color.h"
#include "editor_runtime/src/geometry.h"

namespace juce {
class Graphics;
}

namespace runtime {

struct Shadow {
    Color color = Color::transparent();
    Point offset;
    float blur = 0.0f;
};

struct ContainerStyle {
    std::optional<Color> text_color;
    Background background;
    Color border_color = Color::transparent();
    float border_width = 0.0f;
    float radius = 0.0f;
    std::optional<Shadow> shadow;
};

// Fills a quad: a rectangle with one radius for all corners, its background, an optional
// drop shadow, and a border drawn inside the rectangle.
void fill_quad(juce::Graphics& g, const Rect& r, float radius, const Background& background,
               const std::optional<Shadow>& shadow = std::nullopt, Color border = Color::transparent(),
               float border_width = 0.0f);

}  // namespace runtime
