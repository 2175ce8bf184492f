// The distortion display: its curve builders against known shapes, the harmonics against the
// effect's own output, and what the panes show for bias and kept lows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "karvel/src/effects/distortion/distortion.h"
#include "karvel/src/effects/distortion/distortion_display.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/distortion_curves.h"
#include "wendral/src/widgets/effect_views/distortion_view.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;

const Plot k_pane{10, 20, 120, 80};

TEST(DistortionCurves, TransferOfAnIdentityShaperRunsCornerToCorner) {
    // Hard clipping at drive 1 without bias returns its input on -1..1.
    const auto pts = transfer_curve(k_pane, {1, 1.0f, 0.0f}, 1.0f, 0, 120);
    ASSERT_EQ(pts.size(), 121u);
    EXPECT_FLOAT_EQ(pts[0].x, 10.0f);
    EXPECT_FLOAT_EQ(pts[0].y, 100.0f);  // bottom-left
    EXPECT_FLOAT_EQ(pts[120].x, 130.0f);
    EXPECT_FLOAT_EQ(pts[120].y, 20.0f);  // top-right
    EXPECT_NEAR(pts[60].y, 60.0f, 1e-4f);
    // Soft at drive 1: tanh of the input.
    const auto soft = transfer_curve(k_pane, {0, 1.0f, 0.0f}, 1.0f, 90, 90);
    ASSERT_EQ(soft.size(), 1u);
    EXPECT_NEAR(soft[0].y, 20.0f + 80.0f * (1.0f - (std::tanh(0.5f) + 1.0f) * 0.5f), 1e-4f);
    EXPECT_TRUE(transfer_curve(k_pane, {}, 1.0f, 5, 4).empty());
}

TEST(DistortionCurves, TwoSineCyclesAndTheShapedOnesStayInThePane) {
    const auto in = input_wave_curve(k_pane, 120, 1.0f, 0, 120);
    ASSERT_EQ(in.size(), 121u);
    EXPECT_NEAR(in[15].y, 20.0f + 0.05f * 80.0f, 1e-3f);  // first positive peak
    EXPECT_NEAR(in[30].y, 60.0f, 1e-3f);
    EXPECT_NEAR(in[45].y, 20.0f + 0.95f * 80.0f, 1e-3f);
    EXPECT_FLOAT_EQ(in[120].x, 130.0f);
    // A hard shaper with bias -0.5 outputs up to 1.5: the cycle keeps it, and both curve panes
    // are scaled to it, the sine in by two thirds.
    const ShaperSettings over{1, 20.0f, -0.5f};
    EXPECT_NEAR(karvel::effects::shaper_difference(1, 20.0f, -0.5f, 1.0f), 1.5f, 1e-6f);
    const auto cycle = shaped_sine_cycle(over, 256, 0, 256);
    ASSERT_EQ(cycle.size(), 256u);
    EXPECT_FLOAT_EQ(cycle[64], 1.5f);
    EXPECT_FLOAT_EQ(cycle[192], -0.5f);
    const float reach = shaper_reach(over);
    EXPECT_FLOAT_EQ(reach, 1.5f);
    EXPECT_NEAR(output_wave_curve(k_pane, 120, over, reach, 15, 15)[0].y, 20.0f + 0.05f * 80.0f, 1e-3f);
    EXPECT_NEAR(output_wave_curve(k_pane, 120, over, reach, 45, 45)[0].y, 60.0f + 0.45f * 80.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(input_wave_curve(k_pane, 120, reach, 15, 15)[0].y, 60.0f - 0.45f * 80.0f / 1.5f, 1e-3f);
}

TEST(DistortionCurves, TheCurvesShowTheShapersWholeSwing) {
    struct Case {
        ShaperSettings shaper;
        float reach;  // the largest output for inputs within -1..1
    };
    for (const Case c : {Case{{0, 10.0f, 0.5f}, 1.0f + std::tanh(0.5f)},
                         {{0, 10.0f, 0.0f}, 1.0f},
                         {{1, 8.0f, 1.0f}, 2.0f},
                         {{1, 1.0f, 0.0f}, 1.0f},
                         {{2, 20.0f, -0.6f}, 1.0f + std::sin(0.3f * std::numbers::pi_v<float>)},
                         {{0, 1.0f, 0.2f}, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << int(c.shaper.shape) << " drive " << c.shaper.drive << " bias " << c.shaper.bias);
        EXPECT_NEAR(shaper_reach(c.shaper), c.reach, 2e-3f * c.reach);
        // Both ends of the curve where the shaper puts them on that scale, none cut off.
        const auto pts = transfer_curve(k_pane, c.shaper, shaper_reach(c.shaper), 0, 120);
        for (const std::size_t i : {std::size_t{0}, std::size_t{120}}) {
            const float v =
                karvel::effects::shaper_difference(c.shaper.shape, c.shaper.drive, c.shaper.bias, i == 0 ? -1.0f : 1.0f);
            EXPECT_NEAR(pts[i].y, 60.0f - 40.0f * v / c.reach, 0.1f) << "input " << (i == 0 ? -1 : 1);
        }
    }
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

// The distortion, fully wet, fed a 440 Hz sine of amplitude 1: the level of harmonics
// 1..count at its output, settled, from a window of whole cycles.
std::vector<float> distortion_harmonics(std::uint8_t shape, float drive, float bias, int count) {
    constexpr float rate = 48000.0f;
    constexpr int window = 4800;  // 44 cycles
    karvel::effects::Distortion dist;
    dist.prepare(rate, 512);
    karvel::effects::FxSettings s;
    s.dist_shape = shape;
    s.dist_drive = drive;
    s.dist_bias = bias;
    s.dist_mix = 1.0f;
    std::vector<float> out;
    constexpr int settle = 48000;
    for (int n = 0; n < settle + window; ++n) {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * n / rate));
        const float y = dist.process({x, x}, s).left;
        if (n >= settle) out.push_back(y);
    }
    std::vector<float> levels;
    for (int k = 1; k <= count; ++k) {
        double re = 0.0, im = 0.0;
        for (int m = 0; m < window; ++m) {
            const double a = 2.0 * std::numbers::pi * 440.0 * k * m / rate;
            re += out[m] * std::cos(a);
            im += out[m] * std::sin(a);
        }
        levels.push_back(static_cast<float>(2.0 / window * std::sqrt(re * re + im * im)));
    }
    return levels;
}

TEST(DistortionCurves, HarmonicsStandInTheProportionsTheEffectPlays) {
    struct Case {
        ShaperSettings shaper;
    };
    for (const Case c :
         {Case{{0, 10.0f, 0.5f}}, {{0, 3.0f, -0.8f}}, {{1, 8.0f, 0.3f}}, {{1, 4.0f, -1.0f}}, {{2, 6.0f, 0.5f}}}) {
        SCOPED_TRACE(testing::Message() << int(c.shaper.shape) << " drive " << c.shaper.drive << " bias " << c.shaper.bias);
        const auto shown = harmonic_levels(shaped_sine_cycle(c.shaper, 256, 0, 256), 256, 0.5f, 0.0f, 1, 5);
        const auto heard = distortion_harmonics(c.shaper.shape, c.shaper.drive, c.shaper.bias, 5);
        // The effect matches its output level to its input's: compare against the fundamental.
        for (std::size_t k = 1; k < shown.size(); ++k)
            EXPECT_NEAR(shown[k] / shown[0], heard[k] / heard[0], 0.1f * heard[k] / heard[0] + 0.002f)
                << "harmonic " << k + 1;
    }
}

TEST(DistortionCurves, ResponseCurveScaleCountAndFloor) {
    const auto two = response_curve(
        0, 0, 101.0f, 42.0f, [](float) { return 2.0f; }, 0, 51, 2);
    ASSERT_EQ(two.size(), 51u);            // ceil(floor(101) / 2)
    EXPECT_FLOAT_EQ(two.front().y, 0.0f);  // +6.02 dB clamps to the top
    EXPECT_FLOAT_EQ(two.back().x, 100.0f);
    for (float m : {0.0f, NAN, -1.0f}) {
        const auto p = response_curve(
            0, 0, 100, 42, [m](float) { return m; }, 0, 3, 2);
        for (const auto& q : p) EXPECT_FLOAT_EQ(q.y, 42.0f);
    }
    const auto unity = response_curve(
        0, 0, 100, 42, [](float) { return 1.0f; }, 0, 1, 2);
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

TEST(DistortionView, TheFilterLegendsNeverRunIntoTheirCaption) {
    // The effect panel's display at UI scale 1 is 452 x 268; the gallery's is 520 x 300.
    const juce::Colour caption_grey(0x7e, 0x84, 0x8c), blue(106, 157, 234), orange(0xff, 0x8a, 0x3d), cyan(34, 201, 220);
    for (const float width : {452.0f, 400.0f, 520.0f, 700.0f})
        for (const float keep : {0.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << width << " px wide, keep " << keep);
            DistortionView v;
            v.keep = keep;
            v.width = runtime::Length::fixed(width);
            v.height = runtime::Length::fixed(268);
            const juce::Image img = render(distortion_view(v), width, 268, 2.0f);
            // The caption row of the filters pane, right of the transfer square: between the
            // harmonic numbers and the pane (at twice the pixels).
            const int right_column = 2 * static_cast<int>(40.0f + std::min(228.0f, 0.4f * (width - 16.0f)));
            const juce::Rectangle<int> row(right_column, 2 * 176, 2 * static_cast<int>(width) - right_column, 2 * 16);
            const auto caption = box_of(img, row, caption_grey, 10);
            juce::Rectangle<int> legends;
            for (const auto c : {blue, orange, cyan}) {
                const auto b = box_of(img, row, c, 30);
                if (!b.isEmpty()) legends = legends.isEmpty() ? b : legends.getUnion(b);
            }
            ASSERT_FALSE(legends.isEmpty());
            if (width >= 452.0f) {
                EXPECT_GE(legends.getWidth(), keep > 0.0f ? 2 * 180 : 2 * 110);  // every legend shown
            }
            if (!caption.isEmpty()) {
                EXPECT_LE(caption.getRight() + 2 * 8, legends.getX());
            }
            if (width >= 520.0f) {
                EXPECT_FALSE(caption.isEmpty());  // room for both
            }
        }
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
