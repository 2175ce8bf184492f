// The rotary speaker view (microphone drags with a frozen scale) and the reverb echo view
// (its profile cache and throttle, bars, the pre-delay handle).
#include <gtest/gtest.h>

#include <cmath>

#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;

// An 8 px margin on each side leaves a 400 x 200 plot at (8, 8), with its middle at y = 108. Both
// fixtures use this size, and the pixel numbers in the tests below derive from it.
const Rect k_rotary_bounds{0, 0, 416, 216};

// Closes the loop a plugin host would. An event makes the view send gestures, Host::update applies
// each Set to fx, and the next view pass calls record(), which reads the new values back.
struct RotaryUi : ::testing::Test {
    karvel::params::fx::FxParams fx;
    // When false, record() leaves both parameter references empty, which makes the view
    // display-only.
    bool with_params = true;
    // Declared before ui, so it is destroyed after it: the interface works on this object by
    // reference.
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    RotaryView record() const {
        RotaryView v;
        v.width = runtime::Length::fixed(k_rotary_bounds.width);
        v.height = runtime::Length::fixed(k_rotary_bounds.height);
        if (with_params) {
            v.distance_param = ParamRef(fx.rotary.dist);
            v.spread_param = ParamRef(fx.rotary.spread);
        }
        v.distance = fx.rotary.dist.value();
        v.spread = fx.rotary.spread.value();
        return v;
    }
    RotaryUi() {
        // Set before the interface is created, because a view pass calls build and an empty
        // std::function throws.
        host.build = [this] { return rotary_view(record()); };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{k_rotary_bounds.width, k_rotary_bounds.height});
    }
    // Positions come from a fresh fit of the current values. During a drag the widget holds its
    // starting scale, so these points can differ from what it shows.
    std::vector<Point> mics() const {
        const RotaryView v = record();
        return v.microphones(v.fit(k_rotary_bounds), k_rotary_bounds);
    }
};

TEST_F(RotaryUi, GeometryFitsTheScene) {
    const RotaryView v = record();  // 0.6 m, 120 degrees
    // The smaller of the two scales wins: the width would allow 400 / 1.44 = 277.8 px per metre,
    // the height only 156.3.
    const RotaryGeometry g = v.fit(k_rotary_bounds);
    // ex = 0.72, ey = 0.6 sin 60 + 0.12 = 0.6396: height-bound scale 200 / 1.2792.
    EXPECT_NEAR(g.scale, 200.0f / 1.2792f, 0.01f);
    EXPECT_FLOAT_EQ(g.cy, 108.0f);
    const auto m = mics();
    // Each microphone sits half the spread off the axis, so x is 0.6 cos 60 = 0.3 m from the
    // centre.
    EXPECT_NEAR(m[0].x - g.cx, 0.3f * g.scale, 1e-3f);
    EXPECT_NEAR(m[0].y - g.cy, 0.6f * std::sin(1.0471976f) * g.scale, 1e-3f);  // handle 0 below the axis
    EXPECT_FLOAT_EQ(m[1].y - g.cy, -(m[0].y - g.cy));
}

TEST_F(RotaryUi, SpreadZeroGivesHandleZeroAndADragOpensBothSymmetrically) {
    fx.rotary.spread.set_plain(0.0f);
    // set_plain bypasses the interface, so the view must be laid out again before its handles
    // match the parameters.
    rebuild(*ui);
    const auto m = mics();
    EXPECT_EQ(m[0], m[1]);
    // Taken before the press: every cursor target below is expressed in the scale the drag starts
    // with.
    const RotaryGeometry g = record().fit(k_rotary_bounds);
    ui->handle(Event::pressed(MouseButton::left, m[0]));
    // One metre out, 30 degrees above the axis: distance 1, spread 60.
    ui->handle(Event::cursor_moved_to({g.cx + g.scale * std::cos(0.5235988f), g.cy - g.scale * std::sin(0.5235988f)}));
    EXPECT_NEAR(fx.rotary.dist.unmodulated_value(), 1.0f, 1e-3f);
    EXPECT_NEAR(fx.rotary.spread.unmodulated_value(), 60.0f, 0.01f);
    // The picture keeps its scale while the drag lasts, though the distance changed.
    RotaryView now = record();
    // A fresh fit would now differ from g, so the next expectations hold only if the widget still
    // measures with the starting geometry.
    EXPECT_NE(now.fit(k_rotary_bounds), g);
    // Behind the speaker: 180 degrees; into the centre: the shortest distance.
    ui->handle(Event::cursor_moved_to({g.cx - 50.0f, g.cy + 1.0f}));
    // The cursor is about 178.9 degrees off the axis; doubled, that is far past the range and
    // clamps to 180.
    EXPECT_FLOAT_EQ(fx.rotary.spread.unmodulated_value(), 180.0f);
    ui->handle(Event::cursor_moved_to({g.cx, g.cy}));
    EXPECT_FLOAT_EQ(fx.rotary.dist.unmodulated_value(), 0.4f);
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    const auto gs = describe(host.take());
    // One drag edits two parameters, so both gestures open before the first Set, and the spread
    // closes last.
    EXPECT_EQ(gs.front(), "B:Rotary Distance");
    EXPECT_EQ(gs[1], "B:Rotary Spread");
    EXPECT_EQ(gs.back(), "E:Rotary Spread");
}

TEST_F(RotaryUi, DoubleClickResetsBothAndDisplayOnlyIgnoresEvents) {
    // Only the distance leaves its default. The reset therefore sends a Set for it, but just an
    // empty Begin and End for the spread.
    fx.rotary.dist.set_plain(1.5f);
    rebuild(*ui);
    const Point h = mics()[1];
    ui->handle(Event::pressed(MouseButton::left, h));
    ui->handle(Event::released(MouseButton::left, h));
    // Drops the first click's gestures, so the list below holds only what the second press sends.
    host.take();
    ui->handle(Event::pressed(MouseButton::left, h));
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Rotary Distance", "S:Rotary Distance", "E:Rotary Distance",
                                                               "B:Rotary Spread", "E:Rotary Spread"}));
    ui->handle(Event::released(MouseButton::left, h));
    with_params = false;
    rebuild(*ui);
    const Point g = mics()[0];
    ui->handle(Event::pressed(MouseButton::left, g));
    ui->handle(Event::cursor_moved_to({g.x + 30, g.y}));
    ui->handle(Event::released(MouseButton::left, g));
    EXPECT_TRUE(host.take().empty());
    // Grey microphones of radius 4.
    const auto img = render(rotary_view(record()), k_rotary_bounds.width, k_rotary_bounds.height);
    // Truncating to whole pixels moves the sample less than 1 px per axis, well inside the radius
    // of 4.
    EXPECT_EQ(img.getPixelAt(int(g.x), int(g.y)), juce::Colour(0xff9aa0a8));
}

TEST_F(RotaryUi, PairingHoldsUnderRandomEvents) {
    event_storm(*ui, k_rotary_bounds, 31u, 3000, {}, [this] { return mics(); });
    // The storm may stop in the middle of a drag; closing has to end it, or open_count() would
    // stay above 0.
    ui->close();
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    // Guards against an empty pass: pairing would also hold if no event ever hit a handle.
    EXPECT_GT(host.gestures.size(), 100u);
}

TEST(ReverbEcho, KeysQuantiseTheSettings) {
    // Sizes go in steps of 1/200: 0.501 and 0.502 give 100.2 and 100.4, both stored as 100.
    EXPECT_EQ(echo_key(0.501f, 0.5f, 0.8f, 0.0f, 0), echo_key(0.502f, 0.5f, 0.8f, 0.0f, 0));
    EXPECT_EQ(echo_key(0.501f, 0.5f, 0.8f, 0.0f, 0).size, 100u);
    EXPECT_NE(echo_key(0.5f, 0.5f, 0.8f, 0.0f, 0), echo_key(0.5f, 0.5f, 0.8f, 0.001f, 0));
    EXPECT_NE(echo_key(0.5f, 0.5f, 0.8f, 0.0f, 0), echo_key(0.5f, 0.5f, 0.8f, 0.0f, 1));
    // NaN must become 0 and large values must be limited before the conversion, since casting an
    // out-of-range float to an integer is undefined.
    const EchoKey wild = echo_key(-3.0f, NAN, 1e9f, 7.0f, 9);
    EXPECT_EQ(wild, (EchoKey{0, 0, 200, 250, 0}));  // saturated; an unknown type shows Room
}

TEST(ReverbEcho, ProfilesAreCachedAndRecomputedAtMostEveryQuarterSecond) {
    EchoProfileCache cache;
    using CacheClock = EchoProfileCache::Clock;
    // Time is passed in, so the test needs no sleeping. Starting at the clock's epoch also shows
    // that the first request is computed without waiting.
    const CacheClock::time_point t0{};
    const EchoKey a = echo_key(0.5f, 0.5f, 0.8f, 0.0f, 0), b = echo_key(0.55f, 0.5f, 0.8f, 0.0f, 0);
    auto shown = cache.get(a, t0);
    EXPECT_FALSE(shown.stale);
    cache.get(a, t0 + std::chrono::milliseconds(10));
    EXPECT_EQ(cache.computations(), 1u);
    // A drag moves the size on: the old profile shows until a quarter second has passed.
    shown = cache.get(b, t0 + std::chrono::milliseconds(100));
    EXPECT_TRUE(shown.stale);
    // The key names the profile actually returned, not the one asked for.
    EXPECT_EQ(shown.key, a);
    // The wait runs from the last computation at t0, not from the cache hit at 10 ms or the
    // refused request at 100 ms.
    EXPECT_EQ(shown.retry_at, t0 + std::chrono::milliseconds(250));
    EXPECT_EQ(cache.computations(), 1u);
    // The limit is inclusive: exactly 250 ms later is late enough.
    shown = cache.get(b, t0 + std::chrono::milliseconds(250));
    EXPECT_FALSE(shown.stale);
    EXPECT_EQ(cache.computations(), 2u);
    // A single change after a pause is computed at once.
    shown = cache.get(a, t0 + std::chrono::seconds(2));
    EXPECT_FALSE(shown.stale);
    // Going back to a costs a third computation, because b's profile has replaced it.
    EXPECT_EQ(cache.computations(), 3u);
}

TEST(ReverbEcho, BarLevelsOnTheirScale) {
    EXPECT_FLOAT_EQ(echo_bar_level(1.0f, 1.0f), 1.0f);
    // The scale spans 54 dB below the peak: half the amplitude is -6.02 dB, giving a level of
    // about 0.889.
    EXPECT_NEAR(echo_bar_level(0.5f, 1.0f), 1.0f - 6.0206f / 54.0f, 1e-5f);
    EXPECT_FLOAT_EQ(echo_bar_level(1e-4f, 1.0f), 0.0f);  // -80 dB: below the scale
    EXPECT_FLOAT_EQ(echo_bar_level(0.3f, 0.0f), 0.0f);   // a silent profile draws nothing
    EXPECT_FLOAT_EQ(echo_bar_level(NAN, 1.0f), 0.0f);
}

struct ReverbUi : ::testing::Test {
    karvel::params::fx::FxParams fx;
    Host host;
    std::unique_ptr<runtime::UserInterface> ui;
    ReverbEcho record() const {
        ReverbEcho v;
        v.width = runtime::Length::fixed(k_rotary_bounds.width);
        v.height = runtime::Length::fixed(k_rotary_bounds.height);
        v.predelay_param = ParamRef(fx.reverb.pre);
        v.predelay = fx.reverb.pre.value();
        return v;
    }
    ReverbUi() {
        host.build = [this] { return reverb_echo(record()); };
        ui = std::make_unique<runtime::UserInterface>(host, runtime::Size{k_rotary_bounds.width, k_rotary_bounds.height});
    }
    // Follows the current parameter value, so it must be asked again after each change.
    Point handle() const { return record().handle(plot_inset(k_rotary_bounds, 8.0f)); }
};

TEST_F(ReverbUi, PredelayHandleDragsAndResets) {
    fx.reverb.pre.set_plain(0.25f);
    rebuild(*ui);
    // The 400 px axis covers 2 s, or 200 px per second.
    EXPECT_FLOAT_EQ(handle().x, 8 + 400 / 8.0f);  // a quarter second: an eighth of the width
    EXPECT_FLOAT_EQ(handle().y, 8 + 100.0f);
    ui->handle(Event::pressed(MouseButton::left, handle()));
    ui->handle(Event::cursor_moved_to({8 + 20.0f, 300.0f}));  // 0.1 s
    EXPECT_NEAR(fx.reverb.pre.unmodulated_value(), 0.1f, 1e-5f);
    // Left of the plot, so the time would be negative and clamps to 0.
    ui->handle(Event::cursor_moved_to({-40.0f, 0.0f}));
    EXPECT_FLOAT_EQ(fx.reverb.pre.unmodulated_value(), 0.0f);
    ui->handle(Event::released(MouseButton::left, {0, 0}));
    // The two Sets come from the two moves; pressing exactly on the handle sends none.
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Reverb Pre-delay", "S:Reverb Pre-delay",
                                                               "S:Reverb Pre-delay", "E:Reverb Pre-delay"}));
    fx.reverb.pre.set_plain(0.05f);
    rebuild(*ui);
    ui->handle(Event::pressed(MouseButton::left, handle()));
    ui->handle(Event::released(MouseButton::left, handle()));
    ui->handle(Event::pressed(MouseButton::left, handle()));
    EXPECT_FLOAT_EQ(fx.reverb.pre.unmodulated_value(), 0.0f);  // the default
}

TEST_F(ReverbUi, BarsMirrorForWidthZeroAndStartAfterThePredelay) {
    ReverbEcho v = record();
    v.stereo_width = 0.0f;
    v.predelay = 0.25f;
    // Without the reference, the 0.25 s above is the view's only source for the pre-delay; the
    // fixture's parameter was never changed.
    v.predelay_param.reset();
    const auto img = render(reverb_echo(v), k_rotary_bounds.width, k_rotary_bounds.height);
    const int cy = 108;
    // Identical bars above and below the centre line, column by column.
    int lit = 0;
    for (int x = 70; x < 400; x += 7) {
        // Run lengths of lit pixels outward from the centre line. Upper bars are recognised by red
        // and lower ones by blue, as the two channels have different colours.
        int up = 0, down = 0;
        while (up < 90 && img.getPixelAt(x, cy - 2 - up).getRed() > 150) ++up;
        while (down < 90 && img.getPixelAt(x, cy + 1 + down).getBlue() > 150) ++down;
        EXPECT_NEAR(up, down, 2) << x;
        lit += up > 0;
    }
    // A blank picture would pass the mirror check with 0 equal to 0, so some of the 48 sampled
    // columns must show a bar.
    EXPECT_GT(lit, 10);
    // Nothing before the pre-delay's eighth of the width.
    for (int x = 10; x < 8 + 48; ++x) ASSERT_LT(img.getPixelAt(x, cy - 5).getRed(), 100) << x;
}

TEST_F(ReverbUi, AVeryShortViewDrawsNoBars) {
    ReverbEcho v = record();
    v.height = runtime::Length::fixed(28);  // plot 12 high: 0 px of bar room
    const auto img = render(reverb_echo(v), k_rotary_bounds.width, 28);
    // This is the lower bars' colour, which the handle and the "L" do not use.
    EXPECT_EQ(count_near(img, juce::Colour(0xff22c9dc), 40), 0);
    EXPECT_GT(count_near(img, juce::Colour(0xffff8a3d), 40), 0);  // the handle and "L" still are
}

TEST_F(ReverbUi, PairingHoldsUnderRandomEvents) {
    // The handle is looked up anew for each event aimed at it, since earlier Sets have moved it.
    event_storm(*ui, k_rotary_bounds, 57u, 2000, {}, [this] { return std::vector<Point>{handle()}; });
    ui->close();
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    EXPECT_GT(host.gestures.size(), 50u);
}

}  // namespace
