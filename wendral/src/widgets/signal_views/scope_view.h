#pragma once
// The small oscilloscope of the editor's header: each draw copies the newest window of the
// instrument's output out of the shared scope ring and draws it as one bar per pixel column,
// each bar joined to its neighbour's nearer end so the trace stays continuous. Display only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "editor_runtime/src/core/color.h"
#include "editor_runtime/src/core/widget.h"
#include "karvel/src/feeds/osc_buffer.h"

namespace wendral::widgets {

// Plot inset on every side.
inline constexpr float k_scope_inset = 8.0f;
// A display wider than this draws no more columns (bounds an absurd width).
inline constexpr std::size_t k_scope_max_columns = 16384;

// Calls bar(x, top, height) for every pixel column of a scope over `bounds` drawing `samples`:
// each column the min..max of its slice (samples clamped to -1..1, NaN skipped, an empty
// slice at the centre), joined to the previous column, at least 1.5 high.
template <typename Bar>
void for_each_scope_bar(std::span<const float> samples, const runtime::Rect& bounds, Bar&& bar) {
    const float inner_w = std::max(bounds.width - 2.0f * k_scope_inset, 1.0f);
    const float inner_h = std::max(bounds.height - 2.0f * k_scope_inset, 1.0f);
    const float cy = bounds.y + k_scope_inset + 0.5f * inner_h;
    const float amplitude = 0.45f * inner_h;
    const std::uint64_t total = samples.size();
    const auto columns = static_cast<std::uint64_t>(std::min(std::floor(inner_w), static_cast<float>(k_scope_max_columns)));
    float prev_hi = 0.0f, prev_lo = 0.0f;
    for (std::uint64_t i = 0; i < columns; ++i) {
        const std::uint64_t first = total * i / columns;
        const std::uint64_t end = std::min(total * (i + 1) / columns, total);
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        for (std::uint64_t s = first; s < end; ++s) {
            const float v = samples[s];
            if (std::isnan(v)) continue;
            const float c = std::clamp(v, -1.0f, 1.0f);
            lo = any ? std::min(lo, c) : c;
            hi = any ? std::max(hi, c) : c;
            any = true;
        }
        const float y_hi = cy - hi * amplitude;
        const float y_lo = cy - lo * amplitude;
        if (i == 0) prev_hi = y_hi, prev_lo = y_lo;
        const float top = std::min(y_hi, prev_lo);
        const float bottom = std::max(y_lo, prev_hi);
        bar(bounds.x + k_scope_inset + static_cast<float>(i), top, std::max(bottom - top, 1.5f));
        prev_hi = y_hi;
        prev_lo = y_lo;
    }
}

// One display window of the ring, as copied out of it.
using ScopeWindow = std::array<float, karvel::OscBuffer::k_window_size>;

class ScopeView : public runtime::Widget {
public:
    ScopeView(runtime::Length width, runtime::Length height, std::shared_ptr<const karvel::OscBuffer> buffer,
              runtime::Color colour)
        : width_(width), height_(height), buffer_(std::move(buffer)), colour_(colour) {}
    // Draws the window `shown` holds as the trace is drawn: its owner copies the ring into it,
    // and the trace follows without the view being built again.
    ScopeView(runtime::Length width, runtime::Length height, std::shared_ptr<const ScopeWindow> shown, runtime::Color colour)
        : width_(width), height_(height), shown_(std::move(shown)), colour_(colour) {}

    runtime::SizeHint size() const override { return {width_, height_}; }
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;

private:
    runtime::Length width_;
    runtime::Length height_;
    std::shared_ptr<const karvel::OscBuffer> buffer_;
    std::shared_ptr<const ScopeWindow> shown_;
    runtime::Color colour_;
};

}  // namespace wendral::widgets
