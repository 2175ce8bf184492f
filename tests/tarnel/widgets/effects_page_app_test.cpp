// The effects page inside the editor, on the headless runtime with a host that applies what it
// is given: a rack drag reaches the host as one edit of every order slot, the selected effect's
// switch is the effect's own parameter, its knobs on modulation destinations are modulated
// knobs, and its display follows the matrix; the places the window tests click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tests/editor_runtime/effects_page_places.h"
#include "tests/wendral/applying_host.h"
#include "tests/wendral/view_harness.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace {

using namespace tarnel::widgets::editor;
using runtime::Event;
using runtime::MouseButton;
using runtime::Point;

struct EffectsPage : ::testing::Test {
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    host_test::ApplyingHost host;
    std::unique_ptr<QvGui> gui;
    std::unique_ptr<runtime::UserInterface> ui;
    static constexpr runtime::Size k_window{1100.0f, 700.0f};

    void SetUp() override {
        ::setenv("SYNTH_PAGE", "2", 1);
        EditorContext context;
        context.host_gui = &host;
        context.window_size = [] { return k_window; };
        gui = std::make_unique<QvGui>(handles, context);
        ui = std::make_unique<runtime::UserInterface>(*gui, k_window);
        ::unsetenv("SYNTH_PAGE");
    }
    void TearDown() override { ui.reset(); }
    const karvel::params::fx::FxParams& fx() const { return handles.params->fx; }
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
    template <typename W, typename Match>
    W* find(runtime::Widget& w, const Match& match) {
        if (auto* c = dynamic_cast<W*>(&w); c && match(*c)) return c;
        for (auto* k : w.children())
            if (auto* c = find<W>(*k, match)) return c;
        return nullptr;
    }
};

TEST_F(EffectsPage, ARackDragReachesTheHostAsEveryOrderSlot) {
    const Point from = centre_of("Chorus"), to = centre_of("Filter");
    ui->handle(Event::cursor_moved_to(from));
    ui->handle(Event::pressed(MouseButton::left, from));
    ui->handle(Event::cursor_moved_to({from.x, (from.y + to.y) / 2}));
    ui->handle(Event::cursor_moved_to(to));
    ui->handle(Event::released(MouseButton::left, to));
    ASSERT_EQ(host.calls.size(), 24u);
    const char* values[] = {"0.2", "0.06667", "0.1333", "0.2667", "0.3333", "0.4", "0.4667", "0.5333"};
    for (int i = 0; i < 8; ++i) {
        const std::string slot = "FX Slot " + std::to_string(i + 1);
        EXPECT_EQ(host.calls[3 * i], "begin " + slot);
        EXPECT_EQ(host.calls[3 * i + 1], "set " + slot + " " + values[i]);
        EXPECT_EQ(host.calls[3 * i + 2], "end " + slot);
    }
    EXPECT_EQ(gui->state().rack.selected_kind, 2);
    // The card shows the moved effect.
    auto l = view_test::lay_out(*gui, k_window);
    EXPECT_TRUE(view_test::text_bounds(l, "CHORUS"));
}

TEST_F(EffectsPage, TheCardsSwitchAndKnobsAreTheEffectsOwn) {
    // The page opens on Distortion; its card's compact switch turns the effect on.
    auto l = view_test::lay_out(*gui, k_window);
    const auto* on = find<wendral::widgets::ParamToggle>(
        *l.root, [&](const wendral::widgets::ParamToggle& t) { return t.compact && &t.param == &fx().distortion.on; });
    ASSERT_TRUE(on);
    const auto b = view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) { return &w == on; });
    ASSERT_TRUE(b);
    click(b->center());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin Dist On", "set Dist On 1", "end Dist On"}));

    // A route into FX Filter Cutoff: the Filter's Cutoff knob shows it, and the display draws
    // the cutoff the matrix moves it to.
    auto& slot = handles.params->mod_slots[2];
    slot.source.set_plain(2);
    slot.destination.set_plain(10);
    slot.amount.set_plain(0.5f);
    std::vector<float> sums(64, 0.0f);
    sums[10] = -0.3f;
    handles.destination_sums->store(sums);
    ui->handle(Event::data_changed_now());  // the editor takes the engine's sums at a refresh
    click(centre_of("Filter"));
    auto f = view_test::lay_out(*gui, k_window);
    auto* cutoff =
        find<wendral::widgets::Knob>(*f.root, [](const wendral::widgets::Knob& k) { return k.label == "Cutoff"; });
    ASSERT_TRUE(cutoff);
    EXPECT_TRUE(cutoff->mod_range);
    EXPECT_EQ(cutoff->ring_param, &slot.amount);
    auto* curve = find<runtime::ProgramCanvas<wendral::widgets::FilterCurve>>(*f.root, [](const auto&) { return true; });
    ASSERT_TRUE(curve);
    const auto& c = fx().filter.cutoff;
    EXPECT_NEAR(curve->program().cutoff, c.to_plain(c.unmodulated_normalized_value() - 0.3f), 1.0f);
    EXPECT_LT(curve->program().cutoff, c.value() - 100.0f);
}

// The window tests of both formats click these places of the effects page at 100 %: keep them
// in step with the layout.
TEST_F(EffectsPage, ThePlacesTheWindowTestsClickShowWhatTheyExpect) {
    namespace at = effects_page_places;
    auto l = view_test::lay_out(*gui, k_window);
    const auto contains = [](runtime::Rect r, at::Place p) {
        return r.contains({static_cast<float>(p.x), static_cast<float>(p.y)});
    };
    const struct {
        const char* text;
        at::Place at;
    } places[] = {{"FX", at::k_fx_tab},
                  {"Filter", at::k_filter_row},
                  {"Distortion", at::k_distortion_row},
                  {"Reverb", at::k_reverb_row}};
    for (const auto& p : places) {
        const auto r = view_test::text_bounds(l, p.text);
        ASSERT_TRUE(r) << p.text;
        EXPECT_TRUE(contains(*r, p.at)) << p.text << " is at " << r->x << ", " << r->y << " (" << r->width << " x "
                                        << r->height << ") now";
    }
    // The selected card's switch (at the right end of its header strip) and the XY pad.
    const auto* on =
        find<wendral::widgets::ParamToggle>(*l.root, [](const wendral::widgets::ParamToggle& t) { return t.compact; });
    ASSERT_TRUE(on);
    const auto b = view_test::find_bounds(*l.root, l.layout, [&](runtime::Widget& w) { return &w == on; });
    ASSERT_TRUE(b);
    EXPECT_TRUE(contains(*b, at::k_card_switch)) << b->x << ", " << b->y << " (" << b->width << " x " << b->height << ")";
    const auto pad = view_test::find_bounds(*l.root, l.layout, [](runtime::Widget& w) {
        return dynamic_cast<runtime::ProgramCanvas<wendral::widgets::XyPad>*>(&w) != nullptr;
    });
    ASSERT_TRUE(pad);
    EXPECT_TRUE(contains({pad->x + 20.0f, pad->y + 20.0f, pad->width - 40.0f, pad->height - 40.0f}, at::k_xy_pad))
        << pad->x << ", " << pad->y << " (" << pad->width << " x " << pad->height << ")";
    EXPECT_TRUE(contains({pad->x, pad->y + pad->height - 20.0f, 20.0f, 20.0f}, at::k_xy_pad_low));
}

// The whole editor at UI scales from 1 to 1.75 with each effect selected: no two leaves of the
// view (texts, controls, displays) overlap and none leaves the window, so the selected effect's
// card fits its content, its XY pad giving way where the card is short.
TEST_F(EffectsPage, EveryEffectsCardFitsAtEveryUiScale) {
    using Rack = wendral::fx_rack::FxRackMsg;
    for (float scale : {1.0f, 1.2f, 1.5f, 1.75f}) {
        const runtime::Size window{1100.0f * scale, 700.0f * scale};
        for (std::uint8_t kind = 0; kind < 8; ++kind) {
            gui->update(EditorMessage::from_fx_rack(Rack{Rack::Press{kind}}));
            gui->update(EditorMessage::from_fx_rack(Rack{Rack::Release{}}));
            auto l = view_test::lay_out(*gui, window);
            std::vector<runtime::Rect> leaves;
            const std::function<void(runtime::Widget&, const runtime::LayoutNode&)> walk =
                [&](runtime::Widget& w, const runtime::LayoutNode& n) {
                    const auto kids = w.children();
                    if (kids.empty()) {
                        if (!dynamic_cast<runtime::Space*>(&w) && n.bounds.width > 0.0f && n.bounds.height > 0.0f)
                            leaves.push_back(n.bounds);
                        return;
                    }
                    for (std::size_t i = 0; i < kids.size() && i < n.children.size(); ++i) walk(*kids[i], n.children[i]);
                };
            walk(*l.root, l.layout);
            const std::string what = "effect " + std::to_string(kind) + " at UI scale " + std::to_string(scale);
            ASSERT_GT(leaves.size(), 50u) << what;
            for (std::size_t i = 0; i < leaves.size(); ++i) {
                const runtime::Rect& a = leaves[i];
                EXPECT_TRUE(a.x >= -0.01f && a.y >= -0.01f && a.x + a.width <= window.width + 0.01f &&
                            a.y + a.height <= window.height + 0.01f)
                    << what << ": " << a.x << ", " << a.y << " (" << a.width << " x " << a.height << ")";
                for (std::size_t j = i + 1; j < leaves.size(); ++j) {
                    const runtime::Rect o = a.intersection(leaves[j]);
                    EXPECT_LE(o.width * o.height, 1.0f)
                        << what << ": " << a.x << ", " << a.y << " (" << a.width << " x " << a.height << ") and "
                        << leaves[j].x << ", " << leaves[j].y << " (" << leaves[j].width << " x " << leaves[j].height << ")";
                }
            }
        }
    }
}

}  // namespace
