#include "editor_runtime/src/core/style.h"

#include <algorithm>
#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

juce::Colour to_juce(Color c) {
    auto ch = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return juce::Colour::fromFloatRGBA(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

Background Background::linear(float angle, const std::vector<GradientStop>& stops) {
    Background bg;
    bg.angle = angle;
    for (const auto& s : stops) {
        if (bg.stops.size() == k_max_stops) break;
        const float offset = std::isfinite(s.offset) ? std::clamp(s.offset, 0.0f, 1.0f) : 0.0f;
        // Insert after every stop at the same offset, so equal offsets keep their order (a hard edge).
        const auto at = std::upper_bound(bg.stops.begin(), bg.stops.end(), offset,
                                         [](float o, const GradientStop& g) { return o < g.offset; });
        bg.stops.insert(at, GradientStop{offset, s.color});
    }
    return bg;
}

namespace {
float finite_non_negative(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }
}  // namespace

Radius Radius::grown(float d) const {
    auto g = [d](float r) { return finite_non_negative(r + d); };
    return {g(top_left), g(top_right), g(bottom_right), g(bottom_left)};
}

juce::Path rounded_rect(const Rect& r, const Radius& radius) {
    juce::Path p;
    float tl = finite_non_negative(radius.top_left), tr = finite_non_negative(radius.top_right);
    float br = finite_non_negative(radius.bottom_right), bl = finite_non_negative(radius.bottom_left);
    if (tl == tr && tr == br && br == bl) {
        // One radius: JUCE's own rounded rectangle, so uniform corners draw as they always have.
        const float rad = std::min(tl, std::min(r.width, r.height) * 0.5f);
        if (rad > 0.0f)
            p.addRoundedRectangle(r.x, r.y, r.width, r.height, rad);
        else
            p.addRectangle(r.x, r.y, r.width, r.height);
        return p;
    }
    // Neighbouring corners may use at most the side they share; scale all down together.
    float f = 1.0f;
    auto limit = [&f](float side, float a, float b) {
        if (a + b > side && a + b > 0.0f) f = std::min(f, std::max(side, 0.0f) / (a + b));
    };
    limit(r.width, tl, tr);
    limit(r.width, bl, br);
    limit(r.height, tl, bl);
    limit(r.height, tr, br);
    tl *= f, tr *= f, br *= f, bl *= f;

    // Quarter circles as cubics; the control points sit (1 - 0.5523) of a radius from the corner.
    constexpr float k = 1.0f - 0.55228475f;
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    p.startNewSubPath(x0 + tl, y0);
    p.lineTo(x1 - tr, y0);
    if (tr > 0.0f) p.cubicTo(x1 - tr * k, y0, x1, y0 + tr * k, x1, y0 + tr);
    p.lineTo(x1, y1 - br);
    if (br > 0.0f) p.cubicTo(x1, y1 - br * k, x1 - br * k, y1, x1 - br, y1);
    p.lineTo(x0 + bl, y1);
    if (bl > 0.0f) p.cubicTo(x0 + bl * k, y1, x0, y1 - bl * k, x0, y1 - bl);
    p.lineTo(x0, y0 + tl);
    if (tl > 0.0f) p.cubicTo(x0, y0 + tl * k, x0 + tl * k, y0, x0 + tl, y0);
    p.closeSubPath();
    return p;
}

namespace {
void set_fill(juce::Graphics& g, const Rect& r, const Background& bg) {
    if (bg.stops.size() == 1) {
        g.setColour(to_juce(bg.stops.front().color));
        return;
    }
    // Direction of the gradient line; components within rounding of zero are exactly zero, so
    // the axis-aligned angles give exactly vertical or horizontal gradients.
    const float angle = std::isfinite(bg.angle) ? bg.angle : Background::k_top_to_bottom;
    float dx = std::sin(angle), dy = -std::cos(angle);
    if (std::abs(dx) < 1e-6f) dx = 0.0f;
    if (std::abs(dy) < 1e-6f) dy = 0.0f;
    // Half the length that just covers the rectangle along that direction.
    const float half = std::max(std::abs(dx) * r.width * 0.5f + std::abs(dy) * r.height * 0.5f, 5e-4f);
    const Point c = r.center();
    juce::ColourGradient grad;
    grad.isRadial = false;
    grad.point1 = {c.x - dx * half, c.y - dy * half};
    grad.point2 = {c.x + dx * half, c.y + dy * half};
    if (dx == 0.0f && dy > 0.0f) {
        // Top to bottom: exactly the edges.
        grad.point1 = {r.x, r.y};
        grad.point2 = {r.x, r.y + std::max(r.height, 1e-3f)};
    }
    for (const auto& s : bg.stops)
        grad.addColour(std::isfinite(s.offset) ? std::clamp(s.offset, 0.0f, 1.0f) : 0.0f, to_juce(s.color));
    g.setGradientFill(grad);
}
// Whether every stop of a background is fully transparent once in 8-bit colour: filling it
// would blend nothing into every pixel it covers.
bool invisible(const Background& bg) {
    return std::all_of(bg.stops.begin(), bg.stops.end(),
                       [](const GradientStop& s) { return to_juce(s.color).getAlpha() == 0; });
}

// Corner radii as rounded_rect draws them: each at most half of both sides it touches.
Radius drawn_radii(const Rect& r, const Radius& radius) {
    const float cap = std::max(std::min(r.width, r.height) * 0.5f, 0.0f);
    auto c = [cap](float v) { return std::min(finite_non_negative(v), cap); };
    return {c(radius.top_left), c(radius.top_right), c(radius.bottom_right), c(radius.bottom_left)};
}

// Quads smaller than this (in square logical pixels) are filled as one path.
constexpr float k_band_min_area = 20000.0f;

// Fills device rows [row0, row1) of a quad's band from x to x + width (logical pixels) with the
// current colour, leaving out the pixels of `hidden`. What is left is filled in rectangles
// that meet the hidden pixels on whole device pixels and keep the band's own left and right
// edges exactly as the whole band has them, so every pixel filled gets the value the whole
// band would give it (the renderer's coverage of a pixel depends only on the edges through it).
void fill_rows(juce::Graphics& g, float x, float width, long row0, long row1, float scale, const OpaqueCover* hidden) {
    const auto top = static_cast<float>(row0) / scale;
    const juce::Rectangle<float> whole(x, top, width, static_cast<float>(row1 - row0) / scale);
    if (hidden == nullptr || hidden->boxes.empty() || hidden->scale != scale) {
        g.fillRect(whole);
        return;
    }
    const float right = x + width;
    const double hx0 = std::floor(static_cast<double>(x * scale)), hx1 = std::ceil(static_cast<double>(right * scale));
    if (!(hx1 - hx0 < 1.0e7) || !(std::abs(hx0) < 1.0e7)) {
        g.fillRect(whole);
        return;
    }
    const PixelBox band{static_cast<int>(hx0), static_cast<int>(row0), static_cast<int>(hx1), static_cast<int>(row1)};
    juce::RectangleList<int> rest(juce::Rectangle<int>(band.x0, band.y0, band.x1 - band.x0, band.y1 - band.y0));
    bool cut = false;
    for (const PixelBox& p : hidden->boxes) {
        const PixelBox o = p.intersection(band);
        if (o.empty()) continue;
        rest.subtract(juce::Rectangle<int>(o.x0, o.y0, o.x1 - o.x0, o.y1 - o.y0));
        cut = true;
    }
    if (!cut) {
        g.fillRect(whole);
        return;
    }
    for (const auto& d : rest) {
        const bool own_left = d.getX() == band.x0, own_right = d.getRight() == band.x1;
        const float t = static_cast<float>(d.getY()) / scale, h = static_cast<float>(d.getHeight()) / scale;
        if (own_left && own_right) {
            g.fillRect(juce::Rectangle<float>(x, t, width, h));
            continue;
        }
        const float l = own_left ? x : static_cast<float>(d.getX()) / scale;
        if (!own_right) {
            g.fillRect(juce::Rectangle<float>(l, t, static_cast<float>(d.getRight()) / scale - l, h));
            continue;
        }
        // The renderer takes the right edge as left + width: find a width for which that sum
        // is the band's own right edge, bit for bit.
        float w = right - l;
        for (int i = 0; i < 4 && l + w != right; ++i) w = std::nextafter(w, l + w < right ? 1.0e30f : -1.0e30f);
        if (l + w == right)
            g.fillRect(juce::Rectangle<float>(l, t, w, h));
        else
            g.fillRect(juce::Rectangle<float>(x, t, width, h));  // all of it: right, only slower
    }
}

// The outline to fill for a quad: the rounded rectangle, or, for a top-to-bottom gradient
// that fades out to full transparency (a panel's shade below its top edge), only its upper
// part down to a couple of device rows past where the gradient turns transparent. Blending a
// transparent colour changes no pixel, and the upper part is built exactly as the whole
// outline is there (the same corners, the same straight sides from the same points), so the
// renderer covers every pixel it fills just as it would with the whole outline.
juce::Path fill_outline(juce::Graphics& g, const Rect& r, const Radius& radius, const Background& bg) {
    const float angle = std::isfinite(bg.angle) ? bg.angle : Background::k_top_to_bottom;
    if (bg.stops.size() < 2 || std::abs(angle - Background::k_top_to_bottom) > 1e-6f || !radius.uniform())
        return rounded_rect(r, radius);
    std::size_t last_visible = bg.stops.size();
    for (std::size_t i = 0; i < bg.stops.size(); ++i)
        if (to_juce(bg.stops[i].color).getAlpha() != 0) last_visible = i;
    if (last_visible + 1 >= bg.stops.size()) return rounded_rect(r, radius);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float fade = bg.stops[last_visible + 1].offset;
    const float rad = std::min(finite_non_negative(radius.top_left), std::min(r.width, r.height) * 0.5f);
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(r.y + r.height)) return rounded_rect(r, radius);
    // Whole top corners as the whole outline has them (JUCE keeps a corner at most half the height).
    const float cut = std::max((std::ceil((r.y + fade * r.height) * scale) + 2.0f) / scale, r.y + 2.0f * rad);
    if (!(cut < r.y + r.height - rad - 1.0f / scale)) return rounded_rect(r, radius);
    juce::Path p;
    if (rad > 0.0f)
        p.addRoundedRectangle(r.x, r.y, r.width, cut - r.y, rad, rad, true, true, false, false);
    else
        p.addRectangle(r.x, r.y, r.width, cut - r.y);
    return p;
}

// A large quad with a solid or top-to-bottom gradient background, filled as horizontal
// bands of one colour each (as many as the gradient has distinct colours over the device
// rows), with the rounded top and bottom strips filled as paths. The software renderer fills
// one-colour rectangles many times faster than it fills a path or blends a gradient pixel by
// pixel, which matters for the backgrounds and cards that cover most of a window. The bands
// meet on device pixel rows (the runtime draws with a plain scale from the window's corner),
// so every pixel is covered once. Returns false (drawing nothing) where the plain path fill is
// the right one.
bool fill_in_bands(juce::Graphics& g, const Rect& r, const Radius& radius, const Background& bg, const OpaqueCover* hidden) {
    if (bg.stops.empty()) return false;
    const float angle = std::isfinite(bg.angle) ? bg.angle : Background::k_top_to_bottom;
    if (bg.stops.size() > 1 && std::abs(angle - Background::k_top_to_bottom) > 1e-6f) return false;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
    if (!(r.width * r.height >= k_band_min_area) || !std::isfinite(r.width * r.height)) return false;
    const Radius rad = drawn_radii(r, radius);
    const float bottom = r.y + r.height;
    // The middle runs between device rows: below the top corners, above the bottom ones.
    const float y0 = std::ceil((r.y + std::max(rad.top_left, rad.top_right)) * scale) / scale;
    const float y1 = std::floor((bottom - std::max(rad.bottom_left, rad.bottom_right)) * scale) / scale;
    if (!((y1 - y0) * scale >= 16.0f)) return false;

    set_fill(g, r, bg);
    if (y0 > r.y) g.fillPath(rounded_rect({r.x, r.y, r.width, y0 - r.y}, {rad.top_left, rad.top_right, 0.0f, 0.0f}));
    if (y1 < bottom)
        g.fillPath(rounded_rect({r.x, y1, r.width, bottom - y1}, {0.0f, 0.0f, rad.bottom_right, rad.bottom_left}));
    juce::ColourGradient grad;
    for (const auto& stop : bg.stops) grad.addColour(stop.offset, to_juce(stop.color));
    const auto first_row = static_cast<long>(std::lround(y0 * scale));
    const auto end_row = static_cast<long>(std::lround(y1 * scale));
    auto colour_of = [&](long row) {
        const float y = (static_cast<float>(row) + 0.5f) / scale;
        return grad.getColourAtPosition(static_cast<double>((y - r.y) / r.height)).getARGB();
    };
    long run_start = first_row;
    juce::uint32 run_colour = colour_of(first_row);
    auto fill_run = [&](long end) {
        if ((run_colour >> 24) == 0) return;  // fully transparent rows leave the canvas as it is
        g.setColour(juce::Colour(run_colour));
        fill_rows(g, r.x, r.width, run_start, end, scale, hidden);
    };
    for (long row = first_row + 1; row < end_row; ++row) {
        const juce::uint32 c = colour_of(row);
        if (c == run_colour) continue;
        fill_run(row);
        run_start = row;
        run_colour = c;
    }
    fill_run(end_row);
    return true;
}
}  // namespace

void fill_quad(juce::Graphics& g, const Rect& r, const Radius& radius, const Background& background,
               const std::optional<Shadow>& shadow, Color border, float border_width, const OpaqueCover* hidden) {
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
    if (shadow && shadow->color.a > 0.0f) {
        // A soft shadow: a few widening translucent copies under the quad.
        const float blur = finite_non_negative(shadow->blur);
        const int steps = std::max(1, static_cast<int>(std::ceil(std::min(blur, 64.0f))));
        for (int i = steps; i >= 1; --i) {
            const float grow = blur * static_cast<float>(i) / static_cast<float>(steps);
            const Rect s{r.x + shadow->offset.x - grow * 0.5f, r.y + shadow->offset.y - grow * 0.5f, r.width + grow,
                         r.height + grow};
            g.setColour(to_juce(shadow->color.with_alpha(shadow->color.a / static_cast<float>(steps + 1))));
            g.fillPath(rounded_rect(s, radius.grown(grow * 0.5f)));
        }
    }
    if (!background.empty() && !invisible(background) && !fill_in_bands(g, r, radius, background, hidden)) {
        set_fill(g, r, background);
        g.fillPath(fill_outline(g, r, radius, background));
    }
    if (border_width > 0.0f && border.a > 0.0f) {
        const float half = border_width * 0.5f;
        const Rect inner{r.x + half, r.y + half, std::max(r.width - border_width, 0.0f),
                         std::max(r.height - border_width, 0.0f)};
        g.setColour(to_juce(border));
        g.strokePath(rounded_rect(inner, radius.grown(-half)), juce::PathStrokeType(border_width));
    }
}

Rect snap_to_pixels(const Rect& r, float scale) {
    if (!(scale > 0.0f) || !std::isfinite(scale)) return r;
    const float x0 = std::round(r.x * scale), y0 = std::round(r.y * scale);
    float x1 = std::round((r.x + r.width) * scale), y1 = std::round((r.y + r.height) * scale);
    if (r.width > 0.0f) x1 = std::max(x1, x0 + 1.0f);
    if (r.height > 0.0f) y1 = std::max(y1, y0 + 1.0f);
    return {x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
}

void fill_quad(juce::Graphics& g, const Rect& r, const ContainerStyle& style, const OpaqueCover* hidden) {
    if (style.background.empty() && !(style.border_width > 0.0f) && !style.shadow) return;
    const Rect at = style.snap ? snap_to_pixels(r, g.getInternalContext().getPhysicalPixelScaleFactor()) : r;
    fill_quad(g, at, style.radius, style.background, style.shadow, style.border_color, style.border_width, hidden);
}

void add_opaque_cover(OpaqueCover& cover, const Rect& r, const ContainerStyle& style) {
    if (style.background.empty()) return;
    const bool opaque = std::all_of(style.background.stops.begin(), style.background.stops.end(),
                                    [](const GradientStop& s) { return to_juce(s.color).getAlpha() == 255; });
    if (!opaque) return;
    const Rect at = style.snap ? snap_to_pixels(r, cover.scale) : r;
    if (!(at.width > 0.0f) || !(at.height > 0.0f)) return;
    // The corners as drawn are at most as round as asked (rounded_rect only scales them down):
    // away from them, on one axis or the other, the fill is a plain rectangle.
    const Radius rad = style.radius.grown(0.0f);
    const float top = std::max(rad.top_left, rad.top_right), bottom = std::max(rad.bottom_left, rad.bottom_right);
    const float left = std::max(rad.top_left, rad.bottom_left), right = std::max(rad.top_right, rad.bottom_right);
    const PixelBox across = cover.inside({at.x, at.y + top, at.width, at.height - top - bottom});
    const PixelBox down = cover.inside({at.x + left, at.y, at.width - left - right, at.height});
    cover.drop_inside(0, across);
    cover.drop_inside(0, down);
    if (!across.empty()) cover.boxes.push_back(across);
    if (!down.empty() && !across.contains(down)) cover.boxes.push_back(down);
}

bool worth_occluding(const Rect& r, const ContainerStyle& style) {
    // Only fills large enough for fill_in_bands, whose rows can leave pixels out.
    return !style.background.empty() && r.width * r.height >= k_band_min_area;
}

}  // namespace runtime
