#pragma once
// The drawing helpers every control and display paints with, so that all share one look.
// Geometry in logical pixels; angles of arcs in radians clockwise from 12 o'clock. Each draws
// at once into the canvas it is given and keeps no state.
#include <span>
#include <string_view>
#include <vector>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/geometry.h"
#include "editor_runtime/src/platform/fonts.h"

namespace juce {
class Graphics;
class Path;
}  // namespace juce

namespace wendral::draw {

using runtime::Color;
using runtime::Point;
using runtime::Rect;

// What a hovered face lightens towards; the faces' own colours are in theme/palette.h.
namespace colors {
inline constexpr Color face_hover_target{1.0f, 1.0f, 1.0f, 1.0f};
}  // namespace colors

void fill_rect(juce::Graphics& g, const Rect& r, Color c);
// Many rectangles in one colour as one fill.
void fill_rects(juce::Graphics& g, std::span<const Rect> rects, Color c);
// Columns between a curve and a base line, as one fill: for each point, the rectangle
// from x to x + column_width between y and base_y, for the columns whose height is more than
// `min_height` (the others stay empty). Points in rising x; non-finite ones are left out.
void fill_columns(juce::Graphics& g, std::span<const Point> tops, float column_width, float base_y, float min_height,
                  Color c);
void fill_rounded_rect(juce::Graphics& g, const Rect& r, float radius, Color c);
void fill_dot(juce::Graphics& g, float cx, float cy, float r, Color c);
void draw_hline(juce::Graphics& g, float x, float y, float length, Color c);
void draw_vline(juce::Graphics& g, float x, float y, float length, Color c);

void draw_panel_background(juce::Graphics& g, const Rect& r);
void draw_inset_well(juce::Graphics& g, const Rect& r, float radius, float alpha);
void draw_raised_face(juce::Graphics& g, const Rect& r, float radius, Color top, Color bottom, float alpha);
void draw_pressed_face(juce::Graphics& g, const Rect& r, float radius, Color top, Color bottom, float alpha);

enum class TextAlign { left = 0, center = 1, right = 2 };
void draw_text(juce::Graphics& g, std::string_view text, runtime::FontSpec font, float size, float x, float y,
               TextAlign align, Color c, const Rect& clip);
// size x characters (Unicode scalar values) x 0.6.
float estimate_text_width(std::string_view text, float size);

void stroke_line(juce::Graphics& g, float x1, float y1, float x2, float y2, float width, Color c);
void stroke_polyline(juce::Graphics& g, std::vector<Point> points, float width, Color c);
void stroke_polyline_slice(juce::Graphics& g, std::span<const Point> points, float width, Color c);
void stroke_arc(juce::Graphics& g, float cx, float cy, float r, float a1, float a2, float width, Color c);
juce::Path arc_path(float cx, float cy, float r, float a1, float a2);
// Steps of 2π/48 from 3 o'clock, clockwise: first..last inclusive.
void stroke_circle_steps(juce::Graphics& g, int first, int last, float cx, float cy, float r, float width, Color c);
// The chorus wet-tone low-pass attenuation, one point per pixel column.
void stroke_tone_response(juce::Graphics& g, float x0, float y0, float h, int columns, int first, int end, float cutoff_hz,
                          float width, Color c);
// The points stroke_tone_response draws (for tests and callers that cache them).
std::vector<Point> tone_response_points(float x0, float y0, float h, int columns, int first, int end, float cutoff_hz);

void draw_handle_glow(juce::Graphics& g, const Rect& clip, float cx, float cy, bool active, Color c);

}  // namespace wendral::draw
