// The LFO and envelope panels: the "Sync" switch and its looks, the rate knob that edits the
// division while synced (and hands over cleanly when the division reaches "Hz"), the preview
// rate, the features an LFO has, and the envelope panel's sizes.
#include <gtest/gtest.h>

#include "editor_runtime/src/core/user_interface.h"
#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/source_panels/source_panels.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"
#include "wendral/src/widgets/envelope_lfo_views/lfo_shape_view.h"

namespace {

using namespace view_test;
using namespace runtime;
using namespace wendral::source_panels;
using karvel::params::lfo::LfoParams;
using karvel::params::lfo::LfoShape;

constexpr Size k_window{300, 200};

// Depth-first search that tests the widget itself before its children and returns the first match,
// or null when there is none. Tests that look up a Knob in the LFO panel therefore depend on the
// rate knob coming before the delay knob.
template <typename T>
T* find(Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) return t;
    for (auto* c : w.children())
        if (auto* t = find<T>(*c)) return t;
    return nullptr;
}

// The view is rebuilt from `lfo` on each call to `app.view`, so a layout taken after a click shows
// the new parameter values. Layouts taken earlier keep the widgets they were built with.
struct LfoPanelFixture : ::testing::Test {
    LfoParams lfo = LfoParams::make("LFO", 5.0f, LfoShape::sine).with_sync().with_delay();
    Recorder app;
    // As a member, the fake cursor backend is in place for the whole test and is removed when the
    // fixture is destroyed, so knob drags never move or hide the real pointer.
    ScopedFakeCursor cursor;
    void SetUp() override {
        app.build = [this] {
            auto c = container(lfo_source_panel(lfo, Color::hex(0xff8a3d)));
            c->width(Length::fixed(k_window.width));
            return c;
        };
    }
    std::vector<std::string> shown() {
        auto l = lay_out(app, k_window);
        return texts(*l.root);
    }
    // Lays out a fresh view to find the text. A missing text records a failure and yields the
    // origin, so the test goes on instead of dereferencing an empty optional.
    Point centre_of(std::string_view t) {
        auto l = lay_out(app, k_window);
        auto r = text_bounds(l, t);
        EXPECT_TRUE(r) << t;
        return r ? r->center() : Point{};
    }
};

TEST_F(LfoPanelFixture, SyncSwitchesToAQuarterAndBackLeavingTheRate) {
    UserInterface ui(app, k_window);
    EXPECT_FLOAT_EQ(lfo_preview_rate(lfo), 5.0f);
    // Taken once and used for both clicks, so the switch must stay under this point when its value
    // changes.
    const Point sync = centre_of("Sync");
    ui.handle(Event::cursor_moved_to(sync));
    ui.handle(Event::pressed(MouseButton::left, sync));
    ui.handle(Event::released(MouseButton::left, sync));
    // Division 5 is sent normalized: 5 / 12 = 0.4167. Reading the gestures also empties the
    // recorder, so the later check sees the second click alone.
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"oneshot LFO Sync 0.4167"}));
    EXPECT_EQ(lfo.sync.value(), 5);
    EXPECT_FLOAT_EQ(lfo_preview_rate(lfo), 2.0f);  // "1/4" lasts one beat at 120 bpm
    {
        // A new layout is needed because the knob's parameter and the preview rate belong to the
        // widgets of one view pass.
        auto l = lay_out(app, k_window);
        EXPECT_FLOAT_EQ(find<wendral::widgets::LfoShapeView>(*l.root)->rate, 2.0f);
        EXPECT_TRUE(find<wendral::widgets::Knob>(*l.root)->param == karvel::params::ParamRef(lfo.sync));
    }
    ui.handle(Event::pressed(MouseButton::left, sync));
    ui.handle(Event::released(MouseButton::left, sync));
    EXPECT_EQ(describe(app.gestures()), (std::vector<std::string>{"oneshot LFO Sync 0"}));
    EXPECT_FLOAT_EQ(lfo.rate.value(), 5.0f);
    auto l = lay_out(app, k_window);
    EXPECT_TRUE(find<wendral::widgets::Knob>(*l.root)->param == karvel::params::ParamRef(lfo.rate));
}

// The knob is bound to the division while synced and to the rate at 0, so the drag replaces its
// own target midway. The gesture must stay with the division from begin to end.
TEST_F(LfoPanelFixture, TurningTheDivisionToHzEndsItsGestureWithoutTouchingTheRate) {
    // Set directly rather than through the UI, so no gesture is recorded before the drag. Starting
    // at 2 leaves two steps down to 0, the "Hz" position.
    lfo.sync.set_plain(2);
    UserInterface ui(app, k_window);
    const auto l = lay_out(app, k_window);
    const Rect knob =
        *find_bounds(*l.root, l.layout, [](Widget& w) { return dynamic_cast<wendral::widgets::Knob*>(&w) != nullptr; });
    const Point p{knob.x + knob.width / 2, knob.y + 18};
    ui.handle(Event::cursor_moved_to(p));
    ui.handle(Event::pressed(MouseButton::left, p));
    for (int i = 1; i <= 8; ++i) ui.handle(Event::cursor_moved_to({p.x, p.y + 10.0f}));  // down, step by step
    ui.handle(Event::released(MouseButton::left, {p.x, p.y + 10.0f}));
    const auto g = app.gestures();
    // Stops the test here when nothing was recorded, since `front()` on an empty vector is
    // undefined.
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(describe(g.front()), "begin LFO Sync");
    int begins = 0, ends = 0;
    for (const auto& x : g) {
        EXPECT_TRUE(x.param == karvel::params::ParamRef(lfo.sync)) << describe(x);  // never the rate
        begins += x.kind == Kind::begin;
        ends += x.kind == Kind::end;
    }
    // A second begin would mean the rebuilt knob started its own gesture, and a missing end would
    // leave the host with an open edit.
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(lfo.sync.value(), 0);
    EXPECT_FLOAT_EQ(lfo.rate.value(), 5.0f);
    // Every hide during the drag needs a matching show. A negative count here would leave the
    // pointer hidden after release.
    EXPECT_EQ(cursor.fake.display, 0);
}

TEST(SourcePanels, FeaturesFollowTheGroupsFlags) {
    const LfoParams plain = LfoParams::make("LFO", 1.0f, LfoShape::sine);
    auto panel = lfo_source_panel(plain, Color::hex(0xff8a3d));
    EXPECT_EQ(texts(*panel), (std::vector<std::string>{}));  // no "Sync", no knob labels as texts
    const LfoParams synced = LfoParams::make("LFO", 1.0f, LfoShape::sine).with_sync();
    auto with_sync = lfo_source_panel(synced, Color::hex(0xff8a3d));
    EXPECT_EQ(texts(*with_sync), (std::vector<std::string>{"Sync"}));
    int knobs = 0;
    // A std::function rather than `auto`, because the lambda has to call itself by name.
    std::function<void(Widget&)> count = [&](Widget& w) {
        knobs += dynamic_cast<wendral::widgets::Knob*>(&w) != nullptr;
        for (auto* c : w.children()) count(*c);
    };
    count(*with_sync);
    EXPECT_EQ(knobs, 1);  // rate only: no delay knob without the delay feature
    // Sync switched on elsewhere but the feature off: the view keeps the rate.
    synced.sync.set_plain(5);
    EXPECT_FLOAT_EQ(lfo_preview_rate(synced), 2.0f);
    // The same division 5 that gave 2 Hz above is ignored here, because the group was made without
    // `with_sync()`.
    plain.sync.set_plain(5);
    EXPECT_FLOAT_EQ(lfo_preview_rate(plain), 1.0f);
}

TEST(SourcePanels, SwitchLooksFollowTheSyncValue) {
    const auto free_idle = sync_toggle_button_style(false, ButtonStatus::active);
    EXPECT_TRUE(free_idle.background.empty());
    EXPECT_EQ(free_idle.text_color, Color::hex(0x9aa0a8));
    const auto synced = sync_toggle_button_style(true, ButtonStatus::active);
    ASSERT_EQ(synced.background.stops.size(), 2u);
    EXPECT_EQ(synced.background.stops[0].color, Color::hex(0x262a30));
    EXPECT_TRUE(synced.shadow);
    // Pressing swaps the first gradient stop for a darker one and drops the shadow, while the
    // switch stays in its synced look.
    const auto pressed = sync_toggle_button_style(true, ButtonStatus::pressed);
    EXPECT_EQ(pressed.background.stops[0].color, Color::hex(0x1b1e22));
    EXPECT_FALSE(pressed.shadow);
    const auto hovered = sync_toggle_button_style(false, ButtonStatus::hovered);
    EXPECT_EQ(hovered.text_color, Color::hex(0xe9ebee));
    EXPECT_EQ(sync_toggle_background().radius, Radius(8.0f));
}

TEST(SourcePanels, EnvelopePanelSizes) {
    const auto env = karvel::params::env::AdsrParams::make("Env", 0.01f, 0.3f, 0.7f, 0.5f);
    Element panel = env_source_panel(env, Color::hex(0x22c9dc));
    auto* editor = find<wendral::widgets::AdsrEditor>(*panel);
    // The checks below dereference the editor, so a panel without one must end the test here.
    ASSERT_TRUE(editor);
    EXPECT_FLOAT_EQ(editor->height.value, 44.0f);
    EXPECT_FALSE(editor->captions);
    EXPECT_EQ(editor->color, Color::hex(0x22c9dc));
    int knobs = 0;
    std::function<void(Widget&)> visit = [&](Widget& w) {
        if (auto* k = dynamic_cast<wendral::widgets::Knob*>(&w)) {
            ++knobs;
            EXPECT_FLOAT_EQ(k->diameter, 36.0f);
            // The accent passed to the panel colours the editor only; the knobs keep their own
            // orange.
            EXPECT_EQ(k->color, Color::hex(0xff8a3d));
        }
        for (auto* c : w.children()) visit(*c);
    };
    visit(*panel);
    EXPECT_EQ(knobs, 4);
    // The same envelope built with 60 as the last argument gets knobs of 44, against 36 in the
    // source panel.
    Element big = adsr_panel(env, Color::hex(0x22c9dc), 60.0f);
    EXPECT_FLOAT_EQ(find<wendral::widgets::Knob>(*big)->diameter, 44.0f);
}

}  // namespace
