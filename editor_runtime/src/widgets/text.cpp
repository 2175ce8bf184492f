/*
 * Measures and paints a single line of text. Layout and drawing build the font from the same face
 * and size, so the width measured is that of the text later painted into the resolved bounds.
 */
#include "editor_runtime/src/widgets/text.h"

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

float measure_text(const std::string& content, FontSpec spec, float size) {
    return runtime::font(spec, size).getStringWidthFloat(juce::String::fromUTF8(content.c_str()));
}

LayoutNode Text::layout(Tree&, const Limits& limits) {
    // Rounding up keeps a fractional width from coming out narrower than the text; at size 16 the
    // height is 16 * 1.3 = 20.8, so 21.
    const Size want{std::ceil(measure_text(content_, font_, size_)), std::ceil(size_ * 1.3f)};
    const Size s = limits.resolve({width_, height_}).clamp(want);
    return {{0.0f, 0.0f, s.width, s.height}, {}};
}

void Text::draw(const Tree&, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const {
    const Rect& b = layout.bounds;
    int flags = align_x_ == Alignment::center ? juce::Justification::horizontallyCentred
                : align_x_ == Alignment::end  ? juce::Justification::right
                                              : juce::Justification::left;
    flags |= align_y_ == Alignment::center ? juce::Justification::verticallyCentred
             : align_y_ == Alignment::end  ? juce::Justification::bottom
                                           : juce::Justification::top;
    g.setColour(to_juce(color_ ? *color_ : context.text_color ? *context.text_color : k_default_color));
    g.setFont(runtime::font(font_, size_));
    // The final false means text too wide for its bounds gets no ellipsis.
    g.drawText(juce::String::fromUTF8(content_.c_str()), juce::Rectangle<float>(b.x, b.y, b.width, b.height),
               juce::Justification(flags), false);
}

}  // namespace runtime
