// The distortion display: its curve builders against known shapes, and what the panes show
// for bias and kept lows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "karvel/src/effects/distortion/distortion_display.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/distortion_curves.h"
#include "wendral/src/widgets/distortion_view.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;

const Plot k_pane{10, 20, 120, 80};

TEST(DistortionCurves, TransferOfAnIdentityShaperRunsCornerToCorner) {
    // Hard clipping at drive 1 without bias returns its input on -1..1.
    const auto pts = transfer_curve(k_pane, {1, 1.0f, 0.0f}, 0, 120);
    ASSERT_EQ(pts.size(), 121u);
    EXPECT_FLOAT_EQ(pts[0].x, 10.0f);
    EXPECT_FLOAT_EQ(pts[0].y, 100.0f);  // bottom-left
    EXPECT_FLOAT_EQ(pts[120].x, 130.0f);
    EXPECT_FLOAT_EQ(pts[120].y, 20.0f);  // top-right
    EXPECT_NEAR(pts[60].y, 60.0f, 1e-4f);
    // Soft at drive 1: tanh of the input.
    const auto soft = transfer_curve(k_pane, {0, 1.0f, 0.0f}, 90, 90);
    ASSERT_EQ(soft.size(), 1u);
    EXPECT_NEAR(soft[0].y, 20.0f + 80.0f * (1.0f - (std::tanh(0.5f) + 1.0f) * 0.5f), 1e-4f);
    EXPECT_TRUE(transfer_curve(k_pane, {}, 5, 4).empty());
}

TEST(DistortionCurves, TwoSineCyclesAndTheShapedOnesStayInThePane) {
    const auto in = input_wave_curve(k_pane, 120, 0, 120);
    ASSERT_EQ(in.size(), 121u);
    EXPECT_NEAR(in[15].y, 20.0f + 0.05f * 80.0f, 1e-3f);  // first positive peak
    EXPECT_NEAR(in[30].y, 60.0f, 1e-3f);
    EXPECT_NEAR(in[45].y, 20.0f + 0.95f * 80.0f, 1e-3f);
    EXPECT_FLOAT_EQ(in[120].x, 130.0f);
    // A hard shaper with bias -0.5 outputs up to 1.5: the cycle keeps 1.1, the curve 1.
    const ShaperSettings over{1, 20.0f, -0.5f};
    EXPECT_NEAR(karvel::effects::shaper_difference(1, 20.0f, -0.5f, 1.0f), 1.5f, 1e-6f);
    const auto cycle = shaped_sine_cycle(over, 256, 0, 256);
    ASSERT_EQ(cycle.size(), 256u);
    EXPECT_FLOAT_EQ(cycle[64], 1.1f);
    const auto out = output_wave_curve(k_pane, 120, over, 15, 15);
    EXPECT_NEAR(out[0].y, 20.0f + 0.05f * 80.0f, 1e-3f);
}

TEST(DistortionCurves, HarmonicLevelsOfASineAndOfAnOddShaper) {
    std::vector<float> sine(256);
    for (int m = 0; m < 256; ++m) sine[m] = static_cast<float>(std::sin(2.0 * std::numbers::pi * m / 256));
    const auto levels = harmonic_levels(sine, 256, 1.0f, 0.0f, 1, 15);  // tone 1: flat weighting
    ASSERT_EQ(levels.size(), 15u);
    EXPECT_NEAR(levels[0], karvel::effects::dist_tone_magnitude(1.0f, 0.0f, 440.0f, 48000.0f), 1e-4f);
    for (std::size_t k = 1; k < levels.size(); ++k) EXPECT_NEAR(levels[k], 0.0f, 1e-4f) << k + 1;
    // A symmetric shaper makes odd harmonics only.
    const auto soft = shaped_sine_cycle({0, 10.0f, 0.0f}, 256, 0, 256);
    const auto odd = harmonic_levels(soft, 256, 0.5f, 0.0f, 1, 15);
    EXPECT_GT(odd[2], 0.05f);  // the third
    for (std::size_t k = 1; k < odd.size(); k += 2) EXPECT_NEAR(odd[k], 0.0f, 1e-4f) << k + 1;
    EXPECT_EQ(harmonic_levels({}, 256, 0.5f, 0.0f, 1, 3), std::vector<float>(3, 0.0f));
}

TEST(DistortionCurves, ResponseCurveScaleCountAndFloor) {
    const auto two = response_curve(0, 0, 101.0f, 42.0f, [](float) { return 2.0f; }, 0, 51, 2);
    ASSERT_EQ(two.size(), 51u);  // ceil(floor(101) / 2)
    EXPECT_FLOAT_EQ(two.front().y, 0.0f);  // +6.02 dB clamps to the top
    EXPECT_FLOAT_EQ(two.back().x, 100.0f);
    for (float m : {0.0f, NAN, -1.0f}) {
        const auto p = response_curve(0, 0, 100, 42, [m](float) { return m; }, 0, 3, 2);
        for (const auto& q : p) EXPECT_FLOAT_EQ(q.y, 42.0f);
    }
    const auto unity = response_curve(0, 0, 100, 42, [](float) { return 1.0f; }, 0, 1, 2);
    EXPECT_FLOAT_EQ(unity[0].y, 6.0f);  // 0 dB at a seventh of the height
}

juce::Image draw_view(DistortionView v) {
    v.width = runtime::Length::fixed(600);
    v.height = runtime::Length::fixed(320);
    return render(distortion_view(v), 600, 320);
}

// Pixels tinted cyan (green and blue well above red) inside a region.
int cyan_tinted(const juce::Image& img, juce::Rectangle<int> area) {
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = img.getPixelAt(x, y);
            n += p.getGreen() > p.getRed() + 30 && p.getBlue() > p.getRed() + 30;
        }
    return n;
}

TEST(DistortionView, EvenHarmonicsTurnCyanOnceABiasMakesThem) {
    // The harmonics pane: right of the transfer square, between the two wave panes.
    const juce::Rectangle<int> bars(250, 110, 340, 80);
    DistortionView v;
    v.drive = 8.0f;
    v.shape = 1;
    EXPECT_EQ(cyan_tinted(draw_view(v), bars), 0);
    v.bias = 0.3f;
    EXPECT_GT(cyan_tinted(draw_view(v), bars), 40);
}

TEST(DistortionView, KeptLowsAddTheirCurve) {
    const juce::Colour cyan(34, 201, 220);
    DistortionView v;
    const juce::Rectangle<int> filters(250, 200, 340, 110);
    EXPECT_EQ(count_in(draw_view(v), filters, cyan, 30), 0);
    v.keep = 0.5f;
    EXPECT_GT(count_in(draw_view(v), filters, cyan, 30), 40);  // the clean-lows curve and legend
}

TEST(DistortionView, TheTransferCaptionStaysClearOfAFoldingCurve) {
    // Fold at high drive swings the transfer curve across the whole square, corners included.
    DistortionView v;
    v.drive = 14.0f;
    v.shape = 2;
    v.width = runtime::Length::fixed(520);
    v.height = runtime::Length::fixed(300);
    const juce::Image img = render(distortion_view(v), 520, 300, 2.0f);  // twice the pixels: crisper text
    // The transfer column, left of the other panes; its only caption-grey pixels are the caption's.
    const auto caption = box_of(img, {0, 0, 440, 600}, juce::Colour(0x7e, 0x84, 0x8c), 12);
    ASSERT_GT(caption.getWidth(), 40);
    EXPECT_EQ(count_in(img, caption, juce::Colour(0xffff8a3d), 60), 0);
}

TEST(DistortionView, OutOfRangeSettingsAreLimitedFirst) {
    DistortionView v;
    v.drive = 1e9f;
    v.tone = NAN;
    v.bias = -7.0f;
    v.low_cut = -1.0f;
    v.presence = 1e30f;
    v.crossover = 0.0f;
    v.keep = INFINITY;
    v.shape = 200;
    const DistortionView c = v.clamped();
    EXPECT_FLOAT_EQ(c.drive, 20.0f);
    EXPECT_FLOAT_EQ(c.tone, 0.5f);
    EXPECT_FLOAT_EQ(c.bias, -1.0f);
    EXPECT_FLOAT_EQ(c.low_cut, 20.0f);
    EXPECT_FLOAT_EQ(c.presence, 12.0f);
    EXPECT_FLOAT_EQ(c.crossover, 60.0f);
    EXPECT_FLOAT_EQ(c.keep, 1.0f);
    EXPECT_EQ(c.shape, 2);
    const auto img = draw_view(v);  // draws without trouble
    EXPECT_GT(count_near(img, juce::Colour(0xffff8a3d), 30), 100);
}

}  // namespace
