// The modulation user interface inside the editor, on the headless runtime with a host that
// applies what it is given: the source strip under every page, arming and Escape, the drag
// ghost over the whole editor, "+ Add" and a route card's remove button reaching the host as
// one begin, set, end per parameter, and a page change forgetting the hover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/notes/note_event.h"
#include "tarnel/src/widgets/editor/mod_views_instrument.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "tarnel/src/widgets/editor/pages.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "wendral/src/widgets/controls/knob.h"
#include "tests/wendral/applying_host.h"
#include "tests/wendral/view_harness.h"

namespace {

using namespace tarnel::widgets::editor;
using runtime::Event;
using runtime::MouseButton;
using runtime::Point;

struct ModEditor : ::testing::Test {
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    host_test::ApplyingHost host;
    std::unique_ptr<QvGui> gui;
    std::unique_ptr<runtime::UserInterface> ui;
    static constexpr runtime::Size k_window{1100.0f, 700.0f};

    void SetUp() override {
        ::unsetenv("SYNTH_PAGE");
        EditorContext context;
        context.host_gui = &host;
        context.window_size = [] { return k_window; };
        gui = std::make_unique<QvGui>(handles, context);
        ui = std::make_unique<runtime::UserInterface>(*gui, k_window);
    }
    void TearDown() override { ui.reset(); }
    Point centre_of(std::string_view text) {
        auto l = view_test::lay_out(*gui, k_window);
        auto r = view_test::text_bounds(l, text);
        EXPECT_TRUE(r) << text;
        return r ? r->center() : Point{};
    }
    void click(Point p) {
        ui->handle(Event::cursor_moved_to(p));
        ui->handle(Event::pressed(MouseButton::left, p));
        ui->handle(Event::released(MouseButton::left, p));
    }
    // Switches the page as a tab would (the runtime rebuilds the view after the message).
    void page(std::uint64_t p) {
        gui->update(EditorMessage::from_page(p));
        ui->resize({k_window.width, k_window.height + 1});
        ui->resize(k_window);
    }
    const wendral::modulation::ModUiState& mod() const { return gui->state().mod; }
};

TEST_F(ModEditor, TheStripIsOnEveryPageAndAClickArmsUntilEscape) {
    for (std::uint64_t p : {0u, 1u, 2u}) {
        page(p);
        auto l = view_test::lay_out(*gui, k_window);
        const auto all = view_test::texts(*l.root);
        EXPECT_NE(std::find(all.begin(), all.end(), "Click to arm, or drag onto a control"), all.end()) << p;
    }
    page(0);
    click(centre_of("L1"));
    EXPECT_EQ(mod().armed, 2);
    auto armed = view_test::lay_out(*gui, k_window);
    EXPECT_TRUE(view_test::text_bounds(armed, "Drag a control to set its LFO 1 amount; click to add or remove it"));
    ui->handle(Event::key_down(runtime::NamedKey::escape));
    EXPECT_EQ(mod().armed, wendral::modulation::k_none);
    EXPECT_TRUE(host.calls.empty());
}

// Armed on a full matrix, the strip says so at once with a way to the modulation page; there
// the way is left out, the notice and "Done" stay.
TEST_F(ModEditor, ArmedOnAFullMatrixTheStripShowsTheNoticeAndModPageOnlyOffThePage) {
    for (auto& slot : handles.params->mod_slots) {
        slot.source.set_plain(9);
        slot.destination.set_plain(12);
    }
    page(0);
    click(centre_of("L1"));
    ASSERT_EQ(mod().armed, 2);
    const auto strip_texts = [&] {
        auto l = view_test::lay_out(*gui, k_window);
        auto all = view_test::texts(*l.root);
        // From the armed chip's name, the strip's last "LFO 1" (the page has its own).
        const auto from = std::find(all.rbegin(), all.rend(), "LFO 1");
        return from == all.rend() ? std::vector<std::string>{} : std::vector<std::string>(std::prev(from.base()), all.end());
    };
    EXPECT_EQ(strip_texts(),
              (std::vector<std::string>{"LFO 1", "All 8 slots are in use: clear one first", "Mod page", "Done"}));
    click(centre_of("Mod page"));
    EXPECT_EQ(gui->state().page, 1u);
    EXPECT_EQ(mod().armed, 2);
    ui->resize({k_window.width, k_window.height + 1});
    ui->resize(k_window);
    EXPECT_EQ(strip_texts(), (std::vector<std::string>{"LFO 1", "All 8 slots are in use: clear one first", "Done"}));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ModEditor, TheGhostFollowsTheCursorOverTheWholeEditor) {
    page(1);
    const Point from = centre_of("RN");
    ui->handle(Event::cursor_moved_to(from));
    ui->handle(Event::pressed(MouseButton::left, from));
    const Point at{400, 150};  // over the source cards
    ui->handle(Event::cursor_moved_to(at));
    auto l = view_test::lay_out(*gui, k_window);
    auto overlay = l.root->overlay(l.tree, l.layout);
    ASSERT_TRUE(overlay);
    const auto ghost = overlay->layout(k_window).bounds;
    EXPECT_FLOAT_EQ(ghost.x, at.x + 12);
    EXPECT_FLOAT_EQ(ghost.y, at.y + 8);
    ui->handle(Event::released(MouseButton::left, at));
    EXPECT_EQ(mod().dragged, wendral::modulation::k_none);
    auto after = view_test::lay_out(*gui, k_window);
    EXPECT_FALSE(after.root->overlay(after.tree, after.layout));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ModEditor, AddAndRemoveReachTheHostOneParameterAtATime) {
    page(1);
    click(centre_of("+ Add"));
    // The first free slot (slot 1 routes the mod wheel from the start) gets the first pair no
    // slot holds, with amount 0 and a clean slate.
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "begin Mod 2 Src",
                              "set Mod 2 Src 0",
                              "end Mod 2 Src",
                              "begin Mod 2 Dst",
                              "set Mod 2 Dst 0.03125",
                              "end Mod 2 Dst",
                              "begin Mod 2 Amt",
                              "set Mod 2 Amt 0.5",
                              "end Mod 2 Amt",
                              "begin Mod 2 Via",
                              "set Mod 2 Via 0",
                              "end Mod 2 Via",
                              "begin Mod 2 Flip",
                              "set Mod 2 Flip 0",
                              "end Mod 2 Flip",
                              "begin Mod 2 Bypass",
                              "set Mod 2 Bypass 0",
                              "end Mod 2 Bypass",
                          }));
    host.calls.clear();
    // Slot 1's card comes first: its remove button turns only its destination off.
    auto l = view_test::lay_out(*gui, k_window);
    const auto remove = view_test::find_bounds(*l.root, l.layout, [](runtime::Widget& w) {
        auto* t = dynamic_cast<runtime::Text*>(&w);
        return t && t->content() == "\xC3\x97";
    });
    ASSERT_TRUE(remove);
    click(remove->center());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Mod 1 Dst", "set Mod 1 Dst 0", "end Mod 1 Dst"}));
}

TEST_F(ModEditor, APageChangeForgetsTheHoveredCard) {
    page(1);
    ui->handle(Event::cursor_moved_to(centre_of("+0.30")));  // slot 1's card
    EXPECT_EQ(mod().hovered_slot, 0u);
    page(0);
    EXPECT_EQ(mod().hovered_slot, std::nullopt);
}

// The window tests of both formats click these places of the modulation page at 100 %: keep
// them in step with the layout (and with the constants there).
TEST_F(ModEditor, ThePlacesTheWindowTestsClickShowWhatTheyExpect) {
    page(1);
    auto l = view_test::lay_out(*gui, k_window);
    const struct {
        const char* text;
        Point at;
    } places[] = {{"Main", {722, 26}}, {"Mod", {788, 26}}, {"+ Add", {1064, 419}}, {"MW", {29, 452}}, {"L1", {137, 623}}};
    for (const auto& p : places) {
        const auto r = view_test::text_bounds(l, p.text);
        ASSERT_TRUE(r) << p.text;
        EXPECT_TRUE(r->contains(p.at)) << p.text << " is at " << r->x << ", " << r->y << " (" << r->width << " x "
                                       << r->height << ") now";
    }
    // On the main page: the strip's LFO 1 chip and the centre of the Vibrato card's Rate dial.
    page(0);
    auto m = view_test::lay_out(*gui, k_window);
    const auto chip = view_test::text_bounds(m, "L1");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->contains({137, 623})) << "L1 is at " << chip->x << ", " << chip->y << " now";
    const auto rate = view_test::find_bounds(*m.root, m.layout, [](runtime::Widget& w) {
        auto* k = dynamic_cast<wendral::widgets::Knob*>(&w);
        return k && k->label && *k->label == "Rate";
    });
    ASSERT_TRUE(rate);
    EXPECT_EQ((Point{rate->x + rate->width / 2, rate->y + 15}), (Point{764, 481})) << "the 30-pixel Rate dial moved";
}

// On the main page: a source dropped on the Vibrato Rate knob writes slot 2 (slot 1 routes the
// mod wheel from the start) as one edit list, each parameter its own begin, set, end; an armed
// click on the Pitch chip then adds Env 1 to Pitch, and a second click takes it out again.
TEST_F(ModEditor, DropOnAMainPageKnobAndArmedClicksOnAChip) {
    page(0);
    const Point from = centre_of("L1");
    ui->handle(Event::cursor_moved_to(from));
    ui->handle(Event::pressed(MouseButton::left, from));
    ui->handle(Event::cursor_moved_to({500, 500}));
    ui->handle(Event::cursor_moved_to({764, 481}));
    ui->handle(Event::released(MouseButton::left, {764, 481}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "begin Mod 2 Src",
                              "set Mod 2 Src 0.1667",
                              "end Mod 2 Src",
                              "begin Mod 2 Dst",
                              "set Mod 2 Dst 0.2812",
                              "end Mod 2 Dst",
                              "begin Mod 2 Amt",
                              "set Mod 2 Amt 0.75",
                              "end Mod 2 Amt",
                              "begin Mod 2 Via",
                              "set Mod 2 Via 0",
                              "end Mod 2 Via",
                              "begin Mod 2 Flip",
                              "set Mod 2 Flip 0",
                              "end Mod 2 Flip",
                              "begin Mod 2 Bypass",
                              "set Mod 2 Bypass 0",
                              "end Mod 2 Bypass",
                          }));
    host.calls.clear();
    click(centre_of("E1"));
    ASSERT_EQ(mod().armed, 0);
    // The Out card's "Pitch" chip (the line panels name their envelope tabs "Pitch" too).
    auto l = view_test::lay_out(*gui, k_window);
    std::optional<runtime::Rect> out_pitch;
    std::function<void(runtime::Widget&, const runtime::LayoutNode&)> visit = [&](runtime::Widget& w,
                                                                                  const runtime::LayoutNode& n) {
        if (auto* t = dynamic_cast<runtime::Text*>(&w); t && t->content() == "Pitch" && n.bounds.x > 900)
            out_pitch = n.bounds;
        auto kids = w.children();
        for (std::size_t i = 0; i < kids.size() && i < n.children.size(); ++i) visit(*kids[i], n.children[i]);
    };
    visit(*l.root, l.layout);
    ASSERT_TRUE(out_pitch);
    const Point pitch = out_pitch->center();
    click(pitch);
    ASSERT_EQ(host.calls.size(), 18u);
    EXPECT_EQ(host.calls[4], "set Mod 3 Dst 0.03125");
    host.calls.clear();
    click(pitch);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Mod 3 Dst", "set Mod 3 Dst 0", "end Mod 3 Dst"}));
}

// The effects page's callables: a knob on an effect destination comes back modulated, its
// messages in the editor's type, and the displays read the value the matrix moves it to now.
TEST_F(ModEditor, EffectCallablesModulateTheKnobAndReadTheLiveValue) {
    auto& slot = handles.params->mod_slots[3];
    slot.source.set_plain(2);
    slot.destination.set_plain(12);  // FX Filter Mix, effect index 2
    slot.amount.set_plain(0.5f);
    std::vector<float> sums(64, 0.0f);
    sums[12] = 0.25f;
    handles.destination_sums->store(sums);
    ui->handle(Event::data_changed_now());  // the editor takes the engine's sums at a refresh
    const auto& mix = *karvel::params::fx::fx_mod_targets(handles.params->fx)[2];

    const auto live = fx_live_value_fn(gui->state())(2);
    ASSERT_TRUE(live);
    EXPECT_NEAR(*live, std::min(mix.unmodulated_normalized_value() + 0.25f, 1.0f), 1e-5f);
    EXPECT_FALSE(fx_live_value_fn(gui->state())(3));  // nothing routes to Distortion Drive

    runtime::Element knob = fx_knob_fn(gui->state())(2, std::make_unique<wendral::widgets::Knob>(mix));
    std::function<wendral::widgets::Knob*(runtime::Widget&)> find = [&](runtime::Widget& w) -> wendral::widgets::Knob* {
        if (auto* k = dynamic_cast<wendral::widgets::Knob*>(&w)) return k;
        for (auto* c : w.children())
            if (auto* k = find(*c)) return k;
        return nullptr;
    };
    auto* k = find(*knob);
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->mod_range);
    EXPECT_EQ(k->ring_param, &slot.amount);
    ASSERT_TRUE(k->live_value);
    EXPECT_NEAR(*k->live_value, *live, 1e-6f);
    // Its hover reaches the editor as the editor's own message.
    struct One : runtime::Application {
        std::function<runtime::Element()> build;
        std::vector<std::any> got;
        runtime::Element view(runtime::Size) override { return build(); }
        void update(std::any m) override { got.push_back(std::move(m)); }
    } app;
    app.build = [&] { return fx_knob_fn(gui->state())(2, std::make_unique<wendral::widgets::Knob>(mix)); };
    runtime::UserInterface one(app, {200, 200});
    one.handle(Event::cursor_moved_to({18, 18}));
    ASSERT_FALSE(app.got.empty());
    EXPECT_TRUE(std::any_cast<EditorMessage>(&app.got.front()));
}

// While a note plays, the engine's destination sums move with an LFO, and the modulated
// knob's live dot follows them inside the arc of its route.
TEST(ModulatedKnobLive, TheLiveDotFollowsAnLfoWhileANotePlays) {
    tarnel::engine::Engine engine;
    engine.initialize(48000.0, 256);
    const auto handles = *engine.editor();
    auto& p = *handles.params;
    p.mod_slots[1].source.set_plain(2);       // LFO 1
    p.mod_slots[1].destination.set_plain(8);  // Vibrato Depth
    p.mod_slots[1].amount.set_plain(0.5f);
    p.lfo1.rate.set_plain(5.0f);
    p.vib_depth.set_plain(40);
    for (const auto& entry : p.list_params()) entry.param.smoother_reset();
    auto state = wendral::modulation::ModUiState::initial(handles.source_values, handles.destination_sums,
                                                          tarnel::widgets::editor::mod_instrument());

    std::vector<float> left(256), right(256);
    std::vector<float*> outs{left.data(), right.data()};
    std::vector<float> lives;
    std::optional<wendral::widgets::KnobModRange> range;
    for (int block = 0; block < 100; ++block) {  // half a second: two and a half LFO cycles
        std::vector<tarnel::notes::NoteEvent> events;
        if (block == 0) events.push_back(tarnel::notes::NoteEvent::note_on(60, 0.8f));
        tarnel::engine::EngineBlock b;
        b.frames = 256;
        b.outputs = outs;
        b.events = events;
        engine.process(b);
        runtime::Element e = wendral::modulation::modulated_knob(
            state, std::make_unique<wendral::widgets::Knob>(p.vib_depth), 8, p.mod_slots);
        std::function<wendral::widgets::Knob*(runtime::Widget&)> find = [&](runtime::Widget& w) -> wendral::widgets::Knob* {
            if (auto* k = dynamic_cast<wendral::widgets::Knob*>(&w)) return k;
            for (auto* c : w.children())
                if (auto* k = find(*c)) return k;
            return nullptr;
        };
        auto* k = find(*e);
        ASSERT_TRUE(k && k->live_value && k->mod_range);
        lives.push_back(*k->live_value);
        range = k->mod_range;
    }
    const auto [lo, hi] = std::minmax_element(lives.begin(), lives.end());
    EXPECT_GT(*hi - *lo, 0.5f) << "the dot should sweep most of the arc";
    EXPECT_GE(*lo, std::min(range->min, range->max) - 1e-6f);
    EXPECT_LE(*hi, std::max(range->min, range->max) + 1e-6f);
}

}  // namespace
