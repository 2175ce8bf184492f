/*
 * Draws the basic shapes of the widgets on a JUCE graphics context: boxes, wells and button faces,
 * text, lines, arcs and a tone filter's response curve. Single boxes and discs go through
 * runtime::fill_quad, while groups of bars and curves are gathered into one juce::Path and painted
 * in one go. The functions keep no state between calls, but the path ones leave their colour set
 * on the context. draw_text and draw_handle_glow narrow the clip and restore it when they return.
 */
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/style.h"
#include "editor_runtime/src/platform/text_layouts.h"
#include "karvel/src/effects/building_blocks/response.h"

namespace wendral::draw {

namespace palette = theme::palette;

using runtime::Background;
using runtime::GradientStop;
using runtime::Shadow;
using runtime::to_juce;

namespace {
constexpr float k_pi = 3.14159265358979323846f;

Color black(float a) { return {0.0f, 0.0f, 0.0f, a}; }
Color white(float a) { return {1.0f, 1.0f, 1.0f, a}; }
// Scales the colour's own alpha instead of replacing it: a colour at 0.5 with a of 0.4 comes out
// at 0.2.
Color times_alpha(Color c, float a) { return c.with_alpha(c.a * a); }

void stroke(juce::Graphics& g, const juce::Path& p, float width, Color c) {
    g.setColour(to_juce(c));
    g.strokePath(p, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
}  // namespace

void fill_rect(juce::Graphics& g, const Rect& r, Color c) { runtime::fill_quad(g, r, 0.0f, Background::solid(c)); }

void fill_rects(juce::Graphics& g, std::span<const Rect> rects, Color c) {
    // One path for all rectangles means one fill, so a translucent colour does not build up where
    // they overlap.
    juce::Path p;
    for (const Rect& r : rects)
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height))
            p.addRectangle(r.x, r.y, r.width, r.height);
    if (p.isEmpty()) return;
    g.setColour(to_juce(c));
    g.fillPath(p);
}

void fill_columns(juce::Graphics& g, std::span<const Point> tops, float column_width, float base_y, float min_height,
                  Color c) {
    // The union of the columns as staircases: one outline per run of touching columns, steps
    // above and below the base line alike (non-zero winding fills both), so the renderer sees a
    // few edges per scan line instead of two per column.
    if (!std::isfinite(base_y) || !(column_width > 0.0f)) return;
    juce::Path p;
    bool open = false;
    float run_end = 0.0f;
    auto close_run = [&] {
        if (!open) return;
        p.lineTo(run_end, base_y);
        p.closeSubPath();
        open = false;
    };
    for (const Point& t : tops) {
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) {
            close_run();
            continue;
        }
        // Low columns are flattened onto the base line but stay in the run: with base_y 50 and
        // min_height 0.5 a top at 49.7 becomes 50, and the outline is not split there.
        const float y = std::abs(t.y - base_y) > min_height ? t.y : base_y;
        // The tolerance absorbs rounding in t.x + column_width: columns of width 2 at 0, 2 and 4
        // join into one outline, while one at 7 starts another.
        if (open && std::abs(t.x - run_end) > 0.01f) close_run();
        if (!open) {
            p.startNewSubPath(t.x, base_y);
            open = true;
        }
        p.lineTo(t.x, y);
        p.lineTo(t.x + column_width, y);
        run_end = t.x + column_width;
    }
    close_run();
    if (p.isEmpty()) return;
    g.setColour(to_juce(c));
    g.fillPath(p);
}

void fill_rounded_rect(juce::Graphics& g, const Rect& r, float radius, Color c) {
    runtime::fill_quad(g, r, radius, Background::solid(c));
}

void fill_dot(juce::Graphics& g, float cx, float cy, float r, Color c) {
    runtime::fill_quad(g, {cx - r, cy - r, 2.0f * r, 2.0f * r}, r, Background::solid(c));
}

// Here and in draw_vline the coordinate is the middle of the line: at scale 1 a y of 10.5 fills
// the row from 10 to 11, whereas 10 covers half of two rows.
void draw_hline(juce::Graphics& g, float x, float y, float length, Color c) { fill_rect(g, {x, y - 0.5f, length, 1.0f}, c); }
void draw_vline(juce::Graphics& g, float x, float y, float length, Color c) { fill_rect(g, {x - 0.5f, y, 1.0f, length}, c); }

void draw_panel_background(juce::Graphics& g, const Rect& r) {
    runtime::fill_quad(g, r, 4.0f, Background::solid(palette::inset), std::nullopt, Color::rgb8(5, 5, 6), 1.0f);
    const Rect inner{r.x + 1.0f, r.y + 1.0f, std::max(r.width - 2.0f, 0.0f), std::max(r.height - 2.0f, 0.0f)};
    // The shade is 3 px deep, so an inner height of 60 puts its end at 0.05. Below 6 px the cap of
    // 0.5 keeps it in the upper half.
    const float s = std::min(3.0f / std::max(r.height - 2.0f, 1.0f), 0.5f);
    runtime::fill_quad(g, inner, 3.0f, Background{{{0.0f, black(0.55f)}, {s, black(0.0f)}}});
    fill_rect(g, {r.x + 4.0f, r.y + r.height, std::max(r.width - 8.0f, 0.0f), 1.0f}, white(0.07f));
}

void draw_inset_well(juce::Graphics& g, const Rect& r, float radius, float a) {
    runtime::fill_quad(g, r, radius, Background::solid(palette::well.with_alpha(a)));
    const float s = std::min(3.0f / std::max(r.height, 1.0f), 0.5f);
    runtime::fill_quad(g, r, radius, Background{{{0.0f, black(0.55f * a)}, {s, black(0.0f)}}});
    const float i = std::min(radius, r.width * 0.5f);
    fill_rect(g, {r.x + i, r.y + r.height, std::max(r.width - 2.0f * i, 0.0f), 1.0f}, white(0.07f * a));
}

void draw_raised_face(juce::Graphics& g, const Rect& r, float radius, Color top, Color bottom, float a) {
    runtime::fill_quad(g, r, radius, Background{{{0.0f, times_alpha(top, a)}, {1.0f, times_alpha(bottom, a)}}},
                       Shadow{black(0.45f * a), {0.0f, 1.0f}, 2.0f});
    // One pixel as a share of the height: at 20 px the light edge fades out by 0.05 and the dark
    // one begins at 0.95. The minimum of 2 keeps d at 0.5 or below, so the stops stay in rising
    // order.
    const float d = 1.0f / std::max(r.height, 2.0f);
    runtime::fill_quad(g, r, radius,
                       Background{{{0.0f, white(0.07f * a)},
                                   {std::min(d, 1.0f), black(0.0f)},
                                   {std::clamp(1.0f - d, 0.0f, 1.0f), black(0.0f)},
                                   {1.0f, black(0.28f * a)}}});
}

// Swaps the two colours of draw_raised_face and omits its drop shadow, so the same top and bottom
// passed to both make the face look pushed in.
void draw_pressed_face(juce::Graphics& g, const Rect& r, float radius, Color top, Color bottom, float a) {
    runtime::fill_quad(g, r, radius, Background{{{0.0f, times_alpha(bottom, a)}, {1.0f, times_alpha(top, a)}}});
    const float s = std::min(3.0f / std::max(r.height, 1.0f), 0.5f);
    runtime::fill_quad(g, r, radius, Background{{{0.0f, black(0.55f * a)}, {s, black(0.0f)}}});
}

void draw_text(juce::Graphics& g, std::string_view text, runtime::FontSpec font, float size, float x, float y,
               TextAlign align, Color c, const Rect& clip) {
    const juce::String s = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    const juce::Font f = runtime::font(font, size);
    const float box_w = 400.0f, box_h = 1.4f * size;
    const float measured = f.getStringWidthFloat(s);
    float left = x;
    if (align == TextAlign::center) left = x - measured * 0.5f;
    if (align == TextAlign::right) left = x - measured;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(juce::Rectangle<float>(clip.x, clip.y, clip.width, clip.height).getSmallestIntegerContainer());
    g.setColour(to_juce(c));
    g.setFont(f);
    // Vertically the line (1.3 x size) is centred on y.
    const float line = 1.3f * size;
    runtime::draw_text_line(
        g, text, s, font, size,
        juce::Rectangle<float>(left, y - line * 0.5f, std::max(box_w, measured + 1.0f), std::min(line, box_h)));
}

// Assumes 0.6 of the size per code point without asking the font: six characters at 9 px give
// 32.4, and a two-byte letter counts once. draw_text aligns by the measured width, so the two can
// differ.
float estimate_text_width(std::string_view text, float size) {
    std::size_t scalars = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0u) != 0x80u) ++scalars;  // count lead bytes only
    return size * static_cast<float>(scalars) * 0.6f;
}

void stroke_line(juce::Graphics& g, float x1, float y1, float x2, float y2, float width, Color c) {
    juce::Path p;
    p.startNewSubPath(x1, y1);
    p.lineTo(x2, y2);
    stroke(g, p, width, c);
}

void stroke_polyline_slice(juce::Graphics& g, std::span<const Point> points, float width, Color c) {
    if (points.empty()) return;
    juce::Path p;
    p.startNewSubPath(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) p.lineTo(points[i].x, points[i].y);
    stroke(g, p, width, c);
}

void stroke_polyline(juce::Graphics& g, std::vector<Point> points, float width, Color c) {
    stroke_polyline_slice(g, points, width, c);
}

juce::Path arc_path(float cx, float cy, float r, float a1, float a2) {
    // JUCE's arc angles already run clockwise from 12 o'clock.
    juce::Path p;
    // Sorting the angles makes their order irrelevant: 2 to 1 gives the same arc as 1 to 2.
    p.addCentredArc(cx, cy, r, r, 0.0f, std::min(a1, a2), std::max(a1, a2), true);
    return p;
}

void stroke_arc(juce::Graphics& g, float cx, float cy, float r, float a1, float a2, float width, Color c) {
    stroke(g, arc_path(cx, cy, r, a1, a2), width, c);
}

void stroke_circle_steps(juce::Graphics& g, int first, int last, float cx, float cy, float r, float width, Color c) {
    if (last < first) return;
    std::vector<Point> pts;
    const int count = last - first + 1;
    pts.reserve(static_cast<std::size_t>(count));
    for (int k = first; k <= last; ++k) {
        // 48 steps make a full turn, counted from 3 o'clock towards positive y, unlike the angles
        // of stroke_arc. Both ends are included, so 0 to 12 is a quarter circle of 13 points and 0
        // to 48 closes the circle.
        const float a = 2.0f * k_pi * static_cast<float>(k) / 48.0f;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    stroke_polyline_slice(g, pts, width, c);
}

std::vector<Point> tone_response_points(float x0, float y0, float h, int columns, int first, int end, float cutoff_hz) {
    std::vector<Point> pts;
    if (columns <= 0) return pts;
    for (int i = std::max(first, 0); i < end; ++i) {
        // Columns are spaced evenly in pitch, from 100 Hz at i = 0 to 20 kHz at i = columns;
        // halfway lies near 1414 Hz.
        const float f = 100.0f * std::pow(200.0f, static_cast<float>(i) / static_cast<float>(columns));
        const float gain = karvel::effects::one_pole_magnitude(cutoff_hz, f, 48000.0f);
        // The floor keeps log10 away from zero; it equals -120 dB, which the clamp below puts at
        // the bottom of the curve.
        const float gg = std::isfinite(gain) ? std::max(gain, 0.000001f) : 0.000001f;
        // A drop of 24 dB fills the height: a gain of 0.5 is about 6 dB down, so a is near 0.25.
        // At a = 1 the point lies at y0 + h - 14.
        const float a = std::clamp(-20.0f * std::log10(gg) / 24.0f, 0.0f, 1.0f);
        pts.push_back({x0 + 6.0f + static_cast<float>(i), y0 + 8.0f + a * (h - 22.0f)});
    }
    return pts;
}

void stroke_tone_response(juce::Graphics& g, float x0, float y0, float h, int columns, int first, int end, float cutoff_hz,
                          float width, Color c) {
    stroke_polyline(g, tone_response_points(x0, y0, h, columns, first, end, cutoff_hz), width, c);
}

void draw_handle_glow(juce::Graphics& g, const Rect& clip, float cx, float cy, bool active, Color c) {
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(juce::Rectangle<float>(clip.x, clip.y, clip.width, clip.height).getSmallestIntegerContainer());
    // The fixed alphas replace that of c. Where both discs overlap they blend to about 0.13, from
    // 1 - 0.95 x 0.92, so the glow is stronger towards the handle.
    fill_dot(g, cx, cy, active ? 39.0f : 30.0f, c.with_alpha(0.05f));
    fill_dot(g, cx, cy, active ? 26.0f : 20.0f, c.with_alpha(0.08f));
}

}  // namespace wendral::draw
