#pragma once
// One line of text drawn exactly as juce::Graphics::drawText(text, area, centredLeft, false)
// draws it, with the glyph layout kept by text, font and area. JUCE keeps layouts too, but
// finds them by comparing fonts member by member, which costs more than the drawing of a
// short label; texts drawn at every frame (a moving part's value) find theirs by a hash here.
// GUI thread only; the layouts go when the GUI session ends.
#include <string_view>

#include "editor_runtime/src/platform/fonts.h"

namespace juce {
class Graphics;
class String;
template <typename>
class Rectangle;
}  // namespace juce

namespace runtime {

// `g` has font(spec, size) set; `shown` is `text` as JUCE's string.
void draw_text_line(juce::Graphics& g, std::string_view text, const juce::String& shown, FontSpec spec, float size,
                    const juce::Rectangle<float>& area);

}  // namespace runtime
