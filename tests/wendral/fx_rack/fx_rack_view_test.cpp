// The effects page on the headless runtime: rows in slot order, selection and drag reordering
// with what reaches the host, the controls of a row, every way a drag is given up, and rows
// keeping their own state through a reorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/widgets/mouse_area.h"
#include "tests/wendral/fx_rack/rack_harness.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_toggle.h"

namespace {

using namespace rack_test;
using runtime::Event;
using runtime::MouseButton;
using runtime::Point;
using runtime::Rect;

struct Rack : ::testing::Test {
    RackHarness app;
    std::unique_ptr<runtime::UserInterface> ui;
    view_test::ScopedFakeCursor cursor;

    void SetUp() override { ui = std::make_unique<runtime::UserInterface>(app, k_page); }
    void TearDown() override { ui.reset(); }

    view_test::LaidOut laid_out() { return view_test::lay_out(app, k_page); }
    // The middle of an effect's name in its row: a place no control of the row takes.
    Point row_of(std::string_view name) {
        auto l = laid_out();
        auto r = view_test::text_bounds(l, name);
        EXPECT_TRUE(r) << name;
        return r ? r->center() : Point{};
    }
    template <typename W>
    Point control_of(EffectKind kind, bool (*match)(const W&, const FxParams&, EffectKind)) {
        auto l = laid_out();
        auto r = view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
            auto* c = dynamic_cast<W*>(&w);
            return c && match(*c, app.fx, kind);
        });
        EXPECT_TRUE(r);
        return r ? r->center() : Point{};
    }
    Point switch_of(EffectKind kind) {
        return control_of<wendral::widgets::ParamToggle>(
            kind, [](const wendral::widgets::ParamToggle& t, const FxParams& fx, EffectKind k) {
                return &t.param == &fx.on_switch(k) && !t.compact;
            });
    }
    Point knob_of(EffectKind kind) {
        return control_of<wendral::widgets::Knob>(kind,
                                                  [](const wendral::widgets::Knob& w, const FxParams& fx, EffectKind k) {
                                                      return w.param == karvel::params::ParamRef(fx.mix(k));
                                                  });
    }
    void move(Point p) { ui->handle(Event::cursor_moved_to(p)); }
    void press(Point p) {
        move(p);
        ui->handle(Event::pressed(MouseButton::left, p));
    }
    void release(Point p) { ui->handle(Event::released(MouseButton::left, p)); }
    // Press on one row, move across to another and release there.
    void drag_row(std::string_view from, std::string_view to) {
        const Point a = row_of(from), b = row_of(to);
        press(a);
        for (int i = 1; i <= 4; ++i) move({a.x, a.y + (b.y - a.y) * static_cast<float>(i) / 4.0f});
        release(b);
    }
};

TEST_F(Rack, RowsFollowTheSlotParameters) {
    auto names = [&] {
        auto l = laid_out();
        std::vector<std::pair<float, std::string>> found;
        for (EffectKind k : karvel::effects::k_all_effect_kinds) {
            const std::string n(karvel::effects::effect_kind_name(k));
            // The selected effect's card title is upper case; the row's name is the one as written.
            if (auto r = view_test::text_bounds(l, n)) found.emplace_back(r->y, n);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    };
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"}));
    // Invalid and repeated slot values: the order the slots make of them.
    const int slots[] = {8, 8, 0, 3, 12, 1, 2, 5};
    for (std::size_t i = 0; i < 8; ++i) app.fx.slots[i].kind.set_plain(slots[i]);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Rotary", "Chorus", "Filter", "Distortion", "Delay", "Flanger", "Reverb", "EQ"}));
}

TEST_F(Rack, DraggingARowReordersTheChainInOneEditOfEverySlot) {
    drag_row("Distortion", "Reverb");
    EXPECT_EQ(app.order(), (std::vector<int>{0, 2, 3, 4, 5, 1, 6, 7}));
    EXPECT_EQ(app.edit_lists, (std::vector<std::size_t>{8}));
    const auto log = app.take_host();
    ASSERT_EQ(log.size(), 24u);
    EXPECT_TRUE(paired(log));
    const char* expected[] = {"FX Slot 1 0.06667", "FX Slot 2 0.2",    "FX Slot 3 0.2667", "FX Slot 4 0.3333",
                              "FX Slot 5 0.4",     "FX Slot 6 0.1333", "FX Slot 7 0.4667", "FX Slot 8 0.5333"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(log[3 * i], std::string("begin FX Slot ") + std::to_string(i + 1));
        EXPECT_EQ(log[3 * i + 1], std::string("set ") + expected[i]);
        EXPECT_EQ(log[3 * i + 2], std::string("end FX Slot ") + std::to_string(i + 1));
    }
    EXPECT_EQ(app.state.selected_kind, 1);
    // The rows show the new order: Distortion is now where Reverb was.
    EXPECT_LT(row_of("Reverb").y, row_of("Distortion").y);

    // Upwards: EQ onto the first row.
    drag_row("EQ", "Filter");
    EXPECT_EQ(app.order(), (std::vector<int>{6, 0, 2, 3, 4, 5, 1, 7}));
    EXPECT_EQ(app.state.selected_kind, 6);
}

TEST_F(Rack, APressWithoutMovingSelectsAndWritesNothing) {
    const Point p = row_of("Delay");
    press(p);
    release(p);
    EXPECT_EQ(app.state.selected_kind, 4);
    EXPECT_TRUE(app.take_host().empty());
    // The selected effect's card shows its name and its own switch.
    auto l = laid_out();
    EXPECT_TRUE(view_test::text_bounds(l, "DELAY"));
}

TEST_F(Rack, TheHoveredRowIsTheDropTargetOnlyWhileAnotherEffectIsDragged) {
    const Point a = row_of("Filter"), b = row_of("Chorus");
    move(b);
    EXPECT_EQ(app.state.hovered_row, 2u);
    EXPECT_FALSE(app.state.is_drop_target(2, 2));  // no drag
    press(a);
    EXPECT_FALSE(app.state.is_drop_target(0, 0));  // over its own row
    move(b);
    EXPECT_TRUE(app.state.is_drop_target(2, 2));
    release(b);
    EXPECT_FALSE(app.state.dragging());
}

TEST_F(Rack, ARowsSwitchAndLiveKnobKeepTheirPressesAndADeadKnobPassesItOn) {
    // The switch flips the effect on; no selection, no drag.
    press(switch_of(EffectKind::Chorus));
    release(switch_of(EffectKind::Chorus));
    EXPECT_TRUE(app.fx.chorus.on.value());
    EXPECT_EQ(app.state.selected_kind, 1);
    EXPECT_EQ(app.take_host(), (std::vector<std::string>{"begin Chorus On", "set Chorus On 1", "end Chorus On"}));

    // Chorus is on: its knob drags its mix and the row stays unselected.
    const Point k = knob_of(EffectKind::Chorus);
    press(k);
    move({k.x, k.y - 60.0f});
    release({k.x, k.y - 60.0f});
    EXPECT_EQ(app.state.selected_kind, 1);
    EXPECT_GT(app.fx.chorus.mix.value(), 0.1f);
    const auto log = app.take_host();
    EXPECT_TRUE(paired(log));
    EXPECT_EQ(log.front(), "begin Chorus Mix");

    // Flanger is off: its knob takes nothing, so the press selects and drags the row.
    const Point f = knob_of(EffectKind::Flanger);
    press(f);
    EXPECT_EQ(app.state.selected_kind, 3);
    EXPECT_EQ(app.state.dragged_kind, 3);
    const Point to = row_of("Filter");
    move(to);
    release(to);
    EXPECT_EQ(app.order(), (std::vector<int>{3, 0, 1, 2, 4, 5, 6, 7}));
    EXPECT_FLOAT_EQ(app.fx.flanger.mix.value(), 0.0f);
}

TEST_F(Rack, LeavingTheWindowEscapeAndFocusLossGiveTheDragUp) {
    const std::vector<std::function<void()>> ways = {
        [&] {
            move({k_page.width + 40.0f, 100.0f});
        },  // dragged out of the window
        [&] { ui->handle(Event::key_down(runtime::NamedKey::escape)); },
        [&] { ui->handle(Event::focus_lost_now()); },
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Point a = row_of("Distortion"), b = row_of("Reverb");
        press(a);
        move(b);
        ways[i]();
        move(b);
        release(b);
        EXPECT_EQ(app.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << i;
        EXPECT_TRUE(app.edit_lists.empty()) << i;
    }
}

TEST_F(Rack, ALaterClickNeverCompletesADragWhoseReleaseWasLost) {
    const Point a = row_of("Distortion"), b = row_of("Reverb");
    press(a);
    move(b);
    // The release went to another window. The next click lands on Reverb's switch.
    const Point s = switch_of(EffectKind::Reverb);
    press(s);
    release(s);
    EXPECT_EQ(app.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(app.edit_lists.empty());
    EXPECT_TRUE(app.fx.reverb.on.value());
}

TEST_F(Rack, OnlyTheLeftReleaseEndsADrag) {
    const Point a = row_of("Distortion"), b = row_of("Reverb");
    press(a);
    move(b);
    ui->handle(Event::pressed(MouseButton::right, b));
    ui->handle(Event::released(MouseButton::right, b));
    EXPECT_TRUE(app.state.dragging());
    release(b);
    EXPECT_EQ(app.order(), (std::vector<int>{0, 2, 3, 4, 5, 1, 6, 7}));
}

TEST_F(Rack, ARowKeepsItsKnobsDragWhenTheOrderChangesUnderIt) {
    app.fx.chorus.on.set_plain(true);
    const Point k = knob_of(EffectKind::Chorus);
    press(k);
    move({k.x, k.y - 20.0f});
    // A restored state moves Chorus to the top mid-drag; the row with its knob moves along.
    const int slots[] = {3, 1, 2, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < 8; ++i) app.fx.slots[i].kind.set_plain(slots[i]);
    move(row_of("Flanger"));  // a hover message: the view is rebuilt in the new order
    move({k.x, k.y - 70.0f});
    release({k.x, k.y - 70.0f});
    const auto log = app.take_host();
    EXPECT_TRUE(paired(log)) << ::testing::PrintToString(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "begin Chorus Mix");
    EXPECT_EQ(log.back(), "end Chorus Mix");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("begin", 0) == 0; }), 1);
    EXPECT_GT(app.fx.chorus.mix.value(), 0.2f);
    EXPECT_FLOAT_EQ(app.fx.filter.mix.value(), 0.0f);  // no Set ever landed on the row now at Chorus's old place
}

TEST_F(Rack, EveryRowsMixKnobShowsItsTrackOnTheRowsFace) {
    // Every mix is 0, so the whole sweep is track. The open window draws the rows with
    // Distortion selected (its row raised), then again once Filter is selected instead.
    for (const float scale : {1.0f, 1.75f}) {
        const auto track_contrast = [&](EffectKind kind) {
            juce::Image img(juce::Image::ARGB, static_cast<int>(std::lround(k_page.width * scale)),
                            static_cast<int>(std::lround(k_page.height * scale)), true, juce::SoftwareImageType());
            juce::Graphics g(img);
            g.addTransform(juce::AffineTransform::scale(scale));
            ui->draw(g);
            const Point c = knob_of(kind);
            const auto brightness = [&](float x, float y) {
                const auto p = img.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
                return p.getRed() + p.getGreen() + p.getBlue();
            };
            // The track's top (9 px above the centre of the 24 px knob) against the row beside it.
            return std::abs(brightness(c.x, c.y - 9.0f) - brightness(c.x - 16.0f, c.y - 9.0f));
        };
        for (const bool filter_selected : {false, true}) {
            if (filter_selected) {
                press(row_of("Filter"));
                release(row_of("Filter"));
            }
            for (const EffectKind kind : {EffectKind::Distortion, EffectKind::Filter, EffectKind::Delay})
                EXPECT_GT(track_contrast(kind), 30) << karvel::effects::effect_kind_name(kind) << " at " << scale
                                                    << (filter_selected ? ", Filter selected" : "");
        }
        press(row_of("Distortion"));
        release(row_of("Distortion"));
    }
}

TEST(RackRowStyle, SelectedRaisedOthersFaintDropTargetBordered) {
    using wendral::fx_rack::rack_row_style;
    const runtime::Color accent = runtime::Color::hex(0xff8a3d);
    const auto selected = rack_row_style(accent, true, false);
    EXPECT_TRUE(selected.shadow);
    EXPECT_EQ(selected.border_width, 0.0f);
    EXPECT_EQ(selected.radius.top_left, 6.0f);
    EXPECT_EQ(selected.radius.bottom_right, 6.0f);
    const auto plain = rack_row_style(accent, false, false);
    EXPECT_FALSE(plain.shadow);
    ASSERT_EQ(plain.background.stops.size(), 1u);
    EXPECT_EQ(plain.background.stops[0].color, (runtime::Color{0.0f, 0.0f, 0.0f, 0.18f}));
    const auto target = rack_row_style(accent, false, true);
    EXPECT_EQ(target.border_width, 1.0f);
    EXPECT_EQ(target.border_color, accent);
    ASSERT_EQ(selected.background.stops.size(), 2u);
    EXPECT_EQ(selected.background.stops[0].color, runtime::Color::hex(0x262a30));
    EXPECT_EQ(selected.background.stops[1].color, runtime::Color::hex(0x1b1e22));
}

}  // namespace
