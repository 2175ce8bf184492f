#pragma once
// Curves that are functions of x (one y per x: a response, a trace over time), drawn a device
// pixel column at a time: each column gets the vertical spans the curve covers there, with
// fractional coverage at their ends, as plain rectangle fills. A spiky curve stroked through the
// path stroker crosses hundreds of scan lines per segment and costs edge tables to match; these
// cost at most three rectangles per column however steep the curve is. Worth it for steep
// curves; a gently sloping one costs about the same either way.
//
// Points in logical pixels and rising x; non-finite points are left out (their neighbours are
// joined). The canvas's transform must be a plain scale (as the runtime draws), whose factor
// gives the device columns.
#include <span>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/geometry.h"

namespace juce {
class Graphics;
}

namespace wendral::draw {

// Looks like the polyline stroked `width` wide with round joins and ends.
void stroke_function_curve(juce::Graphics& g, std::span<const runtime::Point> points, float width, runtime::Color c);

// The area between the curve and the horizontal line at `base_y` (above and below it alike),
// over the curve's x range.
void fill_function_curve(juce::Graphics& g, std::span<const runtime::Point> points, float base_y, runtime::Color c);

}  // namespace wendral::draw
