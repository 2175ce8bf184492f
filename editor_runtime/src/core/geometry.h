/*
 * Small value types that layout, drawing and hit testing pass around by copy. Nothing here rejects
 * negative sizes; only the overlap clamps its result.
 */
#pragma once
// Plain geometry in logical pixels: x to the right, y downwards.
#include <algorithm>

namespace runtime {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on the border of two adjoining rectangles hits one of them.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Point position() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Rect translated(float dx, float dy) const { return {x + dx, y + dy, width, height}; }
    // The overlap of two rectangles (empty when they do not meet).
    Rect intersection(const Rect& o) const {
        const float l = std::max(x, o.x), t = std::max(y, o.y);
        const float r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
        // Spans 0 to 10 and 20 to 30 give l = 20 and r = 10; the clamp turns the width of -10 into
        // 0.
        return {l, t, std::max(r - l, 0.0f), std::max(b - t, 0.0f)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Padding {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;

    static Padding all(float p) { return {p, p, p, p}; }
    // The vertical amount comes first.
    static Padding symmetric(float vertical, float horizontal) { return {vertical, horizontal, vertical, horizontal}; }
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

enum class Alignment { start, center, end };

}  // namespace runtime
