#pragma once
// A passive display: a list of sample values as a trace over a centre line on the display
// panel, the area between the centre line and the trace lightly filled. The trace fills the
// plot height for a peak of `min_peak` or more; smaller signals keep their size relative to
// `min_peak`. The picture is kept while the samples and the look stay the same.
#include <cstdint>
#include <vector>

#include "editor_runtime/src/core/widget.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

class WaveformDisplay final : public runtime::Widget {
public:
    explicit WaveformDisplay(std::vector<float> values) : samples(std::move(values)) {}

    std::vector<float> samples;  // non-finite values count as 0
    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fixed(40.0f);
    std::uint32_t divisions = 1;  // vertical grid divisions; 0 counts as 1
    runtime::Color colour = theme::palette::accent;
    float min_peak = 1.0f;  // the smallest peak the trace is normalised to

    runtime::SizeHint size() const override { return {width, height}; }
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;

    // The trace through the plot area of `bounds`: one point per pixel column and one more;
    // empty with fewer than two samples.
    std::vector<runtime::Point> trace(const runtime::Rect& bounds) const;

private:
    // Panel, grid, fill and trace, straight into `g`.
    void paint(juce::Graphics& g, const runtime::Rect& bounds) const;
};

}  // namespace wendral::widgets
