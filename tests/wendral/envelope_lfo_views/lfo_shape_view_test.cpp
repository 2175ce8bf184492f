// The LFO shape view: cycles by rate, the fixed sample-and-hold steps, free and synced drags
// with the cursor hidden, the wheel, and gestures and cursor hides that always balance.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_runtime/src/layout/flex.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/widgets/envelope_lfo_views/lfo_shape_view.h"

namespace {

using namespace view_test;
using namespace runtime;
using karvel::params::lfo::LfoParams;
using karvel::params::lfo::LfoShape;
using wendral::widgets::LfoShapeView;

TEST(LfoShapeViewMath, CyclesFollowTheRate) {
    const struct {
        float rate, cycles;
    } cases[] = {{1.0f, 3.0f},  {0.5f, 2.0f},    {0.05f, 2.0f},         {0.01f, 2.0f}, {4.0f, 5.0f},
                 {32.0f, 8.0f}, {1000.0f, 8.0f}, {std::nanf(""), 2.0f}, {-3.0f, 2.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(wendral::widgets::lfo_view_cycles(c.rate), c.cycles) << c.rate;
}

TEST(LfoShapeViewMath, ShapesAndFixedSampleAndHoldSteps) {
    using wendral::widgets::lfo_view_shape_value;
    EXPECT_NEAR(lfo_view_shape_value(0, 0.25f, 0), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(1, 0.25f, 0), 1.0f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(1, 0.75f, 0), -1.0f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(1, 0.9f, 0), -0.4f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(2, 0.0f, 0), -1.0f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(3, 0.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(4, 0.49f, 0), 1.0f);
    EXPECT_FLOAT_EQ(lfo_view_shape_value(4, 0.5f, 0), -1.0f);
    // Sample-and-hold: one value per cycle, the same whatever the phase and on every call, in
    // -1..1, and different cycles differ. Cycle 0 hashes to 0: the step value -1.
    EXPECT_FLOAT_EQ(lfo_view_shape_value(5, 0.3f, 0), -1.0f);
    for (float k = 1; k < 8; ++k) {
        const float v = lfo_view_shape_value(5, 0.0f, k);
        EXPECT_EQ(v, lfo_view_shape_value(5, 0.99f, k));
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
        EXPECT_NE(v, lfo_view_shape_value(5, 0.5f, k + 1));
    }
    // Cycle 1: z = 0x9E3779B9 through the three shifts.
    std::uint32_t z = 0x9E3779B9u;
    z ^= z << 13;
    z ^= z >> 17;
    z ^= z << 5;
    EXPECT_FLOAT_EQ(lfo_view_shape_value(5, 0.5f, 1), static_cast<float>(z / 4294967296.0 * 2.0 - 1.0));
}

// A 200 x 44 view at the window's corner over LFO parameters with sync.
struct LfoFixture : ::testing::Test {
    LfoParams lfo = LfoParams::make("LFO", 1.0f, LfoShape::sine).with_sync().with_delay();
    Recorder app;
    ScopedFakeCursor cursor;
    bool shown = true;

    void SetUp() override {
        app.build = [this]() -> Element {
            if (!shown) return space(Length::fixed(10), Length::fixed(10));
            auto v = std::make_unique<LfoShapeView>();
            v->width = Length::fixed(200);
            v->height = Length::fixed(44);
            v->rate_param = &lfo.rate;
            v->sync_param = &lfo.sync;
            return v;
        };
    }
    void sync(int division) { lfo.sync.set_plain(division); }
};

TEST_F(LfoFixture, FreeDragLowersTheRateToTheRightAndShiftIsFiveTimesFiner) {
    lfo.rate.set_normalized(0.5f);
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    EXPECT_EQ(cursor.fake.display, -1);  // hidden while dragging
    EXPECT_EQ(ui.interaction(), Interaction::hidden);
    // With the cursor hidden every event reports the movement from the press point.
    ui.handle(Event::cursor_moved_to({130, 20}));
    auto g = app.gestures();
    ASSERT_EQ(shape(g), (std::vector<std::string>{"begin LFO Rate", "set LFO Rate"}));
    EXPECT_NEAR(g[1].value, 0.4f, 1e-5f);
    ui.handle(Event::modifiers_changed_to({.shift = true}));
    ui.handle(Event::cursor_moved_to({130, 20}));
    g = app.gestures();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0].value, 0.38f, 1e-5f);                      // 0.4 - 0.2 * 30 / 300
    ui.handle(Event::released(MouseButton::left, {300, 150}));  // anywhere
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"end LFO Rate"}));
    EXPECT_EQ(cursor.fake.display, 0);
}

TEST_F(LfoFixture, SyncedDragStepsDivisionsAndOvershootMustBeUndone) {
    sync(11);
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    EXPECT_TRUE(app.gestures().empty());  // a synced drag brackets nothing
    auto move = [&](float dx) { ui.handle(Event::cursor_moved_to({100 + dx, 20})); };
    move(24);  // 12
    move(24);  // 13: held at 12
    move(24);  // 14: held at 12
    auto g = app.gestures();
    ASSERT_EQ(describe(g), (std::vector<std::string>{"oneshot LFO Sync 1"}));
    move(-24);  // back to 13: still 12
    move(-24);  // 12: still 12
    EXPECT_TRUE(app.gestures().empty());
    move(-24);  // 11
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"oneshot LFO Sync 0.9167"}));
    ui.handle(Event::released(MouseButton::left, {100, 20}));
    EXPECT_TRUE(app.gestures().empty());
    EXPECT_EQ(cursor.fake.display, 0);
}

TEST_F(LfoFixture, SetSyncDivisionNeverTurnsSyncOff) {
    sync(5);
    Shell shell;
    wendral::widgets::set_sync_division(shell, lfo.sync, std::nanf(""));
    wendral::widgets::set_sync_division(shell, lfo.sync, -4.0f);  // held to 1
    wendral::widgets::set_sync_division(shell, lfo.sync, 5.9f);   // truncated to 5: unchanged
    wendral::widgets::set_sync_division(shell, lfo.sync, 40.0f);  // held to 12
    std::vector<ParamGesture> got;
    for (auto& m : shell.take_messages()) got.push_back(std::any_cast<ParamGesture>(m));
    EXPECT_EQ(describe(got), (std::vector<std::string>{"oneshot LFO Sync 0.08333", "oneshot LFO Sync 1"}));
}

TEST_F(LfoFixture, WheelStepsAndGathersFractionalLines) {
    lfo.rate.set_normalized(0.5f);
    UserInterface ui(app, {400, 200});
    auto wheel = [&](float lines, Point at = {100, 20}) {
        Event e;
        e.kind = Event::Kind::wheel_scrolled;
        e.position = at;
        e.wheel_delta = {0, lines};
        ui.handle(Event::cursor_moved_to(at));
        ui.handle(e);
    };
    wheel(0);  // nothing at all, no empty Begin and End
    EXPECT_TRUE(app.gestures().empty());
    wheel(1);  // free: up raises the rate by 0.02
    auto g = app.gestures();
    ASSERT_EQ(shape(g), (std::vector<std::string>{"begin LFO Rate", "set LFO Rate", "end LFO Rate"}));
    EXPECT_NEAR(g[1].value, 0.52f, 1e-5f);
    wheel(1, {300, 150});  // outside the view
    EXPECT_TRUE(app.gestures().empty());

    sync(2);
    wheel(1);  // up: the previous, longer division
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"oneshot LFO Sync 0.08333"}));
    wheel(1);  // at division 1 already: nothing, and nothing gathers past the end
    wheel(0.5f);
    EXPECT_TRUE(app.gestures().empty());
    for (int i = 0; i < 3; ++i) wheel(-0.25f);  // a trackpad swipe back: nothing yet
    EXPECT_TRUE(app.gestures().empty());
    wheel(-0.25f);  // the fourth quarter line completes one step, at once after the end
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"oneshot LFO Sync 0.1667"}));
}

TEST_F(LfoFixture, PressOutsideStartsNothingAndDoubleClickResetsTheRate) {
    lfo.rate.set_normalized(0.9f);
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {250, 20}));
    ui.handle(Event::released(MouseButton::left, {250, 20}));
    EXPECT_TRUE(app.take().empty());
    sync(5);  // the reset acts on the free rate even while synced
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    ui.handle(Event::released(MouseButton::left, {100, 20}));
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    ui.handle(Event::released(MouseButton::left, {100, 20}));
    EXPECT_EQ(shape(app.gestures()), (std::vector<std::string>{"begin LFO Rate", "set LFO Rate", "end LFO Rate"}));
    EXPECT_FLOAT_EQ(lfo.rate.unmodulated_value(), 1.0f);
    EXPECT_EQ(cursor.fake.display, 0);
}

TEST_F(LfoFixture, GesturesAndCursorBalanceWhateverEndsTheDrag) {
    UserInterface ui(app, {400, 200});
    // Sync turned on by the host in the middle of a free drag: the rate's gesture still ends.
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    sync(5);
    ui.handle(Event::cursor_moved_to({124, 20}));
    ui.handle(Event::released(MouseButton::left, {124, 20}));
    auto g = app.gestures();
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(describe(g.front()), "begin LFO Rate");
    EXPECT_EQ(describe(g.back()), "end LFO Rate");
    EXPECT_EQ(lfo.sync.unmodulated_value(), 5);  // the free drag never touched the division
    sync(0);

    // A press while the last drag's release was lost ends that drag first. (Away from the last
    // press, so that it is no double click.)
    ui.handle(Event::pressed(MouseButton::left, {60, 20}));
    ui.handle(Event::pressed(MouseButton::left, {150, 20}));
    EXPECT_EQ(shape(app.gestures()), (std::vector<std::string>{"begin LFO Rate", "end LFO Rate", "begin LFO Rate"}));
    EXPECT_EQ(cursor.fake.display, -1);
    // The view leaves mid-drag: the gesture ends and the cursor shows again.
    shown = false;
    ui.resize({401, 200});
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"end LFO Rate"}));
    EXPECT_EQ(cursor.fake.display, 0);
}

TEST_F(LfoFixture, WithoutARateParameterItOnlyDraws) {
    app.build = [this]() -> Element {
        auto v = std::make_unique<LfoShapeView>();
        v->width = Length::fixed(200);
        v->height = Length::fixed(44);
        v->sync_param = &lfo.sync;
        return v;
    };
    UserInterface ui(app, {400, 200});
    ui.handle(Event::cursor_moved_to({100, 20}));
    EXPECT_EQ(ui.interaction(), Interaction::none);
    ui.handle(Event::pressed(MouseButton::left, {100, 20}));
    EXPECT_TRUE(app.take().empty());
    EXPECT_EQ(cursor.fake.display, 0);
}

}  // namespace
