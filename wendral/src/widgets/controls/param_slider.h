#pragma once
// A small horizontal slider for a float parameter: a thin track, a value bar growing from its
// middle and a round thumb. The cursor sets the value directly; Shift switches to a fine drag
// (a track width of travel moves a tenth of the range) with the system cursor hidden, and
// leaving it continues from the value reached instead of jumping back under the cursor.
// Ctrl-click or a double click resets to the default.
#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/model/float_parameter.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

class ParamSlider final : public runtime::Widget {
public:
    explicit ParamSlider(const karvel::params::FloatParameter& p) : param(p) {}

    runtime::Length height = runtime::Length::fixed(12.0f);  // anything but fixed means 12
    runtime::Length width = runtime::Length::fill();
    const karvel::params::FloatParameter& param;
    runtime::Color accent = theme::palette::accent;  // value bar and focus ring
    bool disabled = false;

    runtime::SizeHint size() const override { return {width, height}; }
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;
};

}  // namespace wendral::widgets
