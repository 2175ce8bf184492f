/*
 * Draws an oscilloscope trace over a still panel with a centre line. The trace goes to
 * draw_moving() as a callback that owns or shares all it needs. A shared window, if set, is
 * preferred and read each time the callback runs; otherwise the ring is copied once per draw. With
 * neither, only the panel and line appear.
 */
#include "wendral/src/theme/palette.h"
#include "karvel/src/util/fnv1a.h"
#include "wendral/src/widgets/signal_views/scope_view.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

namespace palette = theme::palette;

runtime::LayoutNode ScopeView::layout(runtime::Tree&, const runtime::Limits& limits) {
    const runtime::Size s = limits.resolve({width_, height_}).clamp({0.0f, 0.0f});
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

void ScopeView::draw(const runtime::Tree&, juce::Graphics& g, const runtime::LayoutNode& layout,
                     const runtime::DrawContext& context) const {
    const runtime::Rect& b = layout.bounds;
    draw::draw_panel_background(g, b);
    // Must match the sizes in for_each_scope_bar(), or the line and the reported area would not
    // fit the trace.
    const float inner_w = std::max(b.width - 2.0f * k_scope_inset, 1.0f);
    const float inner_h = std::max(b.height - 2.0f * k_scope_inset, 1.0f);
    const float cy = b.y + k_scope_inset + 0.5f * inner_h;
    draw::fill_rect(g, {b.x + k_scope_inset, cy - 0.5f, inner_w, 1.0f}, palette::grid);
    if (shown_) {
        // Copying the shared pointer keeps the window alive for as long as the callback is held.
        context.draw_moving(g, [shown = shown_, b, inner_w, inner_h, colour = colour_](juce::Graphics& mg) {
            // Working out what changed, the trace stands in by its samples: its bars lie in the
            // plot, the shortest reaching a little past it.
            if (auto* print = runtime::DrawFingerprint::of(mg)) {
                karvel::Fnv1a inputs;
                for (float v : {colour.r, colour.g, colour.b, colour.a}) inputs.mix_bits(v);
                for (float v : *shown) inputs.mix_bits(v);
                const juce::Rectangle<float> plot(b.x + k_scope_inset, b.y + k_scope_inset, inner_w, inner_h);
                // At inner height 1, samples of -1 give a bar ending 1.95 below the centre, 1.45
                // past the plot, so 2 is enough.
                print->stands_for(inputs.value, plot.expanded(2.0f));
                return;
            }
            mg.setColour(runtime::to_juce(colour));
            for_each_scope_bar(*shown, b, [&](float x, float top, float height) { mg.fillRect(x, top, 1.0f, height); });
        });
        return;
    }
    if (!buffer_) return;
    // The trace moves while the instrument sounds: only it is redrawn over the kept panel.
    context.draw_moving(g, [samples = buffer_->snapshot(), b, colour = colour_](juce::Graphics& mg) {
        mg.setColour(runtime::to_juce(colour));
        for_each_scope_bar(samples, b, [&](float x, float top, float height) { mg.fillRect(x, top, 1.0f, height); });
    });
}

}  // namespace wendral::widgets
