// The XY pad: absolute and fine drags, resets, the wheel on the mix, lost releases, axes that
// change under a drag, the modulated position, the value box, and pairing under random events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;

const Rect k_pad{0, 0, 280, 280};  // plot 248 x 248 at (16, 16)

struct PadUi : ::testing::Test {
    karvel::params::fx::FxParams fx;
    bool swap_axes = false;
    std::optional<float> live_x, live_y;
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    XyPad record() const {
        XyPad pad{.x_param = ParamRef(fx.filter.cutoff),
                  .y_param = ParamRef(fx.filter.res),
                  .x_name = "Cutoff",
                  .y_name = "Resonance"};
        if (swap_axes) std::swap(pad.x_param, pad.y_param);
        pad.wheel_param = ParamRef(fx.filter.mix);
        pad.live_x = live_x;
        pad.live_y = live_y;
        return pad;
    }
    PadUi() {
        host.build = [this] { return xy_pad(record()); };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{280, 280});
    }
    void press(Point p) { ui->handle(Event::pressed(MouseButton::left, p)); }
    void release(Point p) { ui->handle(Event::released(MouseButton::left, p)); }
    void move(Point p) { ui->handle(Event::cursor_moved_to(p)); }
    void shift(bool on) {
        runtime::Modifiers m;
        m.shift = on;
        ui->handle(Event::modifiers_changed_to(m));
    }
    void wheel(Point p, float lines) {
        Event e;
        e.kind = Event::Kind::wheel_scrolled;
        e.position = p;
        e.wheel_delta = {0.0f, lines};
        move(p);
        ui->handle(e);
    }
};

TEST(XyPadGeometry, PointsAndValues) {
    const Plot p = XyPad::plot(k_pad);
    EXPECT_EQ(p, (Plot{16, 16, 248, 248}));
    EXPECT_EQ(XyPad::point_of({0, 1}, p), (Point{16, 16}));
    EXPECT_EQ(XyPad::values_at({16, 16}, p), (Point{0, 1}));
    EXPECT_EQ(XyPad::values_at({4, 275}, p), (Point{0, 0}));  // the margin clamps
    EXPECT_EQ(XyPad::values_at({NAN, 1e9f}, p), (Point{0, 0}));
    // The value box: right of and above the handle, flipped left near the right edge and below
    // near the top edge, never left of the pad.
    EXPECT_EQ(XyPad::value_box(100, 150, 120, k_pad), (Rect{118, 96, 120, 42}));
    EXPECT_EQ(XyPad::value_box(200, 150, 120, k_pad), (Rect{62, 96, 120, 42}));
    EXPECT_EQ(XyPad::value_box(100, 40, 120, k_pad), (Rect{118, 56, 120, 42}));
    EXPECT_EQ(XyPad::value_box(30, 150, 300, k_pad), (Rect{4, 96, 300, 42}));
}

TEST_F(PadUi, APressJumpsToThePointerAndADragFollowsIt) {
    press({16, 16});  // top-left corner: X 0, Y 1
    EXPECT_FLOAT_EQ(fx.filter.cutoff.unmodulated_normalized_value(), 0.0f);
    EXPECT_FLOAT_EQ(fx.filter.res.unmodulated_normalized_value(), 1.0f);
    EXPECT_EQ(ui->interaction(), runtime::Interaction::grabbing);
    move({16 + 124, 500});  // far below the pad: Y 0
    EXPECT_NEAR(fx.filter.cutoff.unmodulated_normalized_value(), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(fx.filter.res.unmodulated_value(), 0.0f);
    ui->handle(Event::released(MouseButton::right, {0, 0}));  // not the left button: the drag goes on
    move({16 + 124, 16 + 124});
    release({0, 0});
    EXPECT_EQ(ui->interaction(), runtime::Interaction::crosshair);  // over the pad, no drag
    move({-10, 0});
    EXPECT_EQ(ui->interaction(), runtime::Interaction::none);
    const auto g = describe(host.take());
    EXPECT_EQ(g.front(), "B:Filter Cutoff");
    EXPECT_EQ(g[1], "B:Filter Resonance");
    EXPECT_EQ(g[g.size() - 2], "E:Filter Cutoff");
    EXPECT_EQ(g.back(), "E:Filter Resonance");
    EXPECT_EQ(std::count(g.begin(), g.end(), "S:Filter Resonance"), 3);
}

TEST_F(PadUi, ShiftKeepsThePressAndDragsAtATenth) {
    const float before = fx.filter.cutoff.unmodulated_normalized_value();
    shift(true);
    press({200, 200});
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Filter Cutoff", "B:Filter Resonance"}));
    move({300, 200});  // 100 px across a 248 px plot
    EXPECT_NEAR(fx.filter.cutoff.unmodulated_normalized_value(), before + 0.04032f, 1e-4f);
    shift(false);  // absolute again: the handle jumps back under the pointer
    move({16 + 62, 200});
    EXPECT_NEAR(fx.filter.cutoff.unmodulated_normalized_value(), 0.25f, 1e-5f);
    release({0, 0});
}

TEST_F(PadUi, DoubleClickResetsBothAndStartsNoDrag) {
    press({50, 50});
    release({50, 50});
    host.take();
    press({50, 50});
    EXPECT_EQ(describe(host.take()),
              (std::vector<std::string>{"B:Filter Cutoff", "S:Filter Cutoff", "E:Filter Cutoff", "B:Filter Resonance",
                                        "S:Filter Resonance", "E:Filter Resonance"}));
    EXPECT_FLOAT_EQ(fx.filter.cutoff.unmodulated_value(), 2000.0f);
    EXPECT_FLOAT_EQ(fx.filter.res.unmodulated_value(), 0.2f);
    move({100, 100});
    EXPECT_TRUE(host.take().empty());
}

TEST_F(PadUi, WheelChangesTheMixOnlyOverThePadAndNotWhileDragging) {
    wheel({140, 140}, 1.0f);
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Filter Mix", "S:Filter Mix", "E:Filter Mix"}));
    EXPECT_NEAR(fx.filter.mix.unmodulated_value(), 0.03f, 1e-6f);
    wheel({140, 140}, 0.0f);  // a sideways scroll: nothing, not even an empty gesture
    wheel({350, 140}, 1.0f);  // outside the pad
    EXPECT_TRUE(host.take().empty());
    press({140, 140});
    host.take();
    wheel({140, 140}, 1.0f);
    EXPECT_TRUE(host.take().empty());
    release({140, 140});
    wheel({140, 140}, -3.0f);  // down past 0: stays 0
    EXPECT_FLOAT_EQ(fx.filter.mix.unmodulated_value(), 0.0f);
}

TEST_F(PadUi, APressWhileADragIsOpenEndsItFirst) {
    press({100, 100});
    host.take();
    press({150, 150});  // the release of the first drag was lost
    const auto g = describe(host.take());
    ASSERT_GE(g.size(), 4u);
    EXPECT_EQ(g[0], "E:Filter Cutoff");
    EXPECT_EQ(g[1], "E:Filter Resonance");
    EXPECT_EQ(g[2], "B:Filter Cutoff");
    EXPECT_EQ(host.pairing.faults().size(), 0u);
    release({0, 0});
}

TEST_F(PadUi, AxesSwappedUnderADragKeepEditingTheBegunParameters) {
    press({100, 100});
    swap_axes = true;
    rebuild(*ui);
    move({120, 120});
    release({0, 0});
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_NEAR(fx.filter.cutoff.unmodulated_normalized_value(), (120.0f - 16) / 248, 1e-5f);  // still X
}

TEST_F(PadUi, ModulatedHandleWithARingAtTheSetPosition) {
    fx.filter.cutoff.set_normalized(0.25f);
    fx.filter.res.set_normalized(0.5f);
    live_x = 0.75f;
    live_y = 0.9f;
    const auto img = render(xy_pad(record()), 280, 280);
    const Point handle = XyPad::point_of({0.75f, 0.9f}, XyPad::plot(k_pad));
    const Point set = XyPad::point_of({0.25f, 0.5f}, XyPad::plot(k_pad));
    EXPECT_EQ(img.getPixelAt(int(handle.x), int(handle.y)), juce::Colour(0xffff8a3d));
    EXPECT_GT(img.getPixelAt(int(set.x), int(std::round(set.y - 5.0f))).getBrightness(), 0.4f);  // the ring
    const auto mid = img.getPixelAt(int((handle.x + set.x) / 2), int((handle.y + set.y) / 2));   // the line
    EXPECT_GT(mid.getBlue(), 100);                                                               // pink, not the accent
    EXPECT_GT(mid.getRed(), mid.getGreen() + 40);
    // Without modulation: nothing at the modulated place, no ring at the set point.
    live_x.reset();
    live_y.reset();
    const auto plain = render(xy_pad(record()), 280, 280);
    EXPECT_LT(plain.getPixelAt(int(handle.x), int(handle.y)).getBrightness(), 0.3f);
}

TEST(XyPadLook, RangeLabelsStayInTheMarginsAroundTheGrid) {
    karvel::params::fx::FxParams fx;
    const juce::Colour hint(0x5a, 0x60, 0x68);
    struct Axes {
        ParamRef x, y;
    };
    for (const Axes a : {Axes{ParamRef(fx.eq.lfreq), ParamRef(fx.eq.lgain)},
                         {ParamRef(fx.filter.cutoff), ParamRef(fx.filter.res)},
                         {ParamRef(fx.delay.fb), ParamRef(fx.delay.time)},
                         {ParamRef(fx.eq.mq), ParamRef(fx.eq.hcut)}})
        for (const float scale : {1.0f, 1.75f}) {
            SCOPED_TRACE(testing::Message() << a.y.name() << " at " << scale);
            const auto img = render(xy_pad(XyPad{.x_param = a.x, .y_param = a.y}), 280, 280, scale);
            const auto px = [scale](float v) { return static_cast<int>(std::lround(v * scale)); };
            // Nothing of the labels on the grid (the plot, 248 x 248 at 16, 16) ...
            EXPECT_EQ(count_in(img, {px(16), px(16), px(248), px(248)}, hint, 12), 0);
            // ... and both of Y's ends in the left margin, one along each half (lighter than the
            // panel and its rules there).
            const auto lit = [&](juce::Rectangle<int> area) {
                int n = 0;
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x) n += img.getPixelAt(x, y).getGreen() > 0x38;
                return n;
            };
            EXPECT_GT(lit({0, px(16), px(16), px(124)}), px(8));  // "Off" at the least
            EXPECT_GT(lit({0, px(140), px(16), px(124)}), px(8));
        }
}

TEST_F(PadUi, PairingHoldsUnderRandomEvents) {
    event_storm(*ui, k_pad, 606u, 3000, [this](karvel::Xorshift32& rng) {
        if (rng.next() % 80u == 0) {
            swap_axes = !swap_axes;
            rebuild(*ui);
        }
    });
    ui->close();
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_GT(host.gestures.size(), 500u);
}

}  // namespace
