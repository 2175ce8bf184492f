// The drawing helpers rendered headless, with a few pixels checked.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/canvas.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/draw.h"

namespace {

namespace palette = wendral::theme::palette;
using namespace wendral::draw;
using runtime::Length;

juce::Image render(std::function<void(juce::Graphics&)> fn, float w = 100, float h = 60, float scale = 1.0f) {
    return runtime::render_element(
        runtime::canvas(Length::fill(), Length::fill(),
                        [fn](juce::Graphics& g, const runtime::Rect&, const runtime::DrawContext&) { fn(g); }),
        {w, h}, scale);
}

juce::Colour at(const juce::Image& img, int x, int y) { return img.getPixelAt(x, y); }

TEST(Drawing, FillsAndLinesLandWhereTheyShould) {
    const auto img = render([](juce::Graphics& g) {
        fill_rect(g, {10, 10, 20, 10}, Color::rgb8(255, 0, 0));
        fill_dot(g, 60, 30, 8, Color::rgb8(0, 255, 0));
        draw_hline(g, 0, 50.5f, 100, Color::rgb8(0, 0, 255));
    });
    EXPECT_EQ(at(img, 15, 15), juce::Colour(0xffff0000));
    EXPECT_EQ(at(img, 9, 15).getAlpha(), 0);
    EXPECT_EQ(at(img, 60, 30), juce::Colour(0xff00ff00));
    EXPECT_EQ(at(img, 60 + 7, 30 + 7).getAlpha(), 0);  // outside the disc, inside its square
    EXPECT_EQ(at(img, 40, 50), juce::Colour(0xff0000ff));
}

TEST(Drawing, PanelBackgroundIsDarkWithATopShadowAndBottomHighlight) {
    const auto img = render([](juce::Graphics& g) { draw_panel_background(g, {0, 0, 100, 50}); });
    const auto mid = at(img, 50, 30);
    EXPECT_EQ(mid.getRed(), 10);
    EXPECT_EQ(mid.getGreen(), 11);
    EXPECT_EQ(mid.getBlue(), 13);
    EXPECT_LT(at(img, 50, 1).getBrightness(), mid.getBrightness());  // inner shadow under the top edge
    EXPECT_GT(at(img, 50, 50).getAlpha(), 0);                          // highlight line below the panel
    EXPECT_EQ(at(img, 2, 50).getAlpha(), 0);                           // inset by 4 px
}

TEST(Drawing, ArcRunsClockwiseFromTwelveOClock) {
    // A quarter arc from 12 to 3 o'clock lies in the upper right quadrant only.
    const auto img = render([](juce::Graphics& g) { stroke_arc(g, 50, 30, 20, 1.5707964f, 0.0f, 3, Color::rgb8(255, 255, 255)); },
                            100, 60);
    EXPECT_GT(at(img, 50 + 14, 30 - 14).getAlpha(), 200);  // 45 degrees, upper right
    EXPECT_EQ(at(img, 50 - 14, 30 - 14).getAlpha(), 0);    // upper left
    EXPECT_EQ(at(img, 50 + 14, 30 + 14).getAlpha(), 0);    // lower right
}

TEST(Drawing, RaisedFaceAndTextAtDoubleScale) {
    const auto img = render(
        [](juce::Graphics& g) {
            draw_raised_face(g, {10, 10, 80, 30}, 4, palette::raised_top, palette::raised_bottom, 1.0f);
            draw_text(g, "Hi", {}, 14, 50, 25, TextAlign::center, palette::text, {0, 0, 100, 60});
        },
        100, 60, 2.0f);
    EXPECT_EQ(img.getWidth(), 200);
    // Face colour near the top is lighter than near the bottom.
    EXPECT_GT(at(img, 40, 28).getBrightness(), at(img, 40, 74).getBrightness());
    // Some light text pixels around the anchor.
    int bright = 0;
    for (int y = 36; y < 64; ++y)
        for (int x = 80; x < 120; ++x) bright += at(img, x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT(bright, 10);
}

}  // namespace
