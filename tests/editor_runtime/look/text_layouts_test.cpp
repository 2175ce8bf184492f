// A line of text drawn through the kept layouts lands exactly where JUCE's drawText puts it,
// the first time and when the layout is found again, at any scale and under any clip.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/platform/text_layouts.h"
#include "tests/editor_runtime/gui_session_environment.h"

namespace {

// One line to draw. The area is in unscaled units, so the scale given to text_picture moves and
// stretches it along with the text.
struct TextCase {
    std::string text;
    runtime::FontSpec spec;
    float size;
    juce::Rectangle<float> area;
};

// Both ways of drawing share the image, clip, transform, colour and font set up here; only the
// final call differs, so a differing pixel comes from that call.
juce::Image text_picture(const TextCase& c, float scale, bool kept) {
    juce::Image image(juce::Image::ARGB, 240, 90, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff14161a));
    // Clipped before the scale is added, so the clip stays at x 10..210, y 0..60 in image pixels
    // at either scale.
    g.reduceClipRegion(juce::Rectangle<int>(10, 0, 200, 60));
    g.addTransform(juce::AffineTransform::scale(scale));
    // Partly transparent, so glyphs blended twice would show as a different colour.
    g.setColour(juce::Colour(0xd0ff8a3d));
    g.setFont(runtime::font(c.spec, c.size));
    const juce::String shown = juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size()));
    if (kept)
        runtime::draw_text_line(g, c.text, shown, c.spec, c.size, c.area);
    else
        g.drawText(shown, c.area, juce::Justification::centredLeft, false);
    return image;
}

TEST(TextLayouts, DrawALineAsJuceDrawTextDoes) {
    using runtime::FontFamily, runtime::FontWeight;
    // The fractional areas put text between whole pixels. "Saw + Square" starts left of the clip,
    // and at 1.75 its area runs from y 52.5 to about 77.5, across the clip's bottom at 60. "far
    // away" lies outside the image.
    const std::vector<TextCase> cases = {
        {"TIMBRE 64 \xC2\xB7 SUSTAIN", {FontFamily::geist, FontWeight::medium}, 9.5f, {4.3f, 2.6f, 400.0f, 12.35f}},
        {"-12 dB", {FontFamily::geist_mono, FontWeight::normal}, 10.0f, {60.7f, 20.1f, 30.0f, 13.0f}},
        {"Saw + Square", {FontFamily::geist, FontWeight::semibold}, 11.0f, {-3.0f, 30.0f, 400.0f, 14.3f}},
        {"", {FontFamily::geist, FontWeight::normal}, 11.0f, {5.0f, 5.0f, 100.0f, 14.0f}},
        {"far away", {FontFamily::geist, FontWeight::normal}, 11.0f, {500.0f, 500.0f, 100.0f, 14.0f}},
    };
    for (float scale : {1.0f, 1.75f})
        for (const TextCase& c : cases) {
            SCOPED_TRACE(c.text + " at " + std::to_string(scale));
            const juce::Image juce_drawn = text_picture(c, scale, false);
            for (int round = 0; round < 2; ++round) {  // laid out, then found again
                const juce::Image kept = text_picture(c, scale, true);
                // Counts differing pixels over the whole image, so text spilling outside the clip
                // fails too.
                int off = 0;
                for (int y = 0; y < kept.getHeight(); ++y)
                    for (int x = 0; x < kept.getWidth(); ++x) off += kept.getPixelAt(x, y) != juce_drawn.getPixelAt(x, y);
                EXPECT_EQ(off, 0) << "round " << round;
            }
        }
}

}  // namespace
