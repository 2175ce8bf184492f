#include "wendral/src/widgets/controls/wave_icon.h"

#include <algorithm>
#include <cmath>

#include <juce_graphics/juce_graphics.h>

namespace wendral::widgets {

std::array<runtime::Point, 49> wave_icon_points(float cx, float cy, float width, float height, const ShapeFn& shape) {
    std::array<runtime::Point, 49> pts{};
    const float x0 = cx - width * 0.5f, half = height * 0.5f;
    for (int i = 0; i <= 48; ++i) {
        const float t = i == 0 ? 0.0f : std::min(static_cast<float>(i) / 48.0f, 0.9999f);
        float v = shape ? shape(t) : 0.0f;
        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        pts[static_cast<std::size_t>(i)] = {x0 + width * static_cast<float>(i) / 48.0f, cy - half * v};
    }
    return pts;
}

void draw_wave_icon(juce::Graphics& g, float cx, float cy, float width, float height, const ShapeFn& shape,
                    runtime::Color color) {
    const auto pts = wave_icon_points(cx, cy, width, height, shape);
    // Each segment is its own stroke (round ends, no joins), all filled in one pass: a grid of
    // icons is redrawn on every frame of a page.
    juce::Path segments;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        segments.startNewSubPath(pts[i].x, pts[i].y);
        segments.lineTo(pts[i + 1].x, pts[i + 1].y);
    }
    g.setColour(runtime::to_juce(color));
    g.strokePath(segments, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

}  // namespace wendral::widgets
