// The modulation page's body: the slot counter and "+ Add", the two columns of route cards,
// the hint while nothing is routed, and each card's controls (bypass, pick lists, amount
// slider and text, polarity, remove), driven through the small editor.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "editor_runtime/src/widgets/text.h"
#include "tarnel/src/params/synth_params.h"
#include "tests/wendral/modulation/mod_harness.h"
#include "wendral/src/modulation/modulation_panel.h"

namespace {

using namespace mod_test;
using namespace runtime;
using namespace wendral::modulation;

struct PanelFixture : ::testing::Test {
    std::shared_ptr<tarnel::params::SynthParams> params = tarnel::params::SynthParams::create();
    ModHarness h;
    static constexpr Size k_window{1100, 560};

    void SetUp() override {
        h.matrix.clear();
        h.with_strip = false;
        h.page = [this](const ModUiState& s, ModSlots slots) {
            const auto& p = *params;
            return modulation_panel(s, {p.env1, p.env2, p.lfo1, p.lfo2, slots, p.bend_rng, p.velocity});
        };
    }
    std::vector<std::string> shown(bool tips = false) {
        auto l = view_test::lay_out(h, k_window);
        return view_test::texts(*l.root, tips);
    }
    bool shows(std::string_view t, bool tips = false) {
        const auto all = shown(tips);
        return std::find(all.begin(), all.end(), t) != all.end();
    }
    Rect where(std::string_view t) {
        auto l = view_test::lay_out(h, k_window);
        auto r = view_test::text_bounds(l, t);
        EXPECT_TRUE(r) << t;
        return r.value_or(Rect{});
    }
    // The n-th pick list of the page (three per card).
    Rect pick_list(std::size_t n) {
        auto l = view_test::lay_out(h, k_window);
        std::size_t seen = 0;
        auto r =
            view_test::find_bounds(*l.root, l.layout, [&](Widget& w) { return dynamic_cast<PickList*>(&w) && seen++ == n; });
        EXPECT_TRUE(r);
        return r.value_or(Rect{});
    }
    void click(UserInterface& ui, Point p) {
        ui.handle(Event::cursor_moved_to(p));
        ui.handle(Event::pressed(MouseButton::left, p));
        ui.handle(Event::released(MouseButton::left, p));
    }
};

TEST_F(PanelFixture, NothingRoutedShowsTheHintAndAnEmptyCounter) {
    EXPECT_TRUE(shows("Nothing routed. Drag a source onto a control, click one to arm it, or Add."));
    EXPECT_TRUE(shows("0 / 8 slots"));
    // The source cards and the play knobs are there.
    EXPECT_TRUE(shows("ENV 1"));
    EXPECT_TRUE(shows("LFO 2"));
    EXPECT_TRUE(shows("PLAY"));
    UserInterface ui(h, k_window);
    click(ui, where("+ Add").center());
    EXPECT_EQ(h.take_answers(), (std::vector<std::string>{"edits 6"}));
    EXPECT_TRUE(shows("1 / 8 slots"));
}

TEST_F(PanelFixture, CardsFillTheLeftColumnFirstInSlotOrder) {
    h.matrix.route(0, k_lfo1, k_amp, 0.10f).route(3, k_lfo1, k_amp, 0.20f).route(6, k_lfo1, k_amp, 0.30f);
    EXPECT_TRUE(shows("3 / 8 slots"));
    const Rect a = where("+0.10"), b = where("+0.20"), c = where("+0.30");
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(b.x, c.x);
    EXPECT_LT(a.y, b.y);
    EXPECT_LT(b.y, c.y);
    // Six used (slots 1, 2, 4, 5, 7, 8): the first four on the left, two on the right.
    h.matrix.route(1, k_env1, k_amp, 0.15f).route(4, k_env1, k_amp, 0.25f).route(7, k_env1, k_amp, 0.35f);
    const Rect s1 = where("+0.10"), s5 = where("+0.25"), s7 = where("+0.30"), s8 = where("+0.35");
    EXPECT_EQ(s1.x, s5.x);
    EXPECT_LT(s1.y, s5.y);
    EXPECT_LT(s5.x, s7.x);
    EXPECT_EQ(s7.x, s8.x);
    EXPECT_EQ(s7.y, s1.y);
    EXPECT_LT(s7.y, s8.y);
    EXPECT_FALSE(shows("Nothing routed. Drag a source onto a control, click one to arm it, or Add."));
}

TEST_F(PanelFixture, FullMatrixCounterAndAddThatDoesNothing) {
    for (std::size_t i = 0; i < 8; ++i) h.matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    EXPECT_TRUE(shows("8 / 8 slots"));
    UserInterface ui(h, k_window);
    click(ui, where("+ Add").center());
    EXPECT_TRUE(h.take_answers().empty());
    EXPECT_TRUE(h.take_host().empty());
}

TEST_F(PanelFixture, AmountTextsPolarityAndBypassTips) {
    h.matrix.route(0, k_env1, k_pitch, 0.5f).route(1, k_env1, k_pitch, 0.0625f).route(2, k_env1, k_amp, -0.25f, true);
    EXPECT_TRUE(shows("+6.0 st"));
    EXPECT_TRUE(shows("+75 ct"));
    EXPECT_TRUE(shows("-0.25"));
    EXPECT_TRUE(shows("Click to bypass", true));
    EXPECT_TRUE(shows("Bypassed: click to turn on", true));
    EXPECT_TRUE(shows("Swings one way: click for both", true));
    const struct {
        std::uint8_t source;
        bool flipped;
        const char* label;
    } polarity[] = {
        {k_random, false, "\xC2\xB1"}, {k_random, true, "+"}, {k_velocity, false, "+"}, {k_velocity, true, "\xC2\xB1"}};
    for (const auto& p : polarity) EXPECT_STREQ(route_polarity_label(p.source, p.flipped), p.label);
}

// The destination field is narrower than most full names: what it shows tells every
// destination apart and fits without being cut, and the tooltip gives the full name.
TEST_F(PanelFixture, DestinationFieldsTellEveryDestinationApartAndFit) {
    std::set<std::string> seen;
    for (std::uint8_t d = 1; d <= k_last_destination; ++d) {
        h.matrix.clear().route(0, k_lfo1, d, 0.5f);
        auto l = view_test::lay_out(h, k_window);
        std::size_t n = 0;
        const PickList* field = nullptr;
        const auto bounds = view_test::find_bounds(*l.root, l.layout, [&](Widget& w) {
            auto* p = dynamic_cast<PickList*>(&w);
            if (p && n++ == 1) field = p;
            return field != nullptr;
        });
        ASSERT_TRUE(bounds && field) << int(d);
        const std::string text = field->field_text();
        EXPECT_LE(measure_text(text, {}, 11.0f), field->label_room(bounds->width)) << text;
        EXPECT_TRUE(seen.insert(text).second) << text << " stands for two destinations";
        EXPECT_TRUE(shows(tarnel::widgets::editor::mod_instrument().destination_name(d), true))
            << int(d) << ": the full name in the tooltip";
    }
    EXPECT_EQ(seen.size(), std::size_t{k_last_destination});
    EXPECT_EQ(destination_short_name(13), "Dist Drive");  // "FX Distortion Drive"
}

TEST_F(PanelFixture, CardControlsPublishTheirEdits) {
    h.matrix.route(2, k_random, k_amp, -0.25f, true);
    UserInterface ui(h, k_window);
    // The stripe and tag turn a bypassed slot on.
    click(ui, where("RN").center());
    EXPECT_EQ(h.take_host(), (std::vector<std::string>{"begin Mod 3 Bypass", "set Mod 3 Bypass 0", "end Mod 3 Bypass"}));
    // The polarity button flips it ("±" for Random: swings both ways).
    click(ui, where("\xC2\xB1").center());
    EXPECT_EQ(h.take_host(), (std::vector<std::string>{"begin Mod 3 Flip", "set Mod 3 Flip 1", "end Mod 3 Flip"}));
    // The second source's pick list: "× KT" is its seventh option (none, then the sources).
    const Rect via = pick_list(2);
    click(ui, via.center());
    // The menu's rows: text 11 by 1.3 rounded up plus the field's padding of 2 above and below;
    // under the field when the fourteen rows fit, else above it; 1-pixel border.
    const float row = std::ceil(11.0f * 1.3f) + 4.0f, menu = 14.0f * row + 2.0f;
    const bool below = k_window.height - (via.y + via.height + 2.0f) >= menu;
    const float top = below ? via.y + via.height + 2.0f : via.y - 2.0f - menu;
    click(ui, {via.x + 10, top + 1.0f + row * 6.5f});
    EXPECT_EQ(h.take_host(), (std::vector<std::string>{"begin Mod 3 Via", "set Mod 3 Via 0.4615", "end Mod 3 Via"}));
    EXPECT_EQ(h.matrix.slots[2].via.value(), 6);
    // The amount slider: a press jumps to the cursor inside one begin .. end.
    const Rect amount = where("-0.25");
    const Point slider{amount.x - 4.0f - 26.0f, amount.center().y};  // the 52-pixel slider left of the text
    click(ui, slider);
    const auto host = h.take_host();
    ASSERT_GE(host.size(), 2u);
    EXPECT_EQ(host.front(), "begin Mod 3 Amt");
    EXPECT_EQ(host.back(), "end Mod 3 Amt");
    // The remove button.
    click(ui, where("\xC3\x97").center());
    EXPECT_EQ(h.take_answers().back(), "edits 1");
    EXPECT_EQ(h.matrix.slots[2].destination.value(), 0);
    EXPECT_EQ(h.matrix.slots[2].source.value(), k_random);  // only the destination changed
}

TEST_F(PanelFixture, HoverLightsTheCardAndAFreedSlotEndsTheDragOnTheCardThatMoved) {
    h.matrix.route(0, k_env1, k_amp, 0.10f).route(3, k_lfo1, k_amp, 0.20f).route(5, k_lfo1, k_amp, 0.30f);
    UserInterface ui(h, k_window);
    const Rect second = where("+0.20");
    ui.handle(Event::cursor_moved_to(second.center()));
    EXPECT_EQ(h.state.hovered_slot, 3u);
    // A slider drag on slot 4's card.
    const Point slider{second.x - 4.0f - 26.0f, second.center().y};
    ui.handle(Event::cursor_moved_to(slider));
    ui.handle(Event::pressed(MouseButton::left, slider));
    const auto begun = h.take_host();
    ASSERT_FALSE(begun.empty());
    EXPECT_EQ(begun.front(), "begin Mod 4 Amt");
    // The host frees slot 1: the cards move up; the drag ends on the slot it began on, and no
    // card keeps another slot's hover.
    h.matrix.slots[0].destination.set_plain(0);
    ui.resize({k_window.width + 1, k_window.height});
    EXPECT_EQ(h.take_host(), (std::vector<std::string>{"end Mod 4 Amt"}));
    EXPECT_EQ(h.state.hovered_slot, std::nullopt);
    ui.handle(Event::released(MouseButton::left, slider));
    EXPECT_TRUE(h.take_host().empty());
}

}  // namespace
