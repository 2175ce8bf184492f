// The filter response view: the curve on its scale, the handle kept inside the plot (high
// resonance, notch), the cutoff and resonance drags, resets, display-only use, and pairing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "karvel/src/effects/filter/filter.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;

const Plot k_filter_plot{8, 8, 484, 300};  // a 500 x 316 view at the origin
constexpr float k_zero_db = 8 + 0.2f * 300;

TEST(FilterCurve, LevelsAndPlacesAtTheCutoff) {
    FilterCurve f;
    f.cutoff = 1000.0f;
    f.resonance = 0.0f;
    EXPECT_NEAR(f.level_at(1000.0f), -6.0206f, 1e-3f);
    EXPECT_NEAR(f.handle(k_filter_plot).y, FilterCurve::level_y(-6.0206f, k_filter_plot), 1e-3f);
    EXPECT_NEAR(f.cutoff_x(k_filter_plot), 8 + 484 * 0.56632334f, 1e-3f);
    // Far below the cutoff a low-pass sits on the 0 dB line.
    EXPECT_NEAR(f.curve(k_filter_plot).front().y, k_zero_db, 0.05f);
    EXPECT_EQ(f.curve(k_filter_plot).size(), 484u);
    // Resonance 1 acts as the filter's 0.99: +33.98 dB, far above the plot; the handle stays on
    // its top edge, as does the curve.
    f.resonance = 1.0f;
    EXPECT_NEAR(f.level_at(1000.0f), 33.9794f, 1e-3f);
    EXPECT_FLOAT_EQ(f.handle(k_filter_plot).y, k_filter_plot.y);
    for (const auto& p : f.curve(k_filter_plot)) ASSERT_GE(p.y, k_filter_plot.y);
    // Notch: nothing at the cutoff; the handle waits on the bottom edge, still within reach.
    f.mode = 3;
    EXPECT_LT(f.level_at(1000.0f), -170.0f);
    EXPECT_FLOAT_EQ(f.handle(k_filter_plot).y, k_filter_plot.bottom());
    // Band-pass at resonance 0.5 peaks at 0 dB.
    f.mode = 2;
    f.resonance = 0.5f;
    EXPECT_NEAR(f.handle(k_filter_plot).y, k_zero_db, 1e-3f);
    // Out-of-range and NaN inputs are limited first.
    f.cutoff = 5.0f;
    EXPECT_FLOAT_EQ(f.cutoff_x(k_filter_plot), k_filter_plot.x);
    f.cutoff = NAN;  // the default, 2 kHz
    f.resonance = 40.0f;
    EXPECT_NEAR(f.cutoff_x(k_filter_plot), 8 + 484 * std::log(100.0f) / 6.9077554f, 1e-3f);
    EXPECT_TRUE(std::isfinite(f.handle(k_filter_plot).y));
}

// The filter effect, fully wet, fed a sine at `hz`: its level in dB once settled, from a window
// of whole cycles.
float filter_level_db(std::uint8_t mode, float cutoff, float resonance, float hz) {
    constexpr float rate = 48000.0f;
    karvel::effects::Filter filter;
    filter.prepare(rate, 512);
    karvel::effects::FxSettings s;
    s.filter_mode = mode;
    s.filter_cutoff = cutoff;
    s.filter_res = resonance;
    s.filter_mix = 1.0f;
    constexpr int settle = 24000, window = 48000;  // one second: whole cycles of every test tone
    double re = 0.0, im = 0.0;
    for (int n = 0; n < settle + window; ++n) {
        const double a = 2.0 * 3.14159265358979 * hz * n / rate;
        const float y = filter.process({static_cast<float>(std::sin(a)), 0.0f}, s).left;
        if (n < settle) continue;
        re += y * std::cos(a);
        im += y * std::sin(a);
    }
    return static_cast<float>(20.0 * std::log10(2.0 / window * std::sqrt(re * re + im * im)));
}

TEST(FilterCurve, DrawsTheLevelsTheFilterPlays) {
    struct Case {
        std::uint8_t mode;
        float cutoff, resonance;
    };
    for (const Case c : {Case{0, 1000, 0.5f},
                         {0, 1000, 0.0f},
                         {0, 300, 0.9f},
                         {1, 2000, 0.5f},
                         {1, 5000, 0.2f},
                         {2, 1000, 0.5f},
                         {2, 800, 0.95f},
                         {3, 1000, 0.3f}}) {
        FilterCurve f;
        f.mode = c.mode;
        f.cutoff = c.cutoff;
        f.resonance = c.resonance;
        for (const float ratio : {0.25f, 0.7f, 1.0f, 1.5f, 4.0f}) {
            const float hz = c.cutoff * ratio;
            const float heard = filter_level_db(c.mode, c.cutoff, c.resonance, hz);
            if (heard < -60.0f) continue;  // a notch's floor
            EXPECT_NEAR(f.level_at(hz), heard, 0.05f) << "mode " << int(c.mode) << ", cutoff " << c.cutoff << ", resonance "
                                                      << c.resonance << " at " << hz << " Hz";
        }
    }
    // Low-pass at resonance 0.5 passes its cutoff at unity.
    FilterCurve half;
    half.cutoff = 1000.0f;
    half.resonance = 0.5f;
    EXPECT_NEAR(half.level_at(1000.0f), 0.0f, 0.01f);
}

struct FilterUi : ::testing::Test {
    karvel::params::fx::FxParams fx;
    bool with_params = true;
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    FilterCurve record() const {
        FilterCurve f;
        f.width = runtime::Length::fixed(500);
        f.height = runtime::Length::fixed(316);
        if (with_params) {
            f.cutoff_param = ParamRef(fx.filter.cutoff);
            f.resonance_param = ParamRef(fx.filter.res);
        }
        f.cutoff = fx.filter.cutoff.value();
        f.resonance = fx.filter.res.value();
        f.mode = static_cast<std::uint8_t>(fx.filter.mode.value());
        return f;
    }
    FilterUi() {
        host.build = [this] { return filter_curve(record()); };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{500, 316});
    }
    Point handle() const { return record().handle(k_filter_plot); }
};

TEST_F(FilterUi, DragSetsCutoffSidewaysAndResonanceUpAndDown) {
    const Point h = handle();
    ui->handle(Event::pressed(MouseButton::left, h));
    ui->handle(Event::cursor_moved_to({8 + 484 * 0.56632334f, h.y - 80.0f}));  // 1 kHz, half the span up
    EXPECT_NEAR(fx.filter.cutoff.unmodulated_value(), 1000.0f, 1.0f);
    EXPECT_NEAR(fx.filter.res.unmodulated_value(), 0.7f, 1e-3f);
    ui->handle(Event::cursor_moved_to({8 + 484 * 0.56632334f, h.y - 400.0f}));  // past the top: 1
    EXPECT_FLOAT_EQ(fx.filter.res.unmodulated_value(), 1.0f);
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    const auto g = describe(host.take());
    ASSERT_GE(g.size(), 4u);
    EXPECT_EQ(g[0], "B:Filter Cutoff");
    EXPECT_EQ(g[1], "B:Filter Resonance");
    EXPECT_EQ(g[g.size() - 2], "E:Filter Cutoff");
    EXPECT_EQ(g.back(), "E:Filter Resonance");
}

TEST_F(FilterUi, TheHandleOfANotchCanBeGrabbed) {
    fx.filter.mode.set_plain(3.0f);
    rebuild(*ui);
    ui->handle(Event::pressed(MouseButton::left, {handle().x, k_filter_plot.bottom() - 3.0f}));
    EXPECT_EQ(ui->interaction(), runtime::Interaction::grabbing);
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    EXPECT_EQ(describe(host.take()),
              (std::vector<std::string>{"B:Filter Cutoff", "B:Filter Resonance", "E:Filter Cutoff", "E:Filter Resonance"}));
}

TEST_F(FilterUi, DoubleClickResetsBoth) {
    fx.filter.cutoff.set_plain(500.0f);
    fx.filter.res.set_plain(0.6f);
    rebuild(*ui);
    const Point h = handle();
    ui->handle(Event::pressed(MouseButton::left, h));
    ui->handle(Event::released(MouseButton::left, h));
    host.take();
    ui->handle(Event::pressed(MouseButton::left, h));
    EXPECT_EQ(describe(host.take()),
              (std::vector<std::string>{"B:Filter Cutoff", "S:Filter Cutoff", "E:Filter Cutoff", "B:Filter Resonance",
                                        "S:Filter Resonance", "E:Filter Resonance"}));
    EXPECT_FLOAT_EQ(fx.filter.cutoff.unmodulated_value(), 2000.0f);
    EXPECT_FLOAT_EQ(fx.filter.res.unmodulated_value(), 0.2f);
}

TEST_F(FilterUi, WithoutACutoffParameterItOnlyDisplays) {
    with_params = false;
    rebuild(*ui);
    const Point h = handle();
    ui->handle(Event::cursor_moved_to(h));
    ui->handle(Event::pressed(MouseButton::left, h));
    ui->handle(Event::cursor_moved_to({h.x + 50, h.y}));
    ui->handle(Event::released(MouseButton::left, h));
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(ui->interaction(), runtime::Interaction::none);
    // No handle is drawn: the accent appears only on the curve, not as a disc at the cutoff.
    const auto img = render(filter_curve(record()), 500, 316);
    EXPECT_NE(img.getPixelAt(int(h.x) + 3, int(h.y) + 3), juce::Colour(0xffff8a3d));
}

TEST_F(FilterUi, PairingHoldsUnderRandomEvents) {
    event_storm(
        *ui, {0, 0, 500, 316}, 9u, 3000,
        [this](karvel::Xorshift32& rng) {
            if (rng.next() % 60u == 0) {
                fx.filter.mode.set_plain(static_cast<float>(rng.next() % 4u));
                rebuild(*ui);
            }
        },
        [this] { return std::vector<Point>{handle()}; });
    ui->close();
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_GT(host.gestures.size(), 100u);
}

}  // namespace
