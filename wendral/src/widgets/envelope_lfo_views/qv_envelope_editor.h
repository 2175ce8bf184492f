#pragma once
// Edits one 8-step envelope: the steps as points on a graph (x spacing from the rates, height
// from the levels), the part that plays up to the end step filled, the sustain step marked,
// the sounding voice's position shown, and four rows of eight cells under the graph (sustain,
// end, rates, levels). Dragging a point edits that step's rate (horizontally) and level
// (vertically) through two gestures held open together; clicking a sustain or end cell sets
// that step. The editor's state is keyed by the group it edits, so an editor switched to
// another group mid-drag ends both gestures on the parameters they began on.
#include <array>
#include <functional>
#include <optional>

#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/model/int_parameter.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

// Where the sounding voice is: a step position (rounded to the nearest step) and the
// envelope's current output, 0..1.
struct QvEnvelopeLive {
    float position = 0.0f;
    float level = 0.0f;
};

// The editor's layout within its bounds, shared by drawing, events and the cursor shape.
struct QvEnvelopeGeometry {
    runtime::Rect panel;         // the graph's panel; the rows lie below it
    float x0 = 0.0f, y0 = 0.0f;  // graph left and top
    float gw = 0.0f, gh = 0.0f;  // graph width and height
    float cw = 0.0f;             // column width, gw / 8
    float bottom() const { return y0 + gh; }
    // Row k: 0 sustain, 1 end, 2 rate, 3 level.
    runtime::Rect row(int k) const;
    runtime::Rect cell(int k, int column) const;
    // The column of a sustain or end row under the point, if any.
    std::optional<int> column_in_row(int k, runtime::Point p) const;

    static QvEnvelopeGeometry of(const runtime::Rect& bounds);
};

class QvEnvelopeEditor final : public runtime::Widget {
public:
    using IntRef = std::reference_wrapper<const karvel::params::IntParameter>;

    QvEnvelopeEditor(std::array<IntRef, 8> step_rates, std::array<IntRef, 8> step_levels,
                     const karvel::params::IntParameter& sustain_step, const karvel::params::IntParameter& end_step)
        : rates(step_rates), levels(step_levels), sustain(sustain_step), end(end_step) {}

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    std::array<IntRef, 8> rates;   // step 1 first
    std::array<IntRef, 8> levels;  // step 1 first
    IntRef sustain;                // 0..7
    IntRef end;                    // 0..7
    runtime::Color accent = theme::palette::accent;
    std::optional<QvEnvelopeLive> live;
    // When set, where the voice is (none: no voice) is read from here as the marker is drawn,
    // so the marker follows the voice without the view being built again; `live` is then unused.
    std::function<std::optional<QvEnvelopeLive>()> live_source;

    runtime::SizeHint size() const override { return {width, height}; }
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    // The kept picture's opaque parts, while it stays.
    void opaque_cover(const runtime::Tree& tree, const runtime::LayoutNode& layout, const runtime::DrawContext& context,
                      runtime::OpaqueCover& cover) const override;
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;

    // Everything but the live marker: `active` the point drawn hot, the hovered sustain and end
    // cells (-1 for none).
    void paint(juce::Graphics& g, const runtime::Rect& bounds, int active, int hovered_sustain, int hovered_end,
               const runtime::Rect& viewport) const;

    // The eight step points within `bounds` (from the current, modulated values).
    std::array<runtime::Point, 8> points(const runtime::Rect& bounds) const;
    // The sustain and end step indices (0..7).
    int sustain_index() const;
    int end_index() const;
    // The step point within 10 px of the cursor: the first in reach, replaced only by a
    // strictly nearer one.
    std::optional<int> point_at(const runtime::Rect& bounds, runtime::Point p) const;
};

}  // namespace wendral::widgets
