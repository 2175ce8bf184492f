// The ADSR editor: its outline, the handle hit test with stacked handles, drags, resets and
// the gestures it pairs whatever ends the drag.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor_runtime/src/layout/flex.h"
#include "karvel/src/params/env/adsr_params.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"

namespace {

using namespace view_test;
using namespace runtime;
using wendral::widgets::AdsrEditor;
using wendral::widgets::AdsrState;

// A 224 x 44 editor at the window's corner: plot from (12, 12), 200 x 20.
struct AdsrFixture : ::testing::Test {
    karvel::params::env::AdsrParams env = karvel::params::env::AdsrParams::make("Env", 0.01f, 0.3f, 0.7f, 0.5f);
    Recorder app;
    float width = 224.0f;
    bool shown = true;

    void SetUp() override {
        app.build = [this]() -> Element {
            if (!shown) return space(Length::fixed(10), Length::fixed(10));
            auto e = std::make_unique<AdsrEditor>(env.attack, env.decay, env.sustain, env.release);
            e->width = Length::fixed(width);
            e->height = Length::fixed(44);
            return e;
        };
    }
    void values(float a, float d, float s, float r) {
        env.attack.set_normalized(a);
        env.decay.set_normalized(d);
        env.sustain.set_normalized(s);
        env.release.set_normalized(r);
    }
};

TEST(AdsrGeometry, SegmentsShareTheWidth) {
    const auto full = wendral::widgets::adsr_geometry({0, 0, 224, 44}, false, 1, 1, 0, 1);
    EXPECT_EQ(full.plot, (Rect{12, 12, 200, 20}));
    const Point want[5] = {{12, 32}, {64, 12}, {116, 32}, {160, 32}, {212, 32}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(full.points[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(full.points[i].y, want[i].y) << i;
    }
    // Captions take 36 px from the plot; values outside 0..1 and NaN are held to 0..1.
    const auto held = wendral::widgets::adsr_geometry({0, 0, 224, 80}, true, 5, std::nanf(""), -1, 0.5f);
    EXPECT_EQ(held.plot, (Rect{12, 12, 200, 20}));
    EXPECT_FLOAT_EQ(held.points[1].x, 64);
    EXPECT_FLOAT_EQ(held.points[2].x, 64);
    EXPECT_FLOAT_EQ(held.points[2].y, 32);
    // Under 24 px wide the plot has no width and everything sits on its left edge.
    const auto narrow = wendral::widgets::adsr_geometry({0, 0, 20, 44}, false, 1, 1, 1, 1);
    for (const auto& p : narrow.points) EXPECT_FLOAT_EQ(p.x, 12);
}

TEST_F(AdsrFixture, StackedHandlesComeApartOneAfterTheOther) {
    values(0, 0, 1, 0.5f);  // attack and decay on one point (12, 12)
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {12, 12}));
    ui.handle(Event::released(MouseButton::left, {12, 12}));
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"begin Env Attack", "end Env Attack"}));
    // The attack handle was released last: the next press there takes the decay handle. (6.5 px
    // away, so it is no double click.)
    ui.handle(Event::pressed(MouseButton::left, {18.5f, 12}));
    ui.handle(Event::released(MouseButton::left, {18.5f, 12}));
    EXPECT_EQ(describe(app.gestures()),
              (std::vector<std::string>{"begin Env Decay", "begin Env Sustain", "end Env Decay", "end Env Sustain"}));
}

TEST_F(AdsrFixture, PressOnEmptyPlotDoesNothing) {
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {180, 14}));
    EXPECT_TRUE(app.take().empty());
    EXPECT_EQ(app.statuses.back(), Status::ignored);
}

TEST_F(AdsrFixture, CtrlClickAndDoubleClickResetAHandle) {
    values(0, 0.8f, 0.2f, 0.5f);
    UserInterface ui(app, {400, 200});
    const auto geo = wendral::widgets::adsr_geometry({0, 0, 224, 44}, false, 0, 0.8f, 0.2f, 0.5f);
    const Point decay = geo.points[2];
    ui.handle(Event::modifiers_changed_to({.ctrl = true}));
    ui.handle(Event::pressed(MouseButton::left, decay));
    const auto reset = app.gestures();
    EXPECT_EQ(shape(reset), (std::vector<std::string>{"begin Env Decay", "begin Env Sustain", "set Env Decay",
                                                      "set Env Sustain", "end Env Decay", "end Env Sustain"}));
    EXPECT_FLOAT_EQ(reset[2].value, env.decay.default_normalized());
    EXPECT_FLOAT_EQ(reset[3].value, 0.7f);
    EXPECT_EQ(app.statuses.back(), Status::captured);
    // No drag started: a move changes nothing and the release publishes nothing.
    ui.handle(Event::cursor_moved_to({decay.x + 20, decay.y}));
    ui.handle(Event::released(MouseButton::left, {decay.x + 20, decay.y}));
    EXPECT_TRUE(app.gestures().empty());

    // A double click on the release handle (its value differs from the default): Begin, Set, End.
    ui.handle(Event::modifiers_changed_to({}));
    env.release.set_normalized(0.9f);
    const auto now = wendral::widgets::adsr_geometry({0, 0, 224, 44}, false, env.attack.normalized_value(),
                                                     env.decay.normalized_value(), env.sustain.normalized_value(), 0.9f);
    const Point rel = now.points[4];
    ui.handle(Event::pressed(MouseButton::left, rel));
    ui.handle(Event::released(MouseButton::left, rel));
    ui.handle(Event::pressed(MouseButton::left, rel));
    EXPECT_EQ(shape(app.gestures()), (std::vector<std::string>{"begin Env Release", "end Env Release", "begin Env Release",
                                                               "set Env Release", "end Env Release"}));
}

TEST_F(AdsrFixture, DecayDragMovesDecayAndSustainAndStopsAtTheEnds) {
    values(0, 0.5f, 0.5f, 0.5f);  // decay handle at (38, 22)
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {38, 22}));
    ui.handle(Event::cursor_moved_to({51, 17}));  // 13 px right, 5 px up
    auto g = app.gestures();
    ASSERT_EQ(shape(g),
              (std::vector<std::string>{"begin Env Decay", "begin Env Sustain", "set Env Decay", "set Env Sustain"}));
    EXPECT_NEAR(g[2].value, 0.75f, 1e-5f);
    EXPECT_NEAR(g[3].value, 0.75f, 1e-5f);
    ui.handle(Event::cursor_moved_to({900, 190}));  // far right and down: decay 1, sustain 0
    ui.handle(Event::cursor_moved_to({950, 199}));  // further: already at the ends, nothing new
    g = app.gestures();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_FLOAT_EQ(g[0].value, 1.0f);
    EXPECT_FLOAT_EQ(g[1].value, 0.0f);
    ui.handle(Event::released(MouseButton::left, {950, 199}));
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"end Env Decay", "end Env Sustain"}));
}

// A drag straight up publishes nothing on a handle's time, one straight across nothing on the
// sustain level, at any value (carried through pixels and back a time comes out a hair off).
TEST_F(AdsrFixture, ADragAlongOneAxisLeavesTheOtherAxisValueAlone) {
    const float settings[][4] = {{0.01f, 0.3f, 0.7f, 0.5f},
                                 {0.137f, 0.291f, 0.613f, 0.377f},
                                 {0.59f, 0.83f, 0.41f, 0.77f},
                                 {0.9f, 0.11f, 0.23f, 0.061f}};
    struct Handle {
        int point;  // of the outline
        const char* time;
        bool sustain;
    };
    const Handle handles[] = {{1, "Env Attack", false}, {2, "Env Decay", true}, {4, "Env Release", false}};
    for (const auto& v : settings) {
        for (const Handle& h : handles) {
            for (const Point step : {Point{0, -3}, Point{4, 0}}) {
                SCOPED_TRACE(testing::Message() << h.time << " " << v[0] << " " << v[1] << " " << v[2] << " " << v[3]
                                                << " by " << step.x << ", " << step.y);
                values(v[0], v[1], v[2], v[3]);
                UserInterface ui(app, {400, 200});
                const Point at =
                    wendral::widgets::adsr_geometry({0, 0, 224, 44}, false, v[0], v[1], v[2], v[3]).points[h.point];
                ui.handle(Event::pressed(MouseButton::left, at));
                for (int i = 1; i <= 2; ++i) ui.handle(Event::cursor_moved_to({at.x + step.x * i, at.y + step.y * i}));
                ui.handle(Event::released(MouseButton::left, {at.x + 2 * step.x, at.y + 2 * step.y}));
                const auto g = shape(app.gestures());
                const auto sets = [&](const std::string& name) { return std::count(g.begin(), g.end(), "set " + name); };
                const bool across = step.x != 0.0f;
                EXPECT_EQ(sets(h.time) > 0, across);
                if (h.sustain) {
                    EXPECT_EQ(sets("Env Sustain") > 0, !across);
                }
            }
        }
    }
}

TEST_F(AdsrFixture, NarrowPlotOnlyBeginsAndEnds) {
    width = 20;
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {12, 12}));
    ui.handle(Event::cursor_moved_to({40, 40}));
    ui.handle(Event::released(MouseButton::left, {40, 40}));
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"begin Env Attack", "end Env Attack"}));
}

TEST_F(AdsrFixture, LeavingTheViewMidDragEndsTheGestures) {
    values(0, 0.5f, 0.5f, 0.5f);
    UserInterface ui(app, {400, 200});
    ui.handle(Event::pressed(MouseButton::left, {38, 22}));
    app.take();
    shown = false;
    ui.resize({401, 200});
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"end Env Decay", "end Env Sustain"}));
}

// Driven directly: a move without a cursor position never moves the drag, and a release
// without one still ends it.
TEST_F(AdsrFixture, EventsWithoutACursorNeverMoveTheDrag) {
    values(0.5f, 0.5f, 0.5f, 0.5f);
    AdsrEditor e(env.attack, env.decay, env.sustain, env.release);
    Tree tree;
    Shell shell;
    tree.tag = e.tag();
    tree.state = e.state();
    const LayoutNode layout{{0, 0, 224, 44}, {}};
    e.on_event(tree, Event::pressed(MouseButton::left, {38, 12}), layout, {38, 12}, shell);
    e.on_event(tree, Event::cursor_moved_to({-1e9f, -1e9f}), layout, no_cursor, shell);
    e.on_event(tree, Event::released(MouseButton::left, {-1e9f, -1e9f}), layout, no_cursor, shell);
    std::vector<ParamGesture> got;
    for (auto& m : shell.take_messages()) got.push_back(std::any_cast<ParamGesture>(m));
    EXPECT_EQ(describe(got), (std::vector<std::string>{"begin Env Attack", "end Env Attack"}));
    EXPECT_EQ(tree.state_as<AdsrState>().dragged, wendral::widgets::k_no_handle);
}

TEST_F(AdsrFixture, CaptionsAddTheirStripUnderThePlot) {
    AdsrEditor e(env.attack, env.decay, env.sustain, env.release);
    e.width = Length::fixed(224);
    e.height = Length::fixed(44);
    e.captions = true;
    Tree tree;
    EXPECT_EQ(e.size().height.value, 80.0f);
    EXPECT_EQ(e.layout(tree, Limits::loose({400, 400})).bounds, (Rect{0, 0, 224, 80}));
    e.height = Length::fill();
    EXPECT_EQ(e.layout(tree, Limits::loose({400, 100})).bounds.height, 136.0f);
}

}  // namespace
