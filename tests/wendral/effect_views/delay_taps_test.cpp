// The delay taps display: which taps are drawn and at what level (against the delay's own
// impulse response), where the handles sit, the edits of its three handles, a handle set that
// changes under a drag, and pairing under random events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "karvel/src/effects/delay/delay.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;

const Rect k_taps_bounds{0, 0, 416, 316};  // plot 400 x 300 at (8, 8)

struct DelayFixture : ::testing::Test {
    karvel::params::fx::FxParams fx;
    bool synced = false;
    bool with_loop = true;

    DelayTaps record() const {
        DelayTaps t;
        t.width = runtime::Length::fixed(k_taps_bounds.width);
        t.height = runtime::Length::fixed(k_taps_bounds.height);
        if (!synced) t.echo_params = DelayTaps::ParamPair{ParamRef(fx.delay.time), ParamRef(fx.delay.fb)};
        if (with_loop) t.loop_params = DelayTaps::ParamPair{ParamRef(fx.delay.lcut), ParamRef(fx.delay.hcut)};
        t.time = synced ? 0.25f : fx.delay.time.value();
        t.feedback = fx.delay.fb.value();
        return t;
    }
    std::vector<float> tap_times(const DelayTaps& t) {
        const auto g = t.geometry(k_taps_bounds);
        std::vector<float> out;
        for (const auto& p : t.taps(g)) out.push_back(std::round((p.x - g.plot.x) / g.plot.w * g.span * 1000.0f) / 1000.0f);
        return out;
    }
};

TEST_F(DelayFixture, TapsEndAtTheEdgeTheFloorOrTheSixtyFourthBar) {
    DelayTaps t = record();
    t.feedback = 0.0f;
    EXPECT_EQ(tap_times(t), (std::vector<float>{0.0f, 0.3f}));  // the line still plays one echo
    t.time = 0.3f;
    t.feedback = 0.9f;
    EXPECT_EQ(tap_times(t), (std::vector<float>{0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f}));  // 2.1 s is past the edge
    t.feedback = 0.35f;
    EXPECT_EQ(tap_times(t).back(), 1.8f);  // 0.35^5 is within 48 dB, 0.35^6 is not
    t.time = 0.02f;
    t.feedback = 0.95f;
    EXPECT_EQ(tap_times(t).size(), 64u);
    // Out-of-range inputs are limited first: a feedback of 5 acts as 0.95, a time of -1 as 0.02.
    t.feedback = 5.0f;
    t.time = -1.0f;
    EXPECT_EQ(tap_times(t).size(), 64u);
    t.feedback = NAN;
    t.time = NAN;
    EXPECT_EQ(tap_times(t).back(), 1.8f);  // the defaults, 0.3 s and 0.35
}

// The delay, fully wet with its loop filter open, fed one impulse: the level of each echo, as
// the sum of the few samples the line's fractional read spreads it over.
std::vector<float> delay_echo_levels(float time, float feedback, int echoes) {
    constexpr float rate = 48000.0f;
    karvel::effects::DelayEffect delay;
    delay.prepare(rate, 512);
    karvel::effects::FxSettings s;
    s.delay_time = time;
    s.delay_fb = feedback;
    s.delay_mix = 1.0f;
    s.delay_lcut = 20.0f;
    s.delay_hcut = 20000.0f;
    const int period = static_cast<int>(std::lround(time * rate));
    std::vector<float> levels(static_cast<std::size_t>(echoes), 0.0f);
    for (int n = 0; n <= echoes * period + 4; ++n) {
        const float out = delay.process({n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f}, s).left;
        const int echo = (n + 4) / period;  // 1 for the samples near one period, and so on
        if (echo >= 1 && echo <= echoes && std::abs(n - echo * period) <= 4) levels[echo - 1] += out;
    }
    return levels;
}

TEST_F(DelayFixture, EchoBarsStandAtTheLevelsTheDelayPlays) {
    struct Case {
        float time, feedback;
    };
    for (const Case c : {Case{0.3f, 0.35f}, {0.3f, 0.0f}, {0.12f, 0.8f}, {0.5f, 0.95f}, {0.25f, 0.05f}}) {
        SCOPED_TRACE(testing::Message() << c.time << " s, feedback " << c.feedback);
        DelayTaps t = record();
        t.time = c.time;
        t.feedback = c.feedback;
        const auto g = t.geometry(k_taps_bounds);
        const auto tops = t.taps(g);
        ASSERT_GE(tops.size(), 2u);
        const auto heard = delay_echo_levels(c.time, c.feedback, static_cast<int>(tops.size()));
        // Echo j stands at the level the delay plays it, for as long as that is on the scale.
        for (std::size_t j = 1; j < tops.size(); ++j) {
            const float want = g.base - std::max(0.9f * g.upper_height * delay_tap_scale(heard[j - 1]), 1.0f);
            EXPECT_NEAR(tops[j].y, want, 0.01f) << "echo " << j << " heard at " << heard[j - 1];
        }
        // The first one left out is past the plot or below the scale.
        const float next_x = g.plot.x + static_cast<float>(tops.size()) * c.time / g.span * g.plot.w;
        EXPECT_TRUE(next_x > g.plot.right() || delay_tap_scale(heard[tops.size() - 1]) <= 0.0f);
    }
}

TEST_F(DelayFixture, GeometryOfThePanesAndTheTimeSpan) {
    auto g = record().geometry(k_taps_bounds);
    EXPECT_FLOAT_EQ(g.upper_height, 174.0f);  // round(0.58 * 300)
    EXPECT_FLOAT_EQ(g.lower_top, 8 + 174 + 32.0f);
    EXPECT_FLOAT_EQ(g.lower_height, 300 - 174 - 36.0f);
    EXPECT_FLOAT_EQ(g.span, 2.0f);  // the Delay Time maximum
    synced = true;
    with_loop = false;
    DelayTaps t = record();
    g = t.geometry(k_taps_bounds);
    EXPECT_FLOAT_EQ(g.upper_height, 300.0f);
    EXPECT_FLOAT_EQ(g.span, 1.625f);  // 6.5 x 0.25 s
    t.time = 0.05f;
    EXPECT_FLOAT_EQ(t.geometry(k_taps_bounds).span, 0.6f);
    t.time = 3.0f;  // limited to 2 s: 13 s, then the 8 s ceiling
    EXPECT_FLOAT_EQ(t.geometry(k_taps_bounds).span, 8.0f);
    EXPECT_FLOAT_EQ(t.fade_factor(), 0.12f);
}

TEST_F(DelayFixture, HandlePlaces) {
    fx.delay.fb.set_plain(0.0f);
    auto t = record();
    auto h = t.handles(k_taps_bounds);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_FLOAT_EQ(h[0].x, 8 + 0.3f / 2.0f * 400);
    EXPECT_FLOAT_EQ(h[0].y, 8 + 174 - 1.0f);  // feedback 0: one pixel above the base line
    // Both loop stages off: the loop points lie on the 0 dB row at the plot's ends.
    EXPECT_FLOAT_EQ(h[1].x, 8.0f);
    EXPECT_NEAR(h[1].y, 214 + 90.0f / 7.0f, 1e-3f);
    EXPECT_FLOAT_EQ(h[2].x, 408.0f);
    EXPECT_NEAR(h[2].y, 214 + 90.0f / 7.0f, 1e-3f);
    EXPECT_FLOAT_EQ(t.fade_factor(), 0.12f);
    // Synced: no echo point; the loop points become handles 0 and 1.
    synced = true;
    t = record();
    h = t.handles(k_taps_bounds);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(t.handle_params(0), HandleParams::of(ParamRef(fx.delay.lcut)));
    EXPECT_EQ(t.handle_params(1), HandleParams::of(ParamRef(fx.delay.hcut)));
    EXPECT_TRUE(t.handle_params(2).empty());
    // No loop: only the echo point.
    synced = false;
    with_loop = false;
    EXPECT_EQ(record().handles(k_taps_bounds).size(), 1u);
}

struct DelayUi : DelayFixture {
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    DelayUi() {
        host.build = [this] { return delay_taps(record()); };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{k_taps_bounds.width, k_taps_bounds.height});
    }
    Point handle(std::size_t i) { return record().handles(k_taps_bounds)[i]; }
};

TEST_F(DelayUi, EchoPointSetsTimeAndFeedback) {
    ui->handle(Event::pressed(MouseButton::left, handle(0)));
    ui->handle(Event::cursor_moved_to({-50, 8}));               // left of the plot and at its top
    EXPECT_FLOAT_EQ(fx.delay.time.unmodulated_value(), 0.02f);  // the range's minimum
    EXPECT_FLOAT_EQ(fx.delay.fb.unmodulated_value(), 0.95f);
    ui->handle(Event::cursor_moved_to({8 + 200, 8 + 174}));  // the base line: about 0.004
    EXPECT_NEAR(fx.delay.time.unmodulated_value(), 1.0f, 1e-3f);
    EXPECT_NEAR(fx.delay.fb.unmodulated_value(), std::pow(10.0f, -2.4f), 1e-5f);
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    const auto g = describe(host.take());
    EXPECT_EQ(g.front(), "B:Delay Time");
    EXPECT_EQ(g[1], "B:Delay Feedback");
    EXPECT_EQ(g.back(), "E:Delay Feedback");
}

TEST_F(DelayUi, DoubleClickOnTheEchoPointResetsBoth) {
    fx.delay.time.set_plain(1.0f);
    fx.delay.fb.set_plain(0.7f);
    rebuild(*ui);
    const Point h = handle(0);
    ui->handle(Event::pressed(MouseButton::left, h));
    ui->handle(Event::released(MouseButton::left, h));
    host.take();
    ui->handle(Event::pressed(MouseButton::left, h));
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Delay Time", "S:Delay Time", "E:Delay Time",
                                                               "B:Delay Feedback", "S:Delay Feedback", "E:Delay Feedback"}));
    EXPECT_FLOAT_EQ(fx.delay.time.unmodulated_value(), 0.3f);
    EXPECT_FLOAT_EQ(fx.delay.fb.unmodulated_value(), 0.35f);
}

TEST_F(DelayUi, LoopPointSetsItsCut) {
    ui->handle(Event::pressed(MouseButton::left, handle(2)));  // high cut at 20 kHz, the right end
    ui->handle(Event::cursor_moved_to({8 + 0.56632334f * 400, 250}));
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    EXPECT_NEAR(fx.delay.hcut.unmodulated_value(), 1000.0f, 1.0f);
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Delay High Cut", "S:Delay High Cut", "E:Delay High Cut"}));
}

TEST_F(DelayUi, SyncSwitchedDuringALoopDragEndsItOnTheParameterThatBegan) {
    ui->handle(Event::pressed(MouseButton::left, handle(1)));  // the low cut, index 1
    ui->handle(Event::cursor_moved_to({60, 250}));
    synced = true;  // the host switches Delay Sync: the echo point goes, the low cut becomes 0
    rebuild(*ui);
    ui->handle(Event::cursor_moved_to({300, 250}));
    ui->handle(Event::released(MouseButton::left, {300, 250}));
    const auto g = describe(host.take());
    EXPECT_EQ(g, (std::vector<std::string>{"B:Delay Low Cut", "S:Delay Low Cut", "E:Delay Low Cut"}));
    EXPECT_EQ(host.pairing.open_count(), 0);
}

TEST_F(DelayUi, PairingHoldsUnderRandomEventsAndSyncSwitches) {
    event_storm(
        *ui, k_taps_bounds, 4242u, 4000,
        [this](karvel::Xorshift32& rng) {
            if (rng.next() % 40u == 0) {
                synced = !synced;
                if (rng.next() % 4u == 0) with_loop = !with_loop;
                rebuild(*ui);
            }
        },
        [this] { return record().handles(k_taps_bounds); });
    ui->close();
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_GT(host.gestures.size(), 200u);
}

TEST_F(DelayUi, DrawsTapsCurvesAndHandles) {
    const auto img = render(delay_taps(record()), k_taps_bounds.width, k_taps_bounds.height);
    const Point echo = handle(0);
    EXPECT_EQ(img.getPixelAt(int(echo.x), int(echo.y)), juce::Colour(0xffff8a3d));
    // Tap 0 in grey at time 0 (just above the base line).
    EXPECT_EQ(img.getPixelAt(8, 8 + 174 - 20), juce::Colour(154, 160, 168));
}

}  // namespace
