/*
 * Wraps a caller's draw function as a leaf widget that takes its size from two lengths.
 */
#pragma once
// A widget drawn by a function: for displays and placeholders that need no state.
#include <functional>

#include "editor_runtime/src/core/widget.h"

namespace runtime {

class Canvas : public Widget {
public:
    using DrawFn = std::function<void(juce::Graphics&, const Rect& bounds, const DrawContext&)>;
    Canvas(Length w, Length h, DrawFn fn) : width_(w), height_(h), fn_(std::move(fn)) {}

    SizeHint size() const override { return {width_, height_}; }
    LayoutNode layout(Tree&, const Limits& limits) override {
        // There is no content to measure, so a zero size is clamped into the resolved limits and
        // the widget gets the smallest size they allow.
        const Size s = limits.resolve({width_, height_}).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        // An empty function paints nothing, but the widget still takes its space.
        if (fn_) fn_(g, layout.bounds, context);
    }

private:
    Length width_, height_;
    DrawFn fn_;
};

inline Element canvas(Length w, Length h, Canvas::DrawFn fn) { return std::make_unique<Canvas>(w, h, std::move(fn)); }

}  // namespace runtime
