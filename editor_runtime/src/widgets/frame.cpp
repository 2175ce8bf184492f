/*
 * Turns paths and paints into finished layers that can be drawn repeatedly without redoing stroke
 * or gradient work. A frame appends each fill or stroke outline to its geometry together with a
 * ready fill type, and the circle and rectangle helpers build a path and go through the same fill.
 * Drawing then replays the layers in recorded order, so later shapes cover earlier ones.
 * Degenerate input is dropped or simplified while recording, which leaves the drawing loop without
 * checks of its own.
 */
#include "editor_runtime/src/widgets/frame.h"

#include <algorithm>
#include <cmath>

namespace runtime {

namespace {
juce::PathStrokeType stroke_type(const StrokeStyle& s) {
    const auto join = s.join == LineJoin::round   ? juce::PathStrokeType::curved
                      : s.join == LineJoin::bevel ? juce::PathStrokeType::beveled
                                                  : juce::PathStrokeType::mitered;
    const auto cap = s.cap == LineCap::round    ? juce::PathStrokeType::rounded
                     : s.cap == LineCap::square ? juce::PathStrokeType::square
                                                : juce::PathStrokeType::butt;
    return {std::max(s.width, 0.0f), join, cap};
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

juce::FillType fill_type_of(const Paint& paint) {
    if (const auto* c = std::get_if<Color>(&paint)) return juce::FillType(to_juce(*c));
    const auto& lg = std::get<LinearGradient>(paint);
    if (lg.stops.empty()) return juce::FillType(juce::Colours::transparentBlack);
    // A gradient needs two usable ends and two stops; otherwise the first stop's colour fills the
    // shape evenly.
    if (lg.stops.size() == 1 || !finite(lg.start) || !finite(lg.end)) return juce::FillType(to_juce(lg.stops.front().color));
    juce::ColourGradient grad;
    grad.isRadial = false;
    grad.point1 = {lg.start.x, lg.start.y};
    grad.point2 = {lg.end.x, lg.end.y};
    for (const auto& s : lg.stops) {
        // Clamping alone would let NaN through, so a non-finite offset becomes 0; an offset of 1.5
        // becomes 1.
        const float o = std::isfinite(s.offset) ? std::clamp(s.offset, 0.0f, 1.0f) : 0.0f;
        grad.addColour(o, to_juce(s.color));
    }
    return juce::FillType(grad);
}

void Geometry::draw(juce::Graphics& g) const {
    if (layers_.empty()) return;
    juce::Graphics::ScopedSaveState saved(g);
    // The clip is rounded outward to whole units: bounds from 0.5 to 10.5 clip at 0 and 11, so
    // partly covered edges survive.
    g.reduceClipRegion(
        juce::Rectangle<float>(bounds_.x, bounds_.y, bounds_.width, bounds_.height).getSmallestIntegerContainer());
    for (const auto& l : layers_) {
        g.setFillType(l.fill);
        g.fillPath(l.outline);
    }
}

void Frame::fill(const juce::Path& path, const Paint& paint) {
    if (path.isEmpty()) return;
    geometry_.layers_.push_back({path, fill_type_of(paint)});
}

void Frame::stroke(const juce::Path& path, const StrokeStyle& style, const Paint& paint) {
    // The negated comparison also rejects a NaN width, which a plain width <= 0 test would let
    // through.
    if (path.isEmpty() || !(style.width > 0.0f)) return;
    juce::Path outline;
    const auto type = stroke_type(style);
    // Dash lengths must be positive and even in number (a gap after every dash).
    std::vector<float> dash;
    for (float d : style.dash)
        if (std::isfinite(d) && d > 0.0f) dash.push_back(d);
    if (dash.size() % 2 == 1) dash.insert(dash.end(), dash.begin(), dash.end());
    // A pattern far below a pixel would cut the path into millions of pieces; it looks solid.
    float period = 0.0f;
    for (float d : dash) period += d;
    // Dashes of 0.2 and 0.2 sum to 0.4 and are dropped, while 0.3 and 0.3 stay dashed. An empty
    // pattern sums to 0 and takes the solid path too.
    if (period < 0.5f) dash.clear();
    if (dash.empty())
        type.createStrokedPath(outline, path);
    else
        type.createDashedStroke(outline, path, dash.data(), static_cast<int>(dash.size()));
    if (!outline.isEmpty()) geometry_.layers_.push_back({std::move(outline), fill_type_of(paint)});
}

void Frame::fill_circle(Point c, float r, const Paint& paint) {
    if (!(r > 0.0f)) return;
    juce::Path p;
    // The ellipse is given by its box: centre (10, 10) with radius 4 gives an 8 by 8 box at (6,
    // 6).
    p.addEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    fill(p, paint);
}

void Frame::fill_rect(const Rect& r, const Paint& paint) {
    juce::Path p;
    p.addRectangle(r.x, r.y, r.width, r.height);
    fill(p, paint);
}

}  // namespace runtime
