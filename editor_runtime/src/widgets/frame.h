#pragma once
// A canvas frame: records fills and strokes of paths (solid or linear-gradient paint) over a
// rectangle, in logical pixels. Recording does the expensive part once: strokes are turned
// into outlines (caps, joins and dashes applied) and paints into JUCE fill types, so drawing
// the result again only rasterises. What lies outside the frame's rectangle is not drawn.
#include <memory>
#include <variant>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/geometry.h"

namespace runtime {

enum class LineCap : std::uint8_t { butt, round, square };
enum class LineJoin : std::uint8_t { miter, round, bevel };

struct StrokeStyle {
    float width = 1.0f;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    // Alternating dash and gap lengths; empty draws a solid line.
    std::vector<float> dash;
};

// A linear gradient between two points; stops in rising offset order within 0..1.
struct LinearGradient {
    Point start;
    Point end;
    std::vector<GradientStop> stops;
};

using Paint = std::variant<Color, LinearGradient>;

// Recorded geometry: fill outlines with their fill types, over the rectangle it was drawn for.
class Geometry {
public:
    struct Layer {
        juce::Path outline;
        juce::FillType fill;
    };

    const Rect& bounds() const { return bounds_; }
    const std::vector<Layer>& layers() const { return layers_; }
    bool empty() const { return layers_.empty(); }
    // Rasterises the layers in order, clipped to the bounds.
    void draw(juce::Graphics& g) const;

private:
    friend class Frame;
    Rect bounds_;
    std::vector<Layer> layers_;
};

class Frame {
public:
    explicit Frame(Rect bounds) { geometry_.bounds_ = bounds; }

    const Rect& bounds() const { return geometry_.bounds_; }
    Point center() const { return geometry_.bounds_.center(); }

    void fill(const juce::Path& path, const Paint& paint);
    void stroke(const juce::Path& path, const StrokeStyle& style, const Paint& paint);
    // A disc, and a rectangle (conveniences over fill).
    void fill_circle(Point center, float radius, const Paint& paint);
    void fill_rect(const Rect& r, const Paint& paint);

    Geometry into_geometry() && { return std::move(geometry_); }

private:
    Geometry geometry_;
};

juce::FillType fill_type_of(const Paint& paint);

}  // namespace runtime
