// The effect panel of each effect on the headless runtime: the controls each kind lines up and
// the parameter each one reaches, the values its display is given (live modulation, synced
// previews at 120 beats per minute), the XY pad's axis pickers, the tempo-sync knob trading
// places mid-drag, and a layout where nothing overlaps, the pad giving way in a short card.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "editor_runtime/src/widgets/text.h"
#include "karvel/src/params/fx/fx_knobs.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/panels/effect_panel.h"
#include "wendral/src/theme/scaling.h"
#include "wendral/src/widgets/effect_views/chorus_view.h"
#include "wendral/src/widgets/effect_views/comb_view.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/rotary_view.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace {

using karvel::effects::EffectKind;
using karvel::params::ParamRef;
using karvel::params::fx::FxParams;
using runtime::Event;
using runtime::MouseButton;
using runtime::Point;
using runtime::Rect;
using wendral::panels::EffectPanelContext;
using wendral::widgets::Knob;
using wendral::widgets::Segmented;

// The selected effect's card content in a 1100 x 700 window with the summary strip.
constexpr runtime::Size k_card{745.0f, 357.0f};

struct PanelFixture : ::testing::Test {
    FxParams fx;
    view_test::Recorder app;
    view_test::ScopedFakeCursor cursor;
    // The modulated knobs the panel asked for, by parameter name: their destination index.
    std::map<std::string, std::size_t> modulated;
    std::map<std::size_t, float> live;  // live normalized values by destination index
    EffectPanelContext context;
    EffectKind kind = EffectKind::Filter;
    wendral::panels::RotorPhases rotor;
    std::unique_ptr<runtime::UserInterface> ui;

    PanelFixture() {
        context.knob = [this](std::size_t index, std::unique_ptr<Knob> k) -> runtime::Element {
            modulated[k->param.name()] = index;
            return k;
        };
        context.live_value = [this](std::size_t index) -> std::optional<float> {
            if (auto it = live.find(index); it != live.end()) return it->second;
            return std::nullopt;
        };
        app.build = [this] {
            return wendral::panels::effect_panel(
                kind, fx, runtime::Color::hex(0xff8a3d), context,
                [](wendral::gestures::ParamGesture g) { return std::any(g); }, rotor);
        };
    }
    void show(EffectKind k, runtime::Size size = k_card) {
        kind = k;
        modulated.clear();
        ui = std::make_unique<runtime::UserInterface>(app, size);
    }
    view_test::LaidOut laid_out(runtime::Size size = k_card) { return view_test::lay_out(app, size); }

    // The panel's column: the display with the pad column, then the controls row.
    static runtime::Widget& panel_of(view_test::LaidOut& l) { return *l.root->children()[0]; }
    static const runtime::LayoutNode& panel_node(view_test::LaidOut& l) { return l.layout.children[0]; }

    template <typename P>
    const P* program(view_test::LaidOut& l) {
        const P* found = nullptr;
        view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
            if (auto* c = dynamic_cast<runtime::ProgramCanvas<P>*>(&w)) found = &c->program();
            return found != nullptr;
        });
        return found;
    }
};

// The controls row, left to right: "Label=Parameter m<index> bipolar" for a knob,
// "[Parameter: a|b]" for a selector ("~" an icon), "pick" a pick list, "sync" and "model" the
// switch and the caption of the same names.
void describe(runtime::Widget& w, const std::map<std::string, std::size_t>& modulated, std::vector<std::string>& out) {
    if (auto* k = dynamic_cast<Knob*>(&w)) {
        std::string s = k->label.value_or("") + "=" + k->param.name();
        if (auto it = modulated.find(k->param.name()); it != modulated.end()) s += " m" + std::to_string(it->second);
        if (k->bipolar) s += " bipolar";
        out.push_back(s);
        return;
    }
    if (auto* seg = dynamic_cast<Segmented*>(&w)) {
        std::string s = "[" + seg->param.name() + ":";
        for (std::size_t i = 0; i < seg->items.size(); ++i) {
            const auto* text = std::get_if<std::string>(&seg->items[i].content);
            s += (i ? "|" : " ") + (text ? *text : std::string("~"));
        }
        out.push_back(s + "]");
        return;
    }
    if (dynamic_cast<runtime::PickList*>(&w)) {
        out.push_back("pick");
        return;
    }
    if (auto* t = dynamic_cast<runtime::Text*>(&w)) {
        if (t->content() == "Sync") out.push_back("sync");
        if (t->content() == "Model") out.push_back("model");
        return;
    }
    for (auto* c : w.children()) describe(*c, modulated, out);
}

TEST_F(PanelFixture, EachEffectLinesUpItsControlsOnItsParameters) {
    const std::map<EffectKind, std::vector<std::string>> expected = {
        {EffectKind::Filter, {"[Filter Mode: LP|HP|BP|Notch]", "Cutoff=Filter Cutoff m0", "Resonance=Filter Resonance m1"}},
        {EffectKind::Distortion,
         {"Drive=Dist Drive m3", "Tone=Dist Tone m4", "[Dist Shape: Soft|Hard|Fold]", "Bias=Dist Bias",
          "Low cut=Dist Low Cut", "Presence=Dist Presence", "Crossover=Dist Crossover", "Low keep=Dist Keep"}},
        {EffectKind::Chorus,
         {"Rate=Chorus Rate m6", "sync", "Depth=Chorus Depth m7", "Time=Chorus Delay", "[Chorus Voices: 1|2|3|4]",
          "Spread=Chorus Spread", "[Chorus Shape: ~|~]", "Phase=Chorus Phase", "Tone=Chorus Tone", "Drift=Chorus Drift"}},
        {EffectKind::Flanger,
         {"Rate=Flanger Rate m9", "sync", "Depth=Flanger Depth m10", "Time=Flanger Delay",
          "Feedback=Flanger Feedback m11 bipolar", "[Flanger Shape: ~|~]", "Phase=Flanger Phase", "Damp=Flanger Damp"}},
        {EffectKind::Delay,
         {"pick", "model", "Time=Delay Time m13", "sync", "Feedback=Delay Feedback m14", "Low Cut=Delay Low Cut",
          "High Cut=Delay High Cut"}},
        {EffectKind::Reverb,
         {"pick", "model", "Size=Reverb Size m16", "Damping=Reverb Damp m17", "Width=Reverb Width",
          "Pre-delay=Reverb Pre-delay"}},
        {EffectKind::Eq,
         {"Low cut=EQ Low Cut", "Low=EQ Low Freq", "Low gain=EQ Low Gain m19", "Mid=EQ Mid Freq m20",
          "Mid gain=EQ Mid Gain m21", "Q=EQ Mid Q", "High=EQ High Freq", "High gain=EQ High Gain m22",
          "High cut=EQ High Cut"}},
        {EffectKind::Rotary,
         {"[Rotary Speed: Stop|Slow|Fast]", "[Rotary Brake: Run|Brake]", "Distance=Rotary Distance", "Spread=Rotary Spread",
          "Balance=Rotary Balance bipolar"}},
    };
    for (const auto& [k, lines] : expected) {
        show(k);
        auto l = laid_out();
        std::vector<std::string> got;
        describe(*panel_of(l).children()[1], modulated, got);
        EXPECT_EQ(got, lines) << karvel::effects::effect_kind_name(k);
    }
}

// Presses each control of the row as a user would and returns the parameters it changed.
TEST_F(PanelFixture, EveryControlOfTheRowReachesItsOwnParameter) {
    for (EffectKind k : karvel::effects::k_all_effect_kinds) {
        show(k);
        auto l = laid_out();
        const runtime::LayoutNode& row = panel_node(l).children[1];
        runtime::Widget& row_widget = *panel_of(l).children()[1];
        int reached = 0;
        // Knobs: a drag up. Selectors: a press on the last segment (the first when that one is
        // selected). Everything is found anew, as each gesture rebuilds the view.
        std::vector<std::pair<std::string, Rect>> knobs, selectors;
        view_test::find_bounds(row_widget, row, [&](runtime::Widget& w) {
            if (auto* kn = dynamic_cast<Knob*>(&w)) knobs.emplace_back(kn->param.name(), Rect{});
            if (auto* s = dynamic_cast<Segmented*>(&w)) selectors.emplace_back(s->param.name(), Rect{});
            return false;
        });
        for (auto& [name, r] : knobs) {
            auto again = laid_out();
            const auto b = view_test::find_bounds(*again.root, again.layout, [&](runtime::Widget& w) {
                auto* kn = dynamic_cast<Knob*>(&w);
                return kn && kn->param.name() == name && kn->label;
            });
            ASSERT_TRUE(b) << name;
            const Point c{b->x + b->width * 0.5f, b->y + 22.0f};
            // Up from the lower half, down from the upper (several sit at their maximum).
            float n = 0.0f;
            view_test::find_bounds(*again.root, again.layout, [&](runtime::Widget& w) {
                auto* kn = dynamic_cast<Knob*>(&w);
                if (kn && kn->param.name() == name) n = kn->param.unmodulated_normalized_value();
                return false;
            });
            const float to = n < 0.5f ? c.y - 30.0f : c.y + 30.0f;
            ui->handle(Event::cursor_moved_to(c));
            ui->handle(Event::pressed(MouseButton::left, c));
            ui->handle(Event::cursor_moved_to({c.x, to}));
            ui->handle(Event::released(MouseButton::left, {c.x, to}));
            const auto gs = view_test::describe(app.gestures());
            ASSERT_GE(gs.size(), 3u) << name;
            EXPECT_EQ(gs.front(), "begin " + name);
            EXPECT_EQ(gs.back(), "end " + name);
            for (const auto& g : gs) EXPECT_NE(g.find(name), std::string::npos) << g;
            ++reached;
        }
        for (auto& [name, r] : selectors) {
            auto again = laid_out();
            const Segmented* seg = nullptr;
            const auto b = view_test::find_bounds(*again.root, again.layout, [&](runtime::Widget& w) {
                auto* s = dynamic_cast<Segmented*>(&w);
                if (s && s->param.name() == name) seg = s;
                return seg != nullptr;
            });
            ASSERT_TRUE(b && seg) << name;
            const auto rects = seg->segment_rects(*b);
            const std::size_t target = seg->selected_index() == rects.size() - 1 ? 0 : rects.size() - 1;
            const Point c = rects[target].center();
            ui->handle(Event::cursor_moved_to(c));
            ui->handle(Event::pressed(MouseButton::left, c));
            ui->handle(Event::released(MouseButton::left, c));
            const auto gs = view_test::describe(app.gestures());
            ASSERT_EQ(gs.size(), 3u) << name;
            EXPECT_EQ(gs.front(), "begin " + name);
            ++reached;
        }
        EXPECT_GE(reached, 3) << karvel::effects::effect_kind_name(k);
    }
    // The "Sync" switch beside a rate: one gesture to "1/4".
    show(EffectKind::Chorus);
    auto l = laid_out();
    const auto sync = view_test::text_bounds(l, "Sync");
    ASSERT_TRUE(sync);
    ui->handle(Event::cursor_moved_to(sync->center()));
    ui->handle(Event::pressed(MouseButton::left, sync->center()));
    ui->handle(Event::released(MouseButton::left, sync->center()));
    EXPECT_EQ(view_test::describe(app.gestures()), (std::vector<std::string>{"oneshot Chorus Sync 0.4167"}));
}

// Opens the pick list at `field` and chooses its last option; the gestures it published.
std::vector<std::string> choose_last(runtime::UserInterface& ui, view_test::Recorder& app, Rect field) {
    ui.handle(Event::cursor_moved_to(field.center()));
    ui.handle(Event::pressed(MouseButton::left, field.center()));
    ui.handle(Event::released(MouseButton::left, field.center()));
    // The menu's rows are where the cursor turns into a pointer, in one run next to the field,
    // below it or above it, up to the menu's edge; the last option is the lowest row either way.
    std::optional<Point> last;
    for (float dir : {1.0f, -1.0f}) {
        std::optional<Point> lowest;
        for (float d = 1.0f; d < 200.0f; d += 1.0f) {
            const Point p{field.center().x, dir > 0 ? field.y + field.height + d : field.y - d};
            ui.handle(Event::cursor_moved_to(p));
            const bool row = ui.interaction() == runtime::Interaction::pointer;
            if (row && (!lowest || p.y > lowest->y)) lowest = p;
            if ((lowest && !row) || (!lowest && d > 6.0f)) break;  // past the menu, or none on this side
        }
        if (lowest) last = lowest;
    }
    if (!last) return {};
    ui.handle(Event::cursor_moved_to(*last));
    ui.handle(Event::pressed(MouseButton::left, *last));
    ui.handle(Event::released(MouseButton::left, *last));
    return view_test::describe(app.gestures());
}

TEST_F(PanelFixture, ModelAndAxisPickListsStoreTheChoice) {
    show(EffectKind::Delay);
    app.take();
    auto l = laid_out();
    std::vector<Rect> fields;
    // Pick lists in tree order: the Y axis, the X axis, then the model.
    std::function<void(runtime::Widget&, const runtime::LayoutNode&)> walk = [&](runtime::Widget& w,
                                                                                 const runtime::LayoutNode& n) {
        if (dynamic_cast<runtime::PickList*>(&w)) fields.push_back(n.bounds);
        auto kids = w.children();
        for (std::size_t i = 0; i < kids.size() && i < n.children.size(); ++i) walk(*kids[i], n.children[i]);
    };
    walk(*l.root, l.layout);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(choose_last(*ui, app, fields[2]), (std::vector<std::string>{"oneshot Delay Type 1"}));
    EXPECT_EQ(fx.delay.type.value(), 3);
    // The X axis offers every knob but the Y axis's (Feedback): its last is "Mix", place 4.
    EXPECT_EQ(choose_last(*ui, app, fields[1]), (std::vector<std::string>{"oneshot FX Pad X 0.2667"}));
    EXPECT_EQ(fx.pads[4].x.value(), 4);
    EXPECT_EQ(fx.pads[4].y.value(), 1);
}

TEST_F(PanelFixture, AxisOptionsLeaveOutTheOtherAxisAndAPickStoresThePlace) {
    const auto list = karvel::params::fx::fx_knob_list(fx, EffectKind::Filter);
    const auto x_options = wendral::panels::xy_axis_options(list, 1);
    ASSERT_EQ(x_options.size(), 2u);
    EXPECT_EQ(x_options[0], (wendral::panels::AxisOption{"Cutoff", 0}));
    EXPECT_EQ(x_options[1], (wendral::panels::AxisOption{"Mix", 2}));
    // "Resonance" for the filter's X axis stores 1 in its pad's x, in one gesture.
    const auto g = wendral::panels::axis_pick_message(fx.pads[0].x, {"Resonance", 1});
    EXPECT_EQ(g.kind, wendral::gestures::ParamGesture::Kind::one_shot);
    g.param.set_normalized(g.value);
    EXPECT_EQ(fx.pads[0].x.value(), 1);

    // A stored pair that is equal or past the list shows the pair the pad pairing makes of it.
    fx.pads[7].x.set_plain(9);
    fx.pads[7].y.set_plain(9);
    show(EffectKind::Rotary);
    auto l = laid_out();
    const auto* pad = program<wendral::widgets::XyPad>(l);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->x_name, "Mix");
    EXPECT_EQ(pad->y_name, "Spread");
    EXPECT_TRUE(pad->wheel_param && *pad->wheel_param == ParamRef(fx.rotary.mix));
}

TEST_F(PanelFixture, DisplaysFollowLiveModulationWhileARouteFeedsThem) {
    show(EffectKind::Filter);
    {
        auto l = laid_out();
        EXPECT_FLOAT_EQ(program<wendral::widgets::FilterCurve>(l)->cutoff, fx.filter.cutoff.value());
        EXPECT_FALSE(program<wendral::widgets::XyPad>(l)->live_x);
    }
    live[0] = 0.25f;  // a route moves the cutoff
    auto l = laid_out();
    EXPECT_FLOAT_EQ(program<wendral::widgets::FilterCurve>(l)->cutoff, fx.filter.cutoff.to_plain(0.25f));
    EXPECT_FLOAT_EQ(program<wendral::widgets::FilterCurve>(l)->resonance, fx.filter.res.value());
    EXPECT_EQ(program<wendral::widgets::XyPad>(l)->live_x, 0.25f);
    // The axis value text follows too.
    EXPECT_TRUE(view_test::text_bounds(l, fx.filter.cutoff.value_text(0.25f, true)));
}

TEST_F(PanelFixture, RatesAndTimesASyncReplacesShowAtTheTempoOfThePreview) {
    fx.chorus.phase.set_plain(90.0f);
    fx.chorus.sync.set_plain(5);  // 1/4
    live[6] = 0.9f;               // a route on the rate is not what a division plays
    show(EffectKind::Chorus);
    {
        auto l = laid_out();
        const auto* v = program<wendral::widgets::ChorusView>(l);
        EXPECT_FLOAT_EQ(v->rate, 2.0f);
        EXPECT_FLOAT_EQ(v->phase, 0.25f);
        EXPECT_FLOAT_EQ(v->mix, 1.0f);
        // The rate control edits the division; no modulated knob was asked for the rate.
        EXPECT_EQ(modulated.count("Chorus Rate"), 0u);
        EXPECT_TRUE(view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
            auto* k = dynamic_cast<Knob*>(&w);
            return k && k->param == ParamRef(fx.chorus.sync) && k->label == "Rate";
        }));
    }
    fx.chorus.sync.set_plain(0);
    show(EffectKind::Chorus);
    {
        auto l = laid_out();
        EXPECT_FLOAT_EQ(program<wendral::widgets::ChorusView>(l)->rate, fx.chorus.rate.to_plain(0.9f));
        EXPECT_EQ(modulated.at("Chorus Rate"), 6u);
    }

    fx.flanger.phase.set_plain(90.0f);
    fx.flanger.sync.set_plain(8);  // 1/8: 4 Hz at 120 beats per minute
    show(EffectKind::Flanger);
    {
        auto l = laid_out();
        const auto* v = program<wendral::widgets::CombView>(l);
        EXPECT_FLOAT_EQ(v->rate, 4.0f);
        EXPECT_FLOAT_EQ(v->phase, 0.25f);
        EXPECT_FLOAT_EQ(v->mix, fx.flanger.mix.value());
    }

    // A delay division: the echo point shows its time and cannot be dragged; the loop points can.
    fx.delay.sync.set_plain(5);
    show(EffectKind::Delay);
    {
        auto l = laid_out();
        const auto* v = program<wendral::widgets::DelayTaps>(l);
        EXPECT_FLOAT_EQ(v->time, 0.5f);
        EXPECT_FALSE(v->echo_params);
        EXPECT_TRUE(v->loop_params);
    }
    fx.delay.sync.set_plain(0);
    show(EffectKind::Delay);
    {
        auto l = laid_out();
        EXPECT_TRUE(program<wendral::widgets::DelayTaps>(l)->echo_params);
    }
}

TEST_F(PanelFixture, TheRotaryGetsThePhasesAndTheBrakeShowsRunWhileOff) {
    rotor = std::pair{0.25f, 0.75f};
    show(EffectKind::Rotary);
    auto l = laid_out();
    EXPECT_EQ(program<wendral::widgets::RotaryView>(l)->rotor_phases, rotor);
    const Segmented* brake = nullptr;
    view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
        auto* s = dynamic_cast<Segmented*>(&w);
        if (s && s->param == ParamRef(fx.rotary.brake)) brake = s;
        return brake != nullptr;
    });
    ASSERT_TRUE(brake);
    EXPECT_EQ(brake->selected_index(), 0u);
    fx.rotary.brake.set_plain(true);
    EXPECT_EQ(brake->selected_index(), 1u);
}

TEST_F(PanelFixture, ADivisionKnobTurnedDownToFreeEndsItsOwnGesture) {
    fx.chorus.sync.set_plain(2);
    show(EffectKind::Chorus);
    auto l = laid_out();
    const auto b = view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) {
        auto* k = dynamic_cast<Knob*>(&w);
        return k && k->param == ParamRef(fx.chorus.sync);
    });
    ASSERT_TRUE(b);
    const Point c{b->x + b->width * 0.5f, b->y + 22.0f};
    ui->handle(Event::cursor_moved_to(c));
    ui->handle(Event::pressed(MouseButton::left, c));
    // Down past "Hz": the division knob leaves the view and the rate knob takes its place.
    for (int i = 1; i <= 10; ++i) ui->handle(Event::cursor_moved_to({c.x, c.y + 10.0f * static_cast<float>(i)}));
    ui->handle(Event::released(MouseButton::left, {c.x, c.y + 100.0f}));
    EXPECT_EQ(fx.chorus.sync.value(), 0);
    const auto gs = view_test::describe(app.gestures());
    ASSERT_FALSE(gs.empty());
    EXPECT_EQ(gs.front(), "begin Chorus Sync");
    EXPECT_EQ(gs.back(), "end Chorus Sync");
    EXPECT_EQ(std::count(gs.begin(), gs.end(), "end Chorus Sync"), 1);
    for (const auto& g : gs) EXPECT_EQ(g.find("Chorus Rate"), std::string::npos) << g;
    EXPECT_EQ(cursor.fake.display, 0);  // the hidden cursor is back
}

// Boxes of the panel's parts that must not overlap: the display, the pad column's pieces and
// every control of the row; all inside the panel.
std::vector<Rect> parts(runtime::Widget& panel, const runtime::LayoutNode& node) {
    std::vector<Rect> out;
    const auto& upper = node.children[0];
    out.push_back(upper.children[0].bounds);  // the display
    for (const auto& piece : upper.children[1].children) out.push_back(piece.bounds);
    runtime::Widget& row = *panel.children()[1];
    const auto kids = row.children();
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (!dynamic_cast<runtime::Space*>(kids[i])) out.push_back(node.children[1].children[i].bounds);
    return out;
}

TEST_F(PanelFixture, NothingOverlapsAndThePadGivesWayInAShortCard) {
    struct Case {
        float ui_scale;
        runtime::Size card;
        float pad;  // the pad's side
    };
    // The card at 1100 x 700 with and without the summary strip above the page, and the
    // window at the largest UI scale (units grow, fixed sizes do not).
    const Case cases[] = {
        {1.0f, {745.0f, 357.0f}, 0.0f}, {1.0f, {745.0f, 510.0f}, 280.0f}, {1.75f, {1558.0f, 690.0f}, 280.0f}};
    for (const Case& c : cases) {
        wendral::theme::ui_scale() = c.ui_scale;
        for (EffectKind k : karvel::effects::k_all_effect_kinds) {
            kind = k;
            auto l = laid_out(c.card);
            const std::string what = std::string(karvel::effects::effect_kind_name(k)) + " at " +
                                     std::to_string(c.card.width) + " x " + std::to_string(c.card.height);
            const Rect panel = panel_node(l).bounds;
            EXPECT_LE(panel.y + panel.height, c.card.height + 0.01f) << what;
            const auto boxes = parts(panel_of(l), panel_node(l));
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const Rect& a = boxes[i];
                EXPECT_GE(a.x, panel.x - 0.01f) << what << " part " << i;
                EXPECT_LE(a.x + a.width, panel.x + panel.width + 0.01f) << what << " part " << i;
                EXPECT_GE(a.y, panel.y - 0.01f) << what << " part " << i;
                EXPECT_LE(a.y + a.height, panel.y + panel.height + 0.01f) << what << " part " << i;
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_LE(a.intersection(boxes[j]).width * a.intersection(boxes[j]).height, 0.01f)
                        << what << " parts " << i << " and " << j;
            }
            const auto* pad = program<wendral::widgets::XyPad>(l);
            ASSERT_TRUE(pad) << what;
            const auto pad_box = view_test::find_bounds(*l.root, l.layout, [](runtime::Widget& w) {
                return dynamic_cast<runtime::ProgramCanvas<wendral::widgets::XyPad>*>(&w) != nullptr;
            });
            ASSERT_TRUE(pad_box);
            EXPECT_EQ(pad_box->width, pad_box->height) << what;
            if (c.pad > 0.0f)
                EXPECT_EQ(pad_box->width, c.pad) << what;
            else
                EXPECT_LT(pad_box->width, 280.0f) << what;
            EXPECT_GE(pad_box->width, 150.0f) << what;
        }
    }
    wendral::theme::ui_scale() = 1.0f;
}

}  // namespace
