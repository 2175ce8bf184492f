#pragma once
// A labelled on/off pill with an LED dot, bound to a boolean parameter: a press flips the
// value through one complete gesture. The pill looks pushed in while the value is on or the
// press is held. A normal and a compact form.
#include <string>

#include "editor_runtime/src/core/widget.h"
#include "karvel/src/params/model/bool_parameter.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"

namespace wendral::widgets {

class ParamToggle final : public runtime::Widget {
public:
    ParamToggle(const karvel::params::BoolParameter& p, std::string text) : label(std::move(text)), param(p) {}

    runtime::Color accent = theme::palette::accent;  // the lit LED
    std::string label;                               // right of the LED
    const karvel::params::BoolParameter& param;
    bool compact = false;

    runtime::SizeHint size() const override;
    runtime::LayoutNode layout(runtime::Tree& tree, const runtime::Limits& limits) override;
    void draw(const runtime::Tree& tree, juce::Graphics& g, const runtime::LayoutNode& layout,
              const runtime::DrawContext& context) const override;
    runtime::Tag tag() const override;
    std::unique_ptr<runtime::WidgetState> state() const override;
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& event, const runtime::LayoutNode& layout,
                             runtime::Point cursor, runtime::Shell& shell) override;
    runtime::Interaction mouse_interaction(const runtime::Tree& tree, const runtime::LayoutNode& layout,
                                           runtime::Point cursor) const override;

    // Width from the label's estimated width; 23 high (compact 18).
    runtime::Size fixed_size() const;
};

}  // namespace wendral::widgets
