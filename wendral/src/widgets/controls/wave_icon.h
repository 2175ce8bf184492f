#pragma once
// The small waveform icon of selector segments: 48 straight segments of a shape function.
#include <array>
#include <functional>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/geometry.h"

namespace juce {
class Graphics;
}

namespace wendral::widgets {

using ShapeFn = std::function<float(float)>;

// The 49 points of the icon; the shape is called once per point.
std::array<runtime::Point, 49> wave_icon_points(float cx, float cy, float width, float height, const ShapeFn& shape);
void draw_wave_icon(juce::Graphics& g, float cx, float cy, float width, float height, const ShapeFn& shape,
                    runtime::Color color);

}  // namespace wendral::widgets
