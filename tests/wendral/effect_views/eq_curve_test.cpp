// The EQ curve: its response row and handle places, the nearest-handle rule, drags that stop at
// the parameters' ranges, resets, inactive bands, bad values, and gesture pairing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "karvel/src/effects/eq/eq_response.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using karvel::effects::EqSettings;
using runtime::Event;
using runtime::MouseButton;

const Plot k_eq_plot{8, 8, 484, 284};  // a 500 x 300 curve at the origin
constexpr float k_mid = 8 + 142;

TEST(EqCurveMath, FlatResponseLiesOnTheZeroRow) {
    const auto pts = eq_response_points(EqSettings{}, k_eq_plot);
    ASSERT_EQ(pts.size(), 484u);
    for (const auto& p : pts) ASSERT_FLOAT_EQ(p.y, k_mid);
    EXPECT_FLOAT_EQ(pts.front().x, 8.0f);
    EXPECT_FLOAT_EQ(pts.back().x, 491.0f);
}

TEST(EqCurveMath, BandGainAtItsCentreAndTheScaleEnds) {
    EqSettings s;
    s.mid_freq = 1000.0f;
    s.mid_gain = 12.0f;
    EXPECT_NEAR(karvel::effects::EqResponse(s, 48000.0).db_at(1000.0), 12.0f, 0.05f);
    // The column nearest 1 kHz sits a quarter of the height above the middle (+12 of 24 dB).
    const auto pts = eq_response_points(s, k_eq_plot);
    const std::size_t column = static_cast<std::size_t>(std::lround(0.56632334f * k_eq_plot.w));
    EXPECT_NEAR(pts[column].y, k_mid - 0.25f * k_eq_plot.h, 0.5f);
    // Gains past +-24 dB are drawn on the plot's edges.
    s.mid_gain = 30.0f;
    s.mid_q = 0.3f;
    for (const auto& p : eq_response_points(s, k_eq_plot)) {
        ASSERT_GE(p.y, k_eq_plot.y);
        ASSERT_LE(p.y, k_eq_plot.bottom());
    }
}

TEST(EqCurveMath, HandlePlaces) {
    struct Case {
        EqHandleValue v;
        Point want;
    };
    const Case cases[] = {
        {{20.0f, std::nullopt}, {8, k_mid}},
        {{1000.0f, 0.0f}, {8 + 0.56632334f * 484, k_mid}},
        {{20000.0f, 18.0f}, {492, 8 + 0.125f * 284}},
        {{10.0f, 30.0f}, {8, 8}},   // below 20 Hz: left edge; +30 dB: top edge
        {{NAN, -30.0f}, {8, 292}},  // NaN frequency: left edge
        {{1e9f, std::nullopt}, {492, k_mid}},
    };
    for (const auto& c : cases) {
        const Point p = eq_handle_point(c.v, k_eq_plot);
        EXPECT_NEAR(p.x, c.want.x, 1e-3f);
        EXPECT_NEAR(p.y, c.want.y, 1e-3f);
    }
}

TEST(EqCurveMath, NearerHandleRuleAtEqualAndUnequalDistances) {
    // Low cut and low shelf both at 120 Hz and 0 dB: the low cut (index 0) wins.
    const std::array<EqHandleValue, 2> same{EqHandleValue{120.0f, std::nullopt}, EqHandleValue{120.0f, 0.0f}};
    const Point at = eq_handle_point(same[0], k_eq_plot);
    auto hit = eq_nearer_handle(same, 0, k_eq_plot, at, std::nullopt);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->index, 0u);
    // A shelf 3 dB up (about 17.75 px) is out of reach; 1 dB up (5.9 px) is nearer than a cut 8 px off.
    const std::array<EqHandleValue, 2> apart{EqHandleValue{120.0f, std::nullopt}, EqHandleValue{120.0f, 1.0f}};
    hit = eq_nearer_handle(apart, 0, k_eq_plot, {at.x, at.y - 4.0f}, std::nullopt);
    EXPECT_EQ(hit->index, 1u);
    hit = eq_nearer_handle(std::span(apart).subspan(1), 1, k_eq_plot, {at.x + 8.0f, at.y}, HandleHit{0, 8.0f});
    EXPECT_EQ(hit->index, 0u);  // the shelf is 9.9 px away, farther than the cut's 8
}

struct EqFixture : ::testing::Test {
    karvel::params::fx::FxParams fx;
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    EqFixture() {
        host.build = [this] {
            EqCurve c;
            c.width = runtime::Length::fixed(500);
            c.height = runtime::Length::fixed(300);
            c.eq = &fx.eq;
            return eq_curve(c);
        };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{500, 300});
    }
    Point handle(std::size_t i) { return eq_handle_points(eq_current_values(fx.eq), k_eq_plot)[i]; }
    void press(Point p) { ui->handle(Event::pressed(MouseButton::left, p)); }
    void release(Point p) { ui->handle(Event::released(MouseButton::left, p)); }
    void move(Point p) { ui->handle(Event::cursor_moved_to(p)); }
};

TEST_F(EqFixture, CoincidentHandlesGiveTheLowerIndex) {
    fx.eq.lcut.set_plain(120.0f);  // on the low shelf's place (120 Hz, 0 dB)
    press(handle(1));
    release(handle(1));
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:EQ Low Cut", "E:EQ Low Cut"}));
}

TEST_F(EqFixture, ShelfDraggedToTheTopStopsAtItsRange) {
    press(handle(1));
    move({handle(1).x, -40.0f});  // far above: +24 dB asked for
    EXPECT_FLOAT_EQ(fx.eq.lgain.unmodulated_value(), 18.0f);
    EXPECT_NEAR(handle(1).y, 8 + 0.125f * 284, 1e-3f);  // drawn at +18 dB
    move({handle(1).x, -80.0f});                        // still +18: no second Set
    release({0, 0});
    const auto g = describe(host.take());
    EXPECT_EQ(std::count(g.begin(), g.end(), "S:EQ Low Gain"), 1);
    EXPECT_EQ(g.back(), "E:EQ Low Gain");
    EXPECT_NEAR(fx.eq.lfreq.unmodulated_value(), 120.0f, 0.01f);  // a vertical drag keeps the frequency
}

TEST_F(EqFixture, LowCutDraggedLeftTurnsItsBandOff) {
    fx.eq.lcut.set_plain(200.0f);
    const Point was = handle(0);
    const auto before =
        render(eq_curve(EqCurve{runtime::Length::fixed(500), runtime::Length::fixed(300), &fx.eq}), 500, 300);
    EXPECT_EQ(before.getPixelAt(int(was.x), int(was.y)), juce::Colour(0xffff8a3d));
    press(handle(0));
    move({-100.0f, 150.0f});
    release({-100.0f, 150.0f});
    EXPECT_FLOAT_EQ(fx.eq.lcut.unmodulated_value(), 20.0f);
    for (const auto& p : eq_response_points(eq_current_values(fx.eq), k_eq_plot)) ASSERT_FLOAT_EQ(p.y, k_mid);
    // The handle turned from the accent to the inactive grey.
    const auto after = render(eq_curve(EqCurve{runtime::Length::fixed(500), runtime::Length::fixed(300), &fx.eq}), 500, 300);
    EXPECT_EQ(after.getPixelAt(9, static_cast<int>(k_mid)).getRed(), 58);  // 0.227 of 255
}

// The level labels stay readable whatever the curve does: with a low cut the curve falls
// through "-12" and its fill covers it, and neither may tint the label's box.
TEST_F(EqFixture, LowCutCurveAndFillPassUnderTheLevelLabel) {
    // "-12": 9 px mono, left at x 12, centred 7 px above the -12 dB row (y 8 + 0.75 x 284).
    const juce::Rectangle<int> label{12, 208, 16, 12};
    for (const float cut : {60.0f, 200.0f, 1000.0f}) {
        fx.eq.lcut.set_plain(cut);
        const auto img =
            render(eq_curve(EqCurve{runtime::Length::fixed(500), runtime::Length::fixed(300), &fx.eq}), 500, 300);
        int tinted = 0, grey = 0;
        for (int y = label.getY(); y < label.getBottom(); ++y)
            for (int x = label.getX(); x < label.getRight(); ++x) {
                const auto p = img.getPixelAt(x, y);
                tinted += p.getRed() > p.getBlue() + 8;                               // the accent's curve or fill
                grey += p.getBlue() > 50 && std::abs(p.getRed() - p.getBlue()) < 16;  // the label's strokes
            }
        EXPECT_EQ(tinted, 0) << cut << " Hz";
        EXPECT_GT(grey, 8) << cut << " Hz: the label shows";
    }
}

TEST_F(EqFixture, DoubleClickResetsTheBandAndStartsNoDrag) {
    fx.eq.hfreq.set_plain(9000.0f);
    fx.eq.hgain.set_plain(-5.0f);
    const Point h = handle(3);
    press(h);
    release(h);
    host.take();
    press(h);
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:EQ High Freq", "S:EQ High Freq", "E:EQ High Freq",
                                                               "B:EQ High Gain", "S:EQ High Gain", "E:EQ High Gain"}));
    EXPECT_FLOAT_EQ(fx.eq.hfreq.unmodulated_value(), 6000.0f);
    EXPECT_FLOAT_EQ(fx.eq.hgain.unmodulated_value(), 0.0f);
    move({300, 20});
    EXPECT_TRUE(host.take().empty());
    // A third quick press drags; a fourth resets again, at the defaults with no Set.
    release(h);
    press(handle(3));
    release(handle(3));
    press(handle(3));
    EXPECT_EQ(describe(host.take()),
              (std::vector<std::string>{"B:EQ High Freq", "B:EQ High Gain", "E:EQ High Freq", "E:EQ High Gain",
                                        "B:EQ High Freq", "E:EQ High Freq", "B:EQ High Gain", "E:EQ High Gain"}));
}

TEST_F(EqFixture, AReleaseWithoutACursorEndsTheDrag) {
    press(handle(2));
    ui->handle(Event::released(MouseButton::left, runtime::no_cursor));
    EXPECT_EQ(describe(host.take()),
              (std::vector<std::string>{"B:EQ Mid Freq", "B:EQ Mid Gain", "E:EQ Mid Freq", "E:EQ Mid Gain"}));
    move({100, 100});
    EXPECT_TRUE(host.take().empty());
}

TEST_F(EqFixture, OutOfRangeValuesDrawFinitePicturesInsideThePlot) {
    // A restored state may hold values far outside the ranges (a NaN never reaches a parameter).
    EqSettings wild;
    wild.low_cut = -5.0f;
    wild.low_freq = 1e9f;
    wild.low_gain = 1e6f;
    wild.mid_freq = NAN;
    wild.mid_gain = -1e6f;
    wild.mid_q = 0.0f;
    wild.high_gain = INFINITY;
    wild.high_cut = 1.0f;
    for (const auto& p : eq_response_points(wild, k_eq_plot)) {
        ASSERT_TRUE(std::isfinite(p.y));
        ASSERT_GE(p.y, k_eq_plot.y);
        ASSERT_LE(p.y, k_eq_plot.bottom());
    }
    for (const auto& p : eq_handle_points(wild, k_eq_plot)) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, k_eq_plot.x);
        EXPECT_LE(p.x, k_eq_plot.right());
    }
    fx.eq.mgain.set_plain(500.0f);
    fx.eq.lfreq.set_plain(-3.0f);
    const auto v = eq_current_values(fx.eq);
    EXPECT_LE(v.mid_gain, 18.0f);
    EXPECT_GE(v.low_freq, 30.0f);
}

TEST_F(EqFixture, PairingHoldsUnderRandomEvents) {
    event_storm(*ui, {0, 0, 500, 300}, 77u, 4000, {}, [this] {
        const auto h = eq_handle_points(eq_current_values(fx.eq), k_eq_plot);
        return std::vector<Point>(h.begin(), h.end());
    });
    ui->close();
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_GT(host.gestures.size(), 200u);
}

}  // namespace
