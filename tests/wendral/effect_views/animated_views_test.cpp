// The animated displays (comb and chorus): their curves at known settings and times, the
// legends, the voice colours, and out-of-range settings that still draw inside the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "karvel/src/effects/chorus/chorus.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Color;

const Rect k_comb_chorus_bounds{0, 0, 466, 276};  // comb plot 416 x 230 at (38, 22); chorus plot 416 x 238

TEST(CombView, CurvesOnTheScale) {
    const Plot p = CombView::plot(k_comb_chorus_bounds);
    EXPECT_EQ(p, (Plot{38, 22, 416, 230}));
    CombView v;
    v.mix = 0.0f;
    const auto dry = v.clamped().comb_curve(p, 100.0f);
    ASSERT_EQ(dry.size(), 209u);                                         // columns 0, 2, .., 416
    for (const auto& q : dry) ASSERT_NEAR(q.y, 22 + 230 / 3.0f, 1e-3f);  // 0 dB at a third
    EXPECT_EQ(comb_legend(0.0f, 47.0f), "mix 0: dry, no comb");
    // Feedback 0.9 at full mix: +20 dB peaks at multiples of 48000 / D, drawn on the top edge.
    v.mix = 1.0f;
    v.feedback = 0.9f;
    const auto peaks = v.clamped().comb_curve(p, 48.0f);  // 1 kHz apart: every 41.6 columns
    float top = 1e9f;
    for (const auto& q : peaks) top = std::min(top, q.y);
    EXPECT_FLOAT_EQ(top, 22.0f);
    // Half mix without feedback: notches at odd multiples of 24000 / D on the bottom edge.
    v.feedback = 0.0f;
    v.mix = 0.5f;
    CombView c = v.clamped();
    const Plot narrow{0, 0, 10, 54};                   // column 2 shows 2 kHz, column 6 shows 6 kHz
    const auto notched = c.comb_curve(narrow, 12.0f);  // notches at 2, 6, 10 kHz
    EXPECT_FLOAT_EQ(notched[1].y, 54.0f);
    EXPECT_FLOAT_EQ(notched[3].y, 54.0f);
}

TEST(CombView, DelaysAndTheNotchText) {
    CombView v;
    v.delay = 1.0f;
    v.depth = 0.5f;
    v.rate = 0.25f;
    // A whole number of LFO turns: the sine gives the centre, 48 samples.
    const auto [left, right] = v.clamped().delays_at(8.0);
    EXPECT_FLOAT_EQ(left, 48.0f);
    EXPECT_EQ(comb_legend(0.5f, left), "notches every 980 Hz");
    EXPECT_NEAR(right, 48.0f, 1e-3f);  // half a turn ahead: the sine's zero again
    // A depth larger than the delay: never below one sample.
    v.depth = 7.0f;
    const auto [l2, r2] = v.clamped().delays_at(3.0);  // three quarters of a turn: the minimum
    EXPECT_FLOAT_EQ(l2, 1.0f);
    EXPECT_GE(r2, 1.0f);
}

TEST(CombView, RestoredFeedbackOfFiveDrawsAFinitePicture) {
    CombView v;
    v.feedback = 5.0f;
    v.mix = NAN;
    v.depth = 1e9f;
    v.delay = -3.0f;
    v.rate = INFINITY;
    const CombView c = v.clamped();
    EXPECT_FLOAT_EQ(c.feedback, 0.95f);
    EXPECT_FLOAT_EQ(c.delay, 1.0f);
    EXPECT_FLOAT_EQ(c.depth, 7.0f);
    const Plot p = CombView::plot(k_comb_chorus_bounds);
    const auto [l, r] = c.delays_at(1234.5);
    for (const auto& q : c.comb_curve(p, l + 1.0f)) {
        ASSERT_TRUE(std::isfinite(q.y));
        ASSERT_GE(q.y, p.y);
        ASSERT_LE(q.y, p.bottom());
    }
    EXPECT_TRUE(std::isfinite(r));
    const auto img = render(comb_view(CombView{.width = runtime::Length::fixed(466),
                                               .height = runtime::Length::fixed(276),
                                               .rate = INFINITY,
                                               .feedback = 5.0f}),
                            466, 276);
    EXPECT_GT(count_near(img, juce::Colour(0xffff8a3d), 30), 100);
}

TEST(CombView, TheLegendStaysClearOfPeaksAtTheTop) {
    // Strong negative feedback at full mix lifts the peaks to the top of the scale.
    const auto img = render(comb_view(CombView{.width = runtime::Length::fixed(466),
                                               .height = runtime::Length::fixed(276),
                                               .depth = 5,
                                               .delay = 6,
                                               .feedback = -0.9f,
                                               .mix = 1,
                                               .damp = 3000}),
                            466, 276);
    const auto legend = box_of(img, {0, 0, 466, 276}, juce::Colour(0x9a, 0xa0, 0xa8), 12);
    ASSERT_GT(legend.getWidth(), 200);  // both entries
    EXPECT_EQ(count_in(img, legend, juce::Colour(0xffff8a3d), 60) + count_in(img, legend, juce::Colour(0xff22c9dc), 60), 0);
}

// The chorus, one voice fully wet, fed a ramp: the shortest and longest delay (ms) its voice
// reads over a few LFO cycles.
std::pair<float, float> chorus_swing(float delay_ms, float depth_ms) {
    constexpr float rate = 48000.0f;
    karvel::effects::ChorusEffect chorus;
    chorus.prepare(rate, 512);
    karvel::effects::FxSettings s;
    s.chorus_rate = 5.0f;
    s.chorus_delay = delay_ms;
    s.chorus_depth = depth_ms;
    s.chorus_mix = 1.0f;
    s.chorus_voice_count = 1;
    float lo = 1e9f, hi = -1e9f;
    for (int n = 0; n < 24000; ++n) {
        const float in = 0.01f * static_cast<float>(n);
        const float out = chorus.process({in, in}, s).left;
        if (n < 4800) continue;  // past the input's fade-in
        const float d = (in - out) / 0.01f / rate * 1000.0f;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {lo, hi};
}

TEST(ChorusView, TracesSwingAsFarAsTheChorusDoes) {
    const Plot p = ChorusView::plot(k_comb_chorus_bounds);
    struct Case {
        float delay, depth;
    };
    for (const Case k : {Case{5, 10}, {1, 4}, {1.5f, 15}, {12, 4}, {25, 15}, {3, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "delay " << k.delay << " ms, depth " << k.depth << " ms");
        ChorusView v;
        v.delay = k.delay;
        v.depth = k.depth;
        v.voices = 1;
        v.rate = 1.0f;  // whole cycles over the three seconds shown
        const ChorusView c = v.clamped();
        const auto [shortest, longest] = chorus_swing(k.delay, k.depth);
        EXPECT_NEAR(c.delay - c.effective_depth(), shortest, 0.002f);
        EXPECT_NEAR(c.delay + c.effective_depth(), longest, 0.002f);
        float top = 1e9f, bottom = -1e9f;
        for (const auto& q : c.voice_trace(10.0, p, 0)) {
            top = std::min(top, q.y);
            bottom = std::max(bottom, q.y);
        }
        EXPECT_NEAR(bottom, ChorusView::delay_y(shortest, p), 0.05f);
        EXPECT_NEAR(top, ChorusView::delay_y(longest, p), 0.05f);
        EXPECT_EQ(c.voice_trace(10.0, p, 0).size(), 416u / 3 + 1);
        // NOLINTNEXTLINE(bugprone-integer-division): the last whole column
        EXPECT_FLOAT_EQ(c.voice_trace(10.0, p, 0).back().x, p.x + 3 * (416 / 3));
    }
}

TEST(ChorusView, DriftBandVoiceCountsAndColours) {
    ChorusView v;
    v.delay = 20.0f;
    v.depth = 2.0f;
    v.drift = 1.0f;
    EXPECT_FLOAT_EQ(v.clamped().drift_range(), 1.6f);
    // Drift gets what the swing leaves above one sample: 3 - 2 - 1/48 ms.
    v.delay = 3.0f;
    EXPECT_NEAR(v.clamped().drift_range(), 1.0f - 1.0f / 48.0f, 1e-5f);
    v.voices = 0;
    EXPECT_EQ(v.shown_voices(), 1);
    v.voices = 9;
    EXPECT_EQ(v.shown_voices(), 4);
    const Color a{1, 0, 0, 1}, b{0, 0, 1, 1}, mean{0.5f, 0, 0.5f, 1};
    v.first_colour = a;
    v.second_colour = b;
    v.voices = 1;
    EXPECT_EQ(v.voice_colour(0), mean);
    v.voices = 2;
    v.spread = 1.0f;
    EXPECT_EQ(v.voice_colour(0), a);
    EXPECT_EQ(v.voice_colour(1), b);
    v.spread = 0.0f;
    v.voices = 3;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v.voice_colour(k), mean);
}

TEST(ChorusView, HalfATurnApartTwoVoicesMirrorEachOther) {
    const Plot p = ChorusView::plot(k_comb_chorus_bounds);
    ChorusView v;
    v.voices = 2;
    v.phase = 0.5f;
    const ChorusView c = v.clamped();
    const auto a = c.voice_trace(3.7, p, 0), b = c.voice_trace(3.7, p, 1);
    const float centre = ChorusView::delay_y(c.delay, p);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i].y - centre, centre - b[i].y, 1e-3f);
}

TEST(ChorusView, TheWetToneInsetStandsOutFromThePanel) {
    ChorusView v;
    v.width = runtime::Length::fixed(466);
    v.height = runtime::Length::fixed(276);
    v.tone = 4000.0f;
    v.delay = 2.0f;  // the traces stay low, away from the inset
    v.depth = 0.5f;
    for (const float scale : {1.0f, 1.75f}) {
        SCOPED_TRACE(scale);
        const auto img = render(chorus_view(v), 466, 276, scale);
        const auto at = [&](float x, float y) { return img.getPixelAt(int(x * scale), int(y * scale)); };
        // The inset (316, 28, 130 x 50): a rim all round, lighter than the panel around it.
        const juce::Colour panel = at(300, 100), rim(0x3a, 0x3f, 0x46);
        const auto brightness = [](juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
        int rim_pixels = 0;
        for (float x = 330; x < 430; x += 1) rim_pixels += std::abs(brightness(at(x, 28.2f)) - brightness(rim)) < 40;
        for (float y = 40; y < 70; y += 1) rim_pixels += std::abs(brightness(at(316.2f, y)) - brightness(rim)) < 40;
        EXPECT_GT(rim_pixels, 110);
        EXPECT_GT(brightness(at(400, 74)), brightness(panel));  // inside, under the response
    }
}

TEST(ChorusView, RestoredDelayFarOutsideItsRangeStaysInTheView) {
    ChorusView v;
    v.delay = 1e6f;
    v.depth = -4.0f;
    v.rate = 1e30f;
    const ChorusView c = v.clamped();
    EXPECT_FLOAT_EQ(c.delay, 25.0f);
    const Plot p = ChorusView::plot(k_comb_chorus_bounds);
    for (const auto& q : c.voice_trace(100.0, p, 0)) ASSERT_TRUE(std::isfinite(q.y));
    // Tone exactly 20 kHz draws no inset; just below it does.
    auto inset_pixels = [&](float tone) {
        ChorusView w;
        w.width = runtime::Length::fixed(466);
        w.height = runtime::Length::fixed(276);
        w.tone = tone;
        w.delay = 2.0f;  // keep the traces low, away from the inset
        w.depth = 0.5f;
        const auto img = render(chorus_view(w), 466, 276);
        int n = 0;
        for (int y = 30; y < 78; ++y)
            for (int x = 316; x < 450; ++x) n += img.getPixelAt(x, y).getRed() > 150;
        return n;
    };
    EXPECT_EQ(inset_pixels(20000.0f), 0);
    EXPECT_GT(inset_pixels(19999.0f), 30);
}

}  // namespace
