/*
 * Draws a list of samples as a panel with a grid, a light fill and a normalised trace. draw hands
 * the laid-out bounds to the raster cache in the widget's state, together with a key and a
 * callback to paint for when the picture has to be made. paint and trace both take their inner
 * area from plot_of, so grid, fill and line share one geometry. The key must hold each field that
 * paint and trace read, or a kept picture could outlive a change.
 */
#include "wendral/src/widgets/signal_views/waveform_display.h"

#include <algorithm>
#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/widgets/raster_cache.h"

namespace wendral::widgets {

namespace {

using runtime::Point;
using runtime::Rect;

constexpr float k_inset = 8.0f;
constexpr float k_smallest_peak = 1e-6f;  // keeps a zero or negative min_peak from dividing by 0

struct Plot {
    float left, top, width, height, centre;
};

Plot plot_of(const Rect& b) {
    // Both sides stop at 1 px so that later divisions have a positive size: a height of 40 leaves
    // 24, while a height of 10 would give -6 and becomes 1.
    const float pw = std::max(b.width - 2.0f * k_inset, 1.0f), ph = std::max(b.height - 2.0f * k_inset, 1.0f);
    return {b.x + k_inset, b.y + k_inset, pw, ph, b.y + k_inset + ph * 0.5f};
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

struct WaveformState : runtime::WidgetState {
    // What the picture shows.
    struct Key {
        // Held by value because the widget's samples can be edited in place: comparing contents
        // finds a change that a pointer or a size would miss.
        std::vector<float> samples;
        std::uint32_t divisions;
        runtime::Color colour;
        float min_peak;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // New samples each frame (a drag on what the display shows) paint straight onto the canvas.
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};
};

}  // namespace

// Must name the same type that state() creates, since draw fetches the state as WaveformState.
runtime::Tag WaveformDisplay::tag() const { return runtime::Tag::of<WaveformState>(); }

std::unique_ptr<runtime::WidgetState> WaveformDisplay::state() const { return std::make_unique<WaveformState>(); }

runtime::LayoutNode WaveformDisplay::layout(runtime::Tree&, const runtime::Limits& limits) {
    const runtime::Size s = limits.resolve(size()).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

std::vector<Point> WaveformDisplay::trace(const Rect& b) const {
    std::vector<Point> points;
    const std::size_t n = samples.size();
    // Interpolation needs a pair of samples, and the unsigned n - 1 and n - 2 below would wrap for
    // shorter lists.
    if (n < 2) return points;
    const Plot p = plot_of(b);
    // The scale starts at min_peak and only grows: with min_peak 1, a peak of 0.5 reaches half of
    // the half height, and a peak of 2 is scaled down to fit.
    float peak = std::isfinite(min_peak) ? std::max(min_peak, k_smallest_peak) : 1.0f;
    for (float s : samples) peak = std::max(peak, std::abs(finite_or_zero(s)));
    // One column per whole pixel of the plot width (at least one).
    const auto m = static_cast<std::size_t>(std::max(p.width, 1.0f));
    points.reserve(m + 1);
    for (std::size_t j = 0; j <= m; ++j) {
        // Spreads the columns over the samples: with n = 5 and m = 8, column 3 gives f = 1.5,
        // halfway between samples 1 and 2.
        const double f = static_cast<double>(j) / static_cast<double>(m) * static_cast<double>(n - 1);
        // In the last column f is n - 1; the cap keeps i0 + 1 in range, and the fraction of 1
        // yields the last sample.
        const std::size_t i0 = std::min(static_cast<std::size_t>(f), n - 2);
        const float a = finite_or_zero(samples[i0]), b1 = finite_or_zero(samples[i0 + 1]);
        const float value = a + (b1 - a) * static_cast<float>(f - static_cast<double>(i0));
        points.push_back({p.left + static_cast<float>(j), p.centre - (p.height * 0.5f) / peak * value});
    }
    return points;
}

void WaveformDisplay::draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
                           const runtime::DrawContext&) const {
    const Rect& b = layout.bounds;
    tree.state_as<WaveformState>().picture.draw(g, b, {samples, divisions, colour, min_peak},
                                                [&](juce::Graphics& pg) { paint(pg, b); });
}

void WaveformDisplay::paint(juce::Graphics& g, const Rect& b) const {
    draw::draw_panel_background(g, b);
    const Plot p = plot_of(b);
    draw::draw_hline(g, p.left, p.centre, p.width, {0.110f, 0.122f, 0.137f, 1.0f});
    // Four divisions draw three inner lines, and one division draws none.
    const std::uint32_t d = std::max<std::uint32_t>(divisions, 1);
    for (std::uint32_t i = 1; i < d; ++i)
        draw::draw_vline(g, p.left + static_cast<float>(i) * p.width / static_cast<float>(d), p.top, p.height,
                         {0.141f, 0.157f, 0.176f, 1.0f});
    const auto points = trace(b);
    if (points.empty()) return;
    // The fill's 1-px columns as one shape: filled apart, their shared edges would show as
    // seams wherever a column edge falls between device pixels.
    juce::Path fill;
    // The last point only ends the trace, so it gets no column.
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        const float py = points[j].y;
        if (std::abs(py - p.centre) > 0.5f)
            fill.addRectangle(points[j].x, std::min(py, p.centre), 1.0f, std::abs(py - p.centre));
    }
    g.setColour(runtime::to_juce(colour.with_alpha(0.12f)));
    g.fillPath(fill);
    draw::stroke_polyline_slice(g, points, 1.75f, colour);
}

}  // namespace wendral::widgets
