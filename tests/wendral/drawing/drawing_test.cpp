// The drawing helpers rendered headless, with a few pixels checked.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/canvas.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/drawing/draw.h"
#include "wendral/src/widgets/drawing/function_curve.h"

#include <cmath>
#include <limits>
#include <vector>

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
    EXPECT_GT(at(img, 50, 50).getAlpha(), 0);                        // highlight line below the panel
    EXPECT_EQ(at(img, 2, 50).getAlpha(), 0);                         // inset by 4 px
}

TEST(Drawing, ArcRunsClockwiseFromTwelveOClock) {
    // A quarter arc from 12 to 3 o'clock lies in the upper right quadrant only.
    const auto img = render(
        [](juce::Graphics& g) { stroke_arc(g, 50, 30, 20, 1.5707964f, 0.0f, 3, Color::rgb8(255, 255, 255)); }, 100, 60);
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

// Curves drawn per device column against the path stroker's and path filler's pictures of the
// same curve, at the device scales the editor runs at: the ink (summed coverage) must match
// closely, and so must each pixel, up to the antialiasing of steep stretches.
struct CurveCase {
    const char* name;
    float width;
    std::vector<Point> points;
};

std::vector<Point> sampled(float x0, float x1, float step, float (*y)(float)) {
    std::vector<Point> pts;
    for (float x = x0; x <= x1; x += step) pts.push_back({x, y(x)});
    return pts;
}

std::vector<CurveCase> curve_cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Point> gaps = sampled(8, 112, 2, [](float x) { return 40.0f + 12.0f * std::sin(x * 0.08f); });
    gaps[5].y = nan;
    gaps[20].x = nan;
    gaps[21] = {nan, nan};
    return {
        {"flat", 1.0f, sampled(8, 112, 2, [](float) { return 40.3f; })},
        {"sloped", 1.8f, sampled(8, 112, 2, [](float x) { return 12.0f + 0.45f * x; })},
        // Deep narrow notches between rounded peaks, as a comb filter's response draws.
        {"comb", 1.8f,
         sampled(8, 112, 2,
                 [](float x) { return 14.0f + 52.0f * (1.0f - std::pow(std::abs(std::sin(x * 0.21f)), 0.25f)); })},
        {"thin comb", 1.2f,
         sampled(8, 112, 2, [](float x) { return 20.0f + 45.0f * (1.0f - std::pow(std::abs(std::cos(x * 0.33f)), 0.4f)); })},
        // Runs past every side of the canvas.
        {"leaves the clip", 1.8f, sampled(-30, 150, 2, [](float x) { return -25.0f + 0.9f * x; })},
        {"non-finite points", 1.8f, gaps},
    };
}

std::vector<Point> finite_only(const std::vector<Point>& pts) {
    std::vector<Point> out;
    for (const Point& p : pts)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back(p);
    return out;
}

struct InkDifference {
    double ink = 0.0, reference_ink = 0.0;
    double mean_difference = 0.0;  // over the pixels either picture touches, in coverage (0..1)
    double far_off = 0.0;          // share of those pixels more than 0.3 apart
};

InkDifference compare(const juce::Image& made, const juce::Image& reference) {
    InkDifference d;
    int touched = 0, far = 0;
    double sum = 0.0;
    for (int y = 0; y < made.getHeight(); ++y)
        for (int x = 0; x < made.getWidth(); ++x) {
            const int a = made.getPixelAt(x, y).getAlpha(), b = reference.getPixelAt(x, y).getAlpha();
            d.ink += a / 255.0;
            d.reference_ink += b / 255.0;
            if (a == 0 && b == 0) continue;
            ++touched;
            sum += std::abs(a - b) / 255.0;
            far += std::abs(a - b) > 77 ? 1 : 0;
        }
    d.mean_difference = touched ? sum / touched : 0.0;
    d.far_off = touched ? static_cast<double>(far) / touched : 0.0;
    return d;
}

double ink_of(const juce::Image& img) { return compare(img, img).ink; }

TEST(Drawing, FunctionCurvesLookLikeTheStrokedAndFilledPaths) {
    const Color white = Color::rgb8(255, 255, 255);
    for (const CurveCase& k : curve_cases()) {
        for (const float scale : {1.0f, 1.25f, 1.75f}) {
            SCOPED_TRACE(::testing::Message() << k.name << " at " << scale);
            const std::vector<Point> drawn = finite_only(k.points);
            auto made = [&](Color c) {
                return render([&](juce::Graphics& g) { stroke_function_curve(g, k.points, k.width, c); }, 120, 80, scale);
            };
            const juce::Image stroke_made = made(white);
            const auto stroke = compare(
                stroke_made, render([&](juce::Graphics& g) { stroke_polyline(g, drawn, k.width, white); }, 120, 80, scale));
            EXPECT_GT(stroke.reference_ink, 50.0);
            EXPECT_NEAR(stroke.ink, stroke.reference_ink, 0.03 * stroke.reference_ink);
            EXPECT_LT(stroke.mean_difference, 0.1);
            EXPECT_LT(stroke.far_off, 0.01);
            // The colour's alpha carries through.
            EXPECT_NEAR(ink_of(made(white.with_alpha(0.5f))), 0.5 * stroke.ink, 0.03 * stroke.ink);

            // The fill down to a base line the curve crosses, against the closed outline filled.
            const float base = 45.0f;
            const auto fill =
                compare(render([&](juce::Graphics& g) { fill_function_curve(g, k.points, base, white); }, 120, 80, scale),
                        render(
                            [&](juce::Graphics& g) {
                                juce::Path p;
                                p.startNewSubPath(drawn.front().x, base);
                                for (const Point& q : drawn) p.lineTo(q.x, q.y);
                                p.lineTo(drawn.back().x, base);
                                p.closeSubPath();
                                g.setColour(juce::Colours::white);
                                g.fillPath(p);
                            },
                            120, 80, scale));
            EXPECT_NEAR(fill.ink, fill.reference_ink, 0.01 * fill.reference_ink);
            EXPECT_LT(fill.mean_difference, 0.05);
            EXPECT_LT(fill.far_off, 0.01);
        }
    }
}

}  // namespace
