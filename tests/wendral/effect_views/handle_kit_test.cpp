// The handle kit: the nearest-handle rule, hover only inside the bounds, presses only inside
// and only when not taken, double and triple clicks, drags that outlive the bounds, releases
// without a cursor, and the curve math the displays share.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor_runtime/src/core/shell.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace {

using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;
using Kind = HandleAction::Kind;
using Clock = runtime::Click::Clock;

// The reach is 10 px with the edge included: 10 is found and 10.01 is not, so the comparison with
// the radius must not be strict.
TEST(FindHandle, NearestWithinTheRadiusLowestIndexAmongEquals) {
    struct Case {
        std::vector<Point> handles;
        Point p;
        // Empty means no handle is within reach, which is kept apart from index 0.
        std::optional<std::size_t> want;
    };
    // In the last case the distances are 20, 9, 9 and about 7.07 px, so index 3 wins over two
    // earlier handles that are also in reach: the search may not stop at the first one it finds.
    const Case cases[] = {
        {{{0, 0}, {0, 0}}, {3, 4}, 0},          // coincident: the lower index
        {{{8, 0}, {-6, 0}}, {0, 0}, 1},         // 8 px and 6 px: the nearer
        {{{-6, 0}, {6, 0}}, {0, 0}, 0},         // equal distances keep the first
        {{{10, 0}}, {0, 0}, 0},                 // exactly the radius
        {{{10.01f, 0}}, {0, 0}, std::nullopt},  // just outside
        {{{NAN, 0}, {0, 9}}, {0, 0}, 1},        // a NaN handle never qualifies
        {{{INFINITY, 0}}, {0, 0}, std::nullopt},
        {{}, {0, 0}, std::nullopt},  // no handles
        {{{20, 0}, {9, 0}, {-9, 0}, {5, 5}}, {0, 0}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(find_handle(c.handles, c.p), c.want) << c.handles.size();
}

TEST(FindHandle, ContinuationKeepsTheBestSoFarUnlessStrictlyNearer) {
    // These are handles 2 and 3 of a longer list, because the search below starts counting at 2.
    // They lie 5 px and 3 px from the point.
    const std::vector<Point> rest{{5, 0}, {3, 0}};
    auto best = find_nearer_handle(rest, 2, {0, 0}, HandleHit{0, 3.0f});
    ASSERT_TRUE(best);
    EXPECT_EQ(best->index, 0u);  // 3 px ties the earlier best
    // With the earlier best at 4 px, the 3 px handle is strictly nearer and takes over. Its index
    // is 2 + 1 = 3, counted over the whole list and not within this part.
    best = find_nearer_handle(rest, 2, {0, 0}, HandleHit{0, 4.0f});
    EXPECT_EQ(best->index, 3u);
    EXPECT_FLOAT_EQ(best->distance, 3.0f);
}

// Feeds events straight to handle_event, with no window. The state `s` carries over from call to
// call, so each step of a test depends on the ones before it.
struct KitFixture : ::testing::Test {
    HandleState s;
    Rect bounds{0, 0, 100, 50};
    // Handle 1 sits 2 px inside the right edge, so its 10 px reach extends past the bounds. That
    // gives points such as (104, 25), 6 px from the handle yet outside.
    std::vector<Point> handles{{20, 20}, {98, 25}};
    // Time moves only where a test adds to it, so the gaps between clicks are exact and do not
    // depend on how fast the test runs.
    Clock::time_point t = Clock::time_point{} + std::chrono::hours(1);

    // The cursor is passed apart from the event, so a test can send a release that has no cursor
    // position. `taken` stands for another widget having handled the event first.
    std::optional<HandleAction> ev(const Event& e, Point cursor, bool taken = false) {
        return handle_event(s, e, cursor, bounds, handles, taken, t);
    }
    std::optional<HandleAction> move(Point p) { return ev(Event::cursor_moved_to(p), p); }
    std::optional<HandleAction> press(Point p, bool taken = false) {
        return ev(Event::pressed(MouseButton::left, p), p, taken);
    }
    std::optional<HandleAction> release(Point p) { return ev(Event::released(MouseButton::left, p), p); }
};

TEST_F(KitFixture, HoverOnlyInsideTheBoundsAndOnlyChangesReport) {
    EXPECT_EQ(move({22, 20}), (HandleAction{Kind::hover_changed, 0, {}}));
    EXPECT_EQ(s.hovered, 0u);
    // About 1.4 px from handle 0, which is already hovered: a move that leaves the hovered handle
    // the same returns nothing.
    EXPECT_EQ(move({21, 21}), std::nullopt);                                 // same handle
    EXPECT_EQ(move({104, 25}), (HandleAction{Kind::hover_changed, 0, {}}));  // near handle 1, outside
    EXPECT_EQ(s.hovered, std::nullopt);
    // The action carries index 0 although handle 1 is the one now hovered. Which handle it is must
    // be read from s.hovered, not from the action.
    EXPECT_EQ(move({97, 25}), (HandleAction{Kind::hover_changed, 0, {}}));
    EXPECT_EQ(s.hovered, 1u);
    EXPECT_EQ(move(runtime::no_cursor), (HandleAction{Kind::hover_changed, 0, {}}));  // over a menu: no hover
    EXPECT_EQ(s.hovered, std::nullopt);
}

TEST_F(KitFixture, PressesCountOnlyInsideAndWhenNotTaken) {
    EXPECT_EQ(press({104, 25}), std::nullopt);       // within 10 px of handle 1 but outside
    EXPECT_EQ(press({20, 20}, true), std::nullopt);  // another widget took it
    EXPECT_EQ(press({60, 40}), std::nullopt);        // no handle
    EXPECT_EQ(s.last_click, std::nullopt);           // none of these touched the click record
    EXPECT_EQ(ev(Event::pressed(MouseButton::right, {20, 20}), {20, 20}), std::nullopt);
    // Time has not moved since the refused presses. Had the taken press at (20, 20), 1 px away,
    // been recorded as a click, this one would come out as a double click.
    EXPECT_EQ(press({21, 20}), (HandleAction{Kind::pressed, 0, {}}));
    EXPECT_EQ(s.dragged, 0u);
}

TEST_F(KitFixture, DragsFollowTheRawCursorEverywhereAndIgnoreMovesWithoutOne) {
    press({20, 20});
    // The position is passed on as it came, far outside the 100 x 50 bounds. Any limiting is left
    // to whoever uses the action.
    EXPECT_EQ(move({500, -300}), (HandleAction{Kind::dragged, 0, {500, -300}}));
    // A move without a position is skipped but does not end the drag: the release below still
    // finds handle 0 held.
    EXPECT_EQ(move(runtime::no_cursor), std::nullopt);
    EXPECT_EQ(s.hovered, std::nullopt);  // hover untouched by the drag
    // A release without a cursor position still ends the drag.
    EXPECT_EQ(ev(Event::released(MouseButton::left, {}), runtime::no_cursor), (HandleAction{Kind::released, 0, {}}));
    EXPECT_EQ(release({20, 20}), std::nullopt);  // nothing left to end
    EXPECT_EQ(ev(Event::released(MouseButton::right, {20, 20}), {20, 20}), std::nullopt);
}

TEST_F(KitFixture, OnlyADoubleClickIsADoubleClick) {
    EXPECT_EQ(press({20, 20}), (HandleAction{Kind::pressed, 0, {}}));
    release({20, 20});
    t += std::chrono::milliseconds(100);
    // The second press is 100 ms later and about 1.4 px away, so a double click does not need the
    // very same point.
    EXPECT_EQ(press({21, 21}), (HandleAction{Kind::double_clicked, 0, {}}));
    EXPECT_EQ(s.dragged, std::nullopt);  // no drag from a double click
    release({21, 21});
    t += std::chrono::milliseconds(100);
    // The third press starts a drag again, so it needs its own release before the next press.
    EXPECT_EQ(press({21, 21}), (HandleAction{Kind::pressed, 0, {}}));  // a triple click drags
    release({21, 21});
    t += std::chrono::milliseconds(100);
    // The click count does not stop at three: a fourth quick press reports a double click again.
    EXPECT_EQ(press({21, 21}), (HandleAction{Kind::double_clicked, 0, {}}));
    t += std::chrono::milliseconds(301);
    EXPECT_EQ(press({21, 21}), (HandleAction{Kind::pressed, 0, {}}));  // too late: single
}

TEST_F(KitFixture, APressWhileADragIsStillOpenEndsIt) {
    press({20, 20});
    // The release was lost: a press on empty plot ends the drag (and is not taken from anyone).
    EXPECT_EQ(press({60, 40}), (HandleAction{Kind::released, 0, {}}));
    press({20, 20});
    t += std::chrono::seconds(1);
    // One event returns one action. Here it names the new handle, with no separate release for an
    // earlier one, so a caller that still holds gestures must end them when it sees a press too.
    EXPECT_EQ(press({97, 25}), (HandleAction{Kind::pressed, 1, {}}));  // straight onto another handle
    EXPECT_EQ(s.dragged, 1u);
    // Another window took the focus: the release will not come either.
    EXPECT_EQ(ev(Event::focus_lost_now(), runtime::no_cursor), (HandleAction{Kind::released, 1, {}}));
    EXPECT_EQ(s.dragged, std::nullopt);
}

TEST(CurveMath, AxisLevelsAndDrawablePoints) {
    EXPECT_FLOAT_EQ(log_axis_u(20.0f), 0.0f);
    // The axis runs from 20 Hz to 20 kHz on a log scale, so u = ln(hz / 20) / ln(1000). For 100 Hz
    // that is 1.6094 / 6.9078 = 0.23299, and each further decade adds a third.
    EXPECT_NEAR(log_axis_u(100.0f), 0.23299f, 1e-5f);
    EXPECT_NEAR(log_axis_u(1000.0f), 0.56632334f, 1e-5f);
    EXPECT_NEAR(log_axis_u(10000.0f), 0.89965665f, 1e-5f);
    // NaN goes to the left end, and values off the scale go to the nearer end, so the result stays
    // within 0 to 1.
    EXPECT_FLOAT_EQ(log_axis_u(NAN), 0.0f);
    EXPECT_FLOAT_EQ(log_axis_u(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(log_axis_u(1e9f), 1.0f);
    EXPECT_NEAR(log_axis_hz(1.0f), 20000.0f, 0.1f);
    // The logarithm of 0 is minus infinity, so silence and NaN both stop at a floor of -120 dB and
    // stay finite.
    EXPECT_FLOAT_EQ(level_db(0.0f), -120.0f);
    EXPECT_FLOAT_EQ(level_db(NAN), -120.0f);
    EXPECT_NEAR(level_db(2.0f), 6.0206f, 1e-4f);
    // The inset takes 8 px from each side. The height becomes 100 - 16 = 84, while the width would
    // be 8 - 16 = -8 and is held at 1, so later divisions by it stay valid.
    const Plot p = plot_inset({10, 10, 8, 100}, 8);
    EXPECT_EQ(p, (Plot{18, 18, 1, 84}));
    std::vector<Point> pts{{0, 0}, {NAN, 1}, {1, INFINITY}, {1e30f, -1e30f}, {50, 20}};
    // Points with a NaN or infinite coordinate are dropped. Finite ones are pulled to within 4 px
    // of the plot, so 1e30 becomes 100 + 4 = 104 and -1e30 becomes -4. The order of the rest is
    // kept.
    keep_drawable(pts, {0, 0, 100, 40}, 4);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1], (Point{104, -4}));
    EXPECT_EQ(pts[2], (Point{50, 20}));
}

TEST(CurveMath, LoopFilterCurveHasOnePointPerColumnOnItsScale) {
    // Both cuts stand at the ends of the audible scale, where the loop filter is meant to leave
    // the level alone.
    const auto off = karvel::effects::one_pole_cut_coeffs(20.0f, 20000.0f, 48000.0f);
    const auto flat = loop_filter_curve(5, 10, 200, 84, 3, off, 0, 200);
    ASSERT_EQ(flat.size(), 200u);
    // The scale covers 42 dB with 0 dB lying 6 dB below the top, so the row is 10 + 84 * 6 / 42 =
    // 22.
    for (const auto& p : flat) EXPECT_NEAR(p.y, 10 + 84 * 6.0f / 42.0f, 1e-3f);  // the 0 dB row
    EXPECT_FLOAT_EQ(flat.front().x, 5.0f);
    // Columns run from 0 up to but not including 200, so the last point is at 5 + 199 = 204.
    EXPECT_FLOAT_EQ(flat.back().x, 204.0f);
    // A magnitude of 0 (a low cut at its coefficient 1 removes everything) floors at the bottom.
    const auto cut = loop_filter_curve(0, 0, 100, 42, 1, {1.0f, 1.0f}, 0, 100);
    for (const auto& p : cut) EXPECT_FLOAT_EQ(p.y, 42.0f);
    // Equal first and last columns give an empty curve, so callers must cope with one that has no
    // points.
    EXPECT_TRUE(loop_filter_curve(0, 0, 100, 42, 1, off, 5, 5).empty());
}

TEST(CurveMath, LfoShapePreviews) {
    using karvel::params::lfo::LfoShape;
    const auto tri = lfo_shape_preview(LfoShape::tri);
    // The triangle starts at 0 and rises, reaching its peak a quarter of the way through the
    // cycle.
    EXPECT_NEAR(tri(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(tri(0.25f), 1.0f, 1e-6f);
    EXPECT_NEAR(tri(0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(tri(0.75f), -1.0f, 1e-6f);
    const auto sh = lfo_shape_preview(LfoShape::sample_hold);
    EXPECT_FLOAT_EQ(sh(0.99f), -0.8f);
    EXPECT_FLOAT_EQ(sh(0.3f), -0.4f);
    // A negative phase and NaN both give 0.6, so a bad phase still picks a valid step.
    EXPECT_FLOAT_EQ(sh(-2.0f), 0.6f);
    EXPECT_FLOAT_EQ(sh(NAN), 0.6f);
    EXPECT_FLOAT_EQ(lfo_shape_value(LfoShape::square, NAN), -1.0f);
    EXPECT_FLOAT_EQ(lfo_shape_value(LfoShape::saw, 0.0f), -1.0f);
    EXPECT_FLOAT_EQ(lfo_shape_value(LfoShape::rsaw, 0.0f), 1.0f);
    EXPECT_NEAR(lfo_shape_value(LfoShape::sine, 0.25f), 1.0f, 1e-6f);
}

}  // namespace

// The common gesture steps, through a display with two handles whose parameters the test sets.
#include "editor_runtime/src/widgets/program_canvas.h"
#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"

namespace {

using namespace effect_views_test;

// The smallest display that uses the common step: it draws nothing and turns a drag into parameter
// values. What must last between events lives in State, as update is const.
struct TwoHandles {
    using State = HandleWidgetState;
    std::vector<Point> points;
    // Matched to `points` by index. It may be shorter, and a handle beyond its end then counts as
    // having no parameters.
    std::vector<HandleParams> params;

    runtime::SizeHint size_hint() const { return {runtime::Length::fixed(200), runtime::Length::fixed(100)}; }
    void draw(const State&, juce::Graphics&, const Rect&, const runtime::DrawContext&) const {}
    runtime::Status update(State& s, const Event& e, const Rect& bounds, Point cursor, runtime::Shell& shell) const {
        const auto step = handle_step(s, e, bounds, cursor, shell, points,
                                      [&](std::size_t i) { return i < params.size() ? params[i] : HandleParams::none(); });
        // Writes go to the parameters whose gestures are held, not to params[index], since a
        // rebuild can change what an index means in mid-drag. The view starts at x = 0, so x / 200
        // is the fraction across it.
        if (step.action && step.action->kind == Kind::dragged)
            for (const auto& p : s.gestures.held().refs)
                if (p) wendral::gestures::set_float_param(shell, *p, step.action->position.x / 200.0f);
        return step.status;
    }
    runtime::Interaction mouse_interaction(const State& s, const Rect&, Point) const {
        return handle_interaction(s.handles);
    }
};

struct StepFixture : ::testing::Test {
    karvel::params::fx::FxParams fx;
    TwoHandles display{
        {{50, 50}, {150, 50}},
        {HandleParams::of(ParamRef(fx.delay.time), ParamRef(fx.delay.fb)), HandleParams::of(ParamRef(fx.delay.lcut))}};
    // Members are set up in the order declared, and make() uses both `display` and `host`, so
    // these two must stay above the window. The window is also destroyed before them.
    Host host;
    std::unique_ptr<runtime::UserInterface> ui_ptr;
    runtime::UserInterface& ui;
    StepFixture() : ui_ptr(make()), ui(*ui_ptr) {}
    std::unique_ptr<runtime::UserInterface> make() {
        // The display's fields are read when this runs, so a test that changes them must call
        // rebuild before the window follows.
        host.build = [this] { return runtime::program_canvas(display); };
        return std::make_unique<runtime::UserInterface>(host, runtime::Size{200, 100});
    }
};

TEST_F(StepFixture, BeginsSetsAndEndsTheHandlesParameters) {
    ui.handle(Event::pressed(MouseButton::left, {50, 50}));
    EXPECT_EQ(ui.interaction(), runtime::Interaction::grabbing);
    ui.handle(Event::cursor_moved_to({80, 50}));
    ui.handle(Event::released(MouseButton::left, {80, 50}));
    // The move to x = 80 sets both parameters to 80 / 200 = 0.4, once each. Both gestures begin
    // before the first value and end after the last.
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Delay Time", "B:Delay Feedback", "S:Delay Time",
                                                               "S:Delay Feedback", "E:Delay Time", "E:Delay Feedback"}));
}

TEST_F(StepFixture, AHandleWithoutParametersIsIgnored) {
    // The second point stays in place but loses its parameters, so the press below lands on a
    // handle that controls nothing.
    display.params.pop_back();
    rebuild(ui);
    ui.handle(Event::pressed(MouseButton::left, {150, 50}));
    ui.handle(Event::cursor_moved_to({160, 50}));
    ui.handle(Event::released(MouseButton::left, {160, 50}));
    EXPECT_TRUE(host.take().empty());
    EXPECT_NE(ui.interaction(), runtime::Interaction::grabbing);  // no drag runs
}

TEST_F(StepFixture, ADragEndsCleanlyWhenItsHandleChangesParameters) {
    ui.handle(Event::pressed(MouseButton::left, {150, 50}));  // the low-cut handle
    // Drops the begin, so that the list checked below holds only what follows the change.
    host.take();
    // The host switches something that drops handle 0: the low cut's handle becomes index 0
    // and index 1 now names the high cut.
    display.points = {{150, 50}, {180, 50}};
    display.params = {HandleParams::of(ParamRef(fx.delay.lcut)), HandleParams::of(ParamRef(fx.delay.hcut))};
    rebuild(ui);
    ui.handle(Event::cursor_moved_to({170, 50}));
    ui.handle(Event::released(MouseButton::left, {170, 50}));
    // No value is written to either cut: the held index now names other parameters, so the gesture
    // that was begun is ended and the move is not applied.
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"E:Delay Low Cut"}));
    EXPECT_EQ(host.pairing.open_count(), 0);
}

TEST_F(StepFixture, LeavingTheViewMidDragEndsTheGestures) {
    ui.handle(Event::pressed(MouseButton::left, {50, 50}));
    host.take();
    // No release is sent, so closing the window is what ends both gestures.
    ui.close();
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"E:Delay Time", "E:Delay Feedback"}));
}

TEST_F(StepFixture, DoubleClickResetsEachParameterAndStartsNoDrag) {
    // Moves the time off its default of 0.3 so that the reset has something to set. The feedback
    // is left alone, which is why its gesture below begins and ends with no value between.
    fx.delay.time.set_plain(1.0f);
    ui.handle(Event::pressed(MouseButton::left, {50, 50}));
    ui.handle(Event::released(MouseButton::left, {50, 50}));
    host.take();
    ui.handle(Event::pressed(MouseButton::left, {50, 50}));
    EXPECT_EQ(describe(host.take()), (std::vector<std::string>{"B:Delay Time", "S:Delay Time", "E:Delay Time",
                                                               "B:Delay Feedback", "E:Delay Feedback"}));
    EXPECT_FLOAT_EQ(fx.delay.time.value(), 0.3f);
    // The button is still down after the second press, yet the move changes nothing, as the double
    // click opened no drag.
    ui.handle(Event::cursor_moved_to({90, 50}));
    EXPECT_TRUE(host.take().empty());
}

TEST_F(StepFixture, PairingHoldsUnderRandomEvents) {
    event_storm(
        ui, {0, 0, 200, 100}, 1234u, 3000,
        [&](karvel::Xorshift32& rng) {
            if (rng.next() % 50u == 0) {  // now and then the handle set changes under the cursor
                // The points stay where they are while their parameters trade places, so a drag in
                // progress can find that its index names something else.
                std::swap(display.params[0], display.params[1]);
                rebuild(ui);
            }
        },
        [&] { return display.points; });
    // The random events may stop in mid-drag. Closing first ends that drag, so an open gesture
    // counted below is a real one.
    ui.close();
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.pairing.faults().empty()) << host.pairing.faults().front();
    EXPECT_EQ(host.pairing.open_count(), 0);
    // Pairing would hold trivially if hardly anything was dragged, so this makes sure that the
    // events did reach the handles.
    EXPECT_GT(host.gestures.size(), 100u);
}

}  // namespace
