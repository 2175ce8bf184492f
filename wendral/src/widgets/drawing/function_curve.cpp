#include "wendral/src/widgets/drawing/function_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/style.h"

namespace wendral::draw {

namespace {

using runtime::Color;
using runtime::Point;

// Device pixels, in double: a near-vertical segment's slope is large and its edge is found as
// the difference of two large numbers.
struct P {
    double x, y;
};

// The part of the canvas the curve may cover, in device pixels, and the device scale.
struct Device {
    double scale, left, right, top, bottom;
};

Device device_of(juce::Graphics& g) {
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const double scale = std::isfinite(s) && s > 0.0f ? s : 1.0;
    const juce::Rectangle<int> clip = g.getClipBounds();  // logical; contains the real clip
    return {scale, clip.getX() * scale, clip.getRight() * scale, clip.getY() * scale, clip.getBottom() * scale};
}

std::vector<P> device_points(std::span<const Point> points, double scale) {
    std::vector<P> out;
    out.reserve(points.size());
    for (const Point& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back({p.x * scale, p.y * scale});
    return out;
}

// What a stroke covers on one vertical line: the interval between top and bottom (empty when
// top > bottom).
struct Span {
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    bool empty() const { return !(top <= bottom); }
};

// The round end or join at p, `r` around it.
void add_disc(Span& s, P p, double x, double r) {
    const double dx = x - p.x;
    if (!(std::abs(dx) <= r)) return;
    const double h = std::sqrt(r * r - dx * dx);
    s.top = std::min(s.top, p.y - h);
    s.bottom = std::max(s.bottom, p.y + h);
}

// The stroke of the segment a-b (a.x <= b.x), `r` to each side, on the line at x. Its discs
// give the extremes where the segment's sides do not reach x; a side reaches x where the foot
// of its point at x falls within the segment. A vertical segment has no side points of its
// own: the discs at its ends bound it.
void add_segment(Span& s, P a, P b, double x, double r) {
    add_disc(s, a, x, r);
    add_disc(s, b, x, r);
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (!(dx > 0.0)) return;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double centre = a.y + (x - a.x) * dy / dx, half = r * len / dx, shift = r * dy / len;
    // The side above the segment (smaller y) lies towards (dy, -dx): its point at x has its foot
    // `shift` to the left of x, the one below `shift` to the right.
    const double above_foot = x - shift, below_foot = x + shift;
    if (above_foot >= a.x && above_foot <= b.x) s.top = std::min(s.top, centre - half);
    if (below_foot >= a.x && below_foot <= b.x) s.bottom = std::max(s.bottom, centre + half);
}

// Walks the curve's segments along rising x, each line x asked for at most once in order.
class Stroke {
public:
    Stroke(const std::vector<P>& pts, double r) : pts_(pts), r_(r) {}

    Span at(double x) {
        Span s;
        if (pts_.size() == 1) {
            add_disc(s, pts_[0], x, r_);
            return s;
        }
        while (first_ + 2 < pts_.size() && pts_[first_ + 1].x < x - r_) ++first_;
        for (std::size_t i = first_; i + 1 < pts_.size() && pts_[i].x <= x + r_; ++i)
            add_segment(s, pts_[i], pts_[i + 1], x, r_);
        return s;
    }

private:
    const std::vector<P>& pts_;
    double r_;
    std::size_t first_ = 0;
};

// Rectangles in device pixels, filled at the canvas's scale: full ones in the colour, half ones
// at half its alpha.
struct Columns {
    const Device& d;
    std::vector<juce::Rectangle<float>> full, half;

    void add(double column, double top, double bottom, bool is_half) {
        top = std::max(top, std::floor(d.top));
        bottom = std::min(bottom, std::ceil(d.bottom));
        if (!(bottom > top)) return;
        const juce::Rectangle<float> r(static_cast<float>(column / d.scale), static_cast<float>(top / d.scale),
                                       static_cast<float>(1.0 / d.scale), static_cast<float>((bottom - top) / d.scale));
        (is_half ? half : full).push_back(r);
    }

    void add_wide(double first, double end, double top, double bottom) {
        top = std::max(top, std::floor(d.top));
        bottom = std::min(bottom, std::ceil(d.bottom));
        if (!(bottom > top) || !(end > first)) return;
        full.emplace_back(static_cast<float>(first / d.scale), static_cast<float>(top / d.scale),
                          static_cast<float>((end - first) / d.scale), static_cast<float>((bottom - top) / d.scale));
    }

    // A column from what covers the two vertical lines a quarter in from either side: rows both
    // cover are full, rows one covers half (the horizontal coverage of a steep stretch). Where
    // the two ends lie within a pixel of each other, their mean is the end: the coverage a
    // flat stretch gives that pixel. Adds the half parts and returns the full one.
    Span add_halves(double column, Span a, Span b) {
        if (a.empty() && b.empty()) return {};
        if (a.empty() || b.empty() || a.top > b.bottom || b.top > a.bottom) {
            if (!a.empty()) add(column, a.top, a.bottom, true);
            if (!b.empty()) add(column, b.top, b.bottom, true);
            return {};
        }
        double top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
        const double high = std::min(a.top, b.top), low = std::max(a.bottom, b.bottom);
        if (top - high < 1.0)
            top = 0.5 * (top + high);
        else
            add(column, high, top, true);
        if (low - bottom < 1.0)
            bottom = 0.5 * (bottom + low);
        else
            add(column, bottom, low, true);
        return {top, bottom};
    }

    void add_column(double column, Span a, Span b) {
        const Span f = add_halves(column, a, b);
        if (!f.empty()) add(column, f.top, f.bottom, false);
    }

    void fill(juce::Graphics& g, Color c) const {
        if (!full.empty()) {
            g.setColour(runtime::to_juce(c));
            for (const auto& r : full) g.fillRect(r);
        }
        if (!half.empty()) {
            g.setColour(runtime::to_juce(c.with_alpha(c.a * 0.5f)));
            for (const auto& r : half) g.fillRect(r);
        }
    }
};

// The full parts of a fill's columns that reach from the base line up to tops[i] (column
// first + i; the base itself for none), merged across columns into wide rectangles: blending
// a tall column one pixel wide walks down the image a row (and a memory page) per pixel, a
// wide row is one run. Only each column's fractional top row is its own; the rows under it
// are whole, so neighbouring pieces never share a pixel. With `mirrored`, tops and base are
// negated y (the fill below the base line).
void add_skyline(Columns& out, double first, const std::vector<double>& tops, double base, bool mirrored) {
    auto emit = [&](double c0, double c1, double y0, double y1) {
        if (mirrored)
            out.add_wide(first + c0, first + c1, -y1, -y0);
        else
            out.add_wide(first + c0, first + c1, y0, y1);
    };
    const double whole = std::floor(base);  // the last whole row ends here
    struct Bar {
        double start, top;  // columns from `start` on reach at least up to `top`
    };
    std::vector<Bar> bars;
    // Column i's whole rows reach up to `top` (`whole`: none).
    auto settle = [&](double i, double top) {
        double start = i;
        while (!bars.empty() && bars.back().top < top) {
            const Bar b = bars.back();
            bars.pop_back();
            const double below = bars.empty() ? whole : bars.back().top;
            emit(b.start, i, b.top, std::min(below, top));
            start = b.start;
            if (below > top) break;
        }
        if (top < whole && (bars.empty() || bars.back().top > top)) bars.push_back({start, top});
    };
    double run = -1.0;  // columns from here on cover the partial row above the base
    for (std::size_t k = 0; k < tops.size(); ++k) {
        const double i = static_cast<double>(k), t = tops[k];
        if (t < base) emit(i, i + 1.0, t, std::min(std::ceil(t), base));
        const bool deep = t < whole;
        settle(i, deep ? std::ceil(t) : whole);
        if (deep && run < 0.0) run = i;
        if (!deep && run >= 0.0) {
            emit(run, i, whole, base);
            run = -1.0;
        }
    }
    const double n = static_cast<double>(tops.size());
    settle(n, whole);
    if (run >= 0.0) emit(run, n, whole, base);
}

// The first and one past the last device column to draw: those the curve's x range widened by
// `reach` touches, within the clip.
std::pair<double, double> columns_of(const std::vector<P>& pts, double reach, const Device& d) {
    return {std::floor(std::max(pts.front().x - reach, d.left)), std::ceil(std::min(pts.back().x + reach, d.right))};
}

}  // namespace

void stroke_function_curve(juce::Graphics& g, std::span<const Point> points, float width, Color c) {
    if (!(width > 0.0f) || !std::isfinite(width) || !(c.a > 0.0f)) return;
    const Device d = device_of(g);
    const std::vector<P> pts = device_points(points, d.scale);
    if (pts.empty()) return;
    const double r = 0.5 * width * d.scale;
    Stroke stroke(pts, r);
    Columns out{d, {}, {}};
    const auto [first, end] = columns_of(pts, r, d);
    for (double col = first; col < end; col += 1.0) {
        const Span a = stroke.at(col + 0.25);  // in this order: the walk only moves right
        out.add_column(col, a, stroke.at(col + 0.75));
    }
    out.fill(g, c);
}

void fill_function_curve(juce::Graphics& g, std::span<const Point> points, float base_y, Color c) {
    if (!std::isfinite(base_y) || !(c.a > 0.0f)) return;
    const Device d = device_of(g);
    const std::vector<P> pts = device_points(points, d.scale);
    if (pts.size() < 2) return;
    const double base = base_y * d.scale;
    Columns out{d, {}, {}};
    const auto [first, end] = columns_of(pts, 0.0, d);
    // The curve's x range, sampled on the same two lines per column as the stroke.
    std::size_t i = 0;
    auto y_at = [&](double x) {
        while (i + 2 < pts.size() && pts[i + 1].x < x) ++i;
        const P a = pts[i], b = pts[i + 1];
        return b.x > a.x ? a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x) : 0.5 * (a.y + b.y);
    };
    auto span_at = [&](double x) {
        if (x < pts.front().x || x > pts.back().x) return Span{};
        const double y = y_at(x);
        return Span{std::min(y, base), std::max(y, base)};
    };
    const std::size_t columns = end > first ? static_cast<std::size_t>(end - first) : 0;
    std::vector<double> above(columns, base), below(columns, -base);
    for (std::size_t k = 0; k < columns; ++k) {
        const double col = first + static_cast<double>(k);
        const Span a = span_at(col + 0.25);
        const Span f = out.add_halves(col, a, span_at(col + 0.75));
        if (f.empty()) continue;
        if (f.bottom == base)
            above[k] = f.top;
        else if (f.top == base)
            below[k] = -f.bottom;
        else
            out.add(col, f.top, f.bottom, false);
    }
    add_skyline(out, first, above, base, false);
    add_skyline(out, first, below, -base, true);
    out.fill(g, c);
}

}  // namespace wendral::draw
