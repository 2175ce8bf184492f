// The source strip, the source cards' route lists, the second-source texts and the drag ghost,
// driven through a small editor: a click arms, "Done" disarms, a drag onto a target writes the
// route, a drag released over nothing is dropped, and the ghost follows the cursor.
#include <gtest/gtest.h>

#include <functional>

#include "editor_runtime/src/core/user_interface.h"
#include "tests/wendral/modulation/mod_harness.h"
#include "wendral/src/modulation/source_strip.h"
#include "wendral/src/modulation/target_chips.h"

namespace {

using namespace mod_test;
using namespace runtime;
using namespace wendral::modulation;

constexpr Size k_window{1100, 300};

std::vector<std::string> strip_texts(ModHarness& h) {
    auto l = view_test::lay_out(h, k_window);
    return view_test::texts(*l.root);
}

Point centre_of(ModHarness& h, std::string_view text) {
    auto l = view_test::lay_out(h, k_window);
    auto r = view_test::text_bounds(l, text);
    EXPECT_TRUE(r) << text;
    return r ? r->center() : Point{};
}

void click(UserInterface& ui, Point p) {
    ui.handle(Event::cursor_moved_to(p));
    ui.handle(Event::pressed(MouseButton::left, p));
    ui.handle(Event::released(MouseButton::left, p));
}

TEST(SourceStrip, ReadsBothGroupsThenTheHint) {
    ModHarness h;
    EXPECT_EQ(strip_texts(h),
              (std::vector<std::string>{"Voice", "E1", "E2", "L1", "L2", "RN", "Play", "VL", "KT", "MW", "PB", "AT", "BR",
                                        "PD", "PL", "Click to arm, or drag onto a control"}));
    // Each chip's tooltip names its source.
    auto l = view_test::lay_out(h, k_window);
    const auto all = view_test::texts(*l.root, true);
    EXPECT_EQ(all[2], "Env 1");
    EXPECT_EQ(all.back(), "Click to arm, or drag onto a control");
}

TEST(SourceStrip, NoticeReplacesTheHintUntilItsDeadline) {
    ModHarness h;
    const auto now = ModUiState::Clock::now();
    h.state.notice = ModUiState::Notice{full_matrix_notice(), now + std::chrono::seconds(4)};
    auto shown = view_test::texts(*mod_strip(h.state, h.matrix.view(), StripPage::other, now));
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "All 8 slots are in use: clear one first");
    EXPECT_EQ(shown.back(), "Mod page");
    auto later = view_test::texts(*mod_strip(h.state, h.matrix.view(), StripPage::other, now + std::chrono::seconds(4)));
    EXPECT_EQ(later.back(), "Click to arm, or drag onto a control");
    // On the modulation page itself the notice offers no way there.
    auto on_page = view_test::texts(*mod_strip(h.state, h.matrix.view(), StripPage::modulation, now));
    EXPECT_EQ(on_page.back(), "All 8 slots are in use: clear one first");
}

// Arming a source while every slot is used, or filling the last slot while one is armed, puts
// the notice in the banner's place at once: no click or drag can add a route.
TEST(SourceStrip, ArmedOnAFullMatrixTheNoticeStandsInTheBannersPlace) {
    ModHarness h;
    for (std::size_t i = 0; i < 7; ++i) h.matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    UserInterface ui(h, k_window);
    click(ui, centre_of(h, "L1"));
    ASSERT_EQ(h.state.armed, k_lfo1);
    const std::vector<std::string> banner{"L1", "LFO 1", "Drag a control to set its LFO 1 amount; click to add or remove it",
                                          "Done"};
    const std::vector<std::string> notice{"L1", "LFO 1", "All 8 slots are in use: clear one first", "Mod page", "Done"};
    EXPECT_EQ(strip_texts(h), banner);
    // The last slot fills while the source is armed (the host, another route's drop).
    h.matrix.route(7, k_random, 20, 0.1f);
    EXPECT_EQ(strip_texts(h), notice);
    EXPECT_FALSE(h.state.current_notice()) << "shown from the matrix, with no timed notice";
    // Disarmed and armed again on the full matrix: the notice at once, and "Done" disarms.
    click(ui, centre_of(h, "Done"));
    EXPECT_EQ(strip_texts(h).back(), "Click to arm, or drag onto a control");
    click(ui, centre_of(h, "L1"));
    EXPECT_EQ(strip_texts(h), notice);
    // On the modulation page the notice offers no way there.
    h.strip_page = StripPage::modulation;
    EXPECT_EQ(strip_texts(h), (std::vector<std::string>{"L1", "LFO 1", "All 8 slots are in use: clear one first", "Done"}));
    // A slot freed: the banner is back.
    h.strip_page = StripPage::other;
    h.matrix.route(3, k_random, 0, 0.1f);
    EXPECT_EQ(strip_texts(h), banner);
    click(ui, centre_of(h, "Done"));
    EXPECT_EQ(h.state.armed, k_none);
}

TEST(SourceStrip, ClickArmsDoneDisarmsAndModPageOpensThePage) {
    ModHarness h;
    UserInterface ui(h, k_window);
    click(ui, centre_of(h, "L2"));
    EXPECT_EQ(h.state.armed, 3);
    EXPECT_EQ(strip_texts(h),
              (std::vector<std::string>{"L2", "LFO 2", "Drag a control to set its LFO 2 amount; click to add or remove it",
                                        "Done"}));
    click(ui, centre_of(h, "Done"));
    EXPECT_EQ(h.state.armed, k_none);
    EXPECT_EQ(strip_texts(h).front(), "Voice");
    // Clicking the armed chip in the banner disarms too.
    click(ui, centre_of(h, "KT"));
    EXPECT_EQ(h.state.armed, 5);
    click(ui, centre_of(h, "Key track"));
    EXPECT_EQ(h.state.armed, k_none);
    // The notice's button.
    h.state.notice = ModUiState::Notice{full_matrix_notice(), ModUiState::Clock::now() + std::chrono::seconds(60)};
    ui.resize({k_window.width + 1, k_window.height});
    click(ui, centre_of(h, "Mod page"));
    EXPECT_EQ(h.page_shown, 1);
    EXPECT_FALSE(h.state.notice);
}

// An empty matrix, and a page of two target chips under the strip.
ModHarness& show_two_target_chips(ModHarness& h) {
    static constexpr std::uint8_t targets[] = {1, 2};
    h.matrix.clear();
    h.page = [](const ModUiState& s, ModSlots slots) { return mod_target_chips(s, targets, slots); };
    return h;
}

// Moves the mouse to `at` and presses there.
void strip_press_at(UserInterface& ui, Point at) {
    ui.handle(Event::cursor_moved_to(at));
    ui.handle(Event::pressed(MouseButton::left, at));
}

// The two target chips shown, and the mouse pressed on the strip's L1 chip, not yet dragged.
struct L1PressedOverChips {
    ModHarness h;
    UserInterface ui{show_two_target_chips(h), k_window};
    Point from = centre_of(h, "L1");
    Point amp = centre_of(h, "Amp");
    L1PressedOverChips() { strip_press_at(ui, from); }
};

TEST(SourceStrip, DragOntoATargetWritesTheRouteAndTheGhostFollows) {
    L1PressedOverChips pressed;
    auto& [h, ui, from, over] = pressed;
    ui.handle(Event::cursor_moved_to({from.x + 30, from.y - 20}));
    EXPECT_EQ(h.state.dragged, 2);
    {
        auto l = view_test::lay_out(h, k_window);
        auto overlay = l.root->overlay(l.tree, l.layout);
        ASSERT_TRUE(overlay);
        const Rect ghost = overlay->layout(k_window).bounds;
        EXPECT_FLOAT_EQ(ghost.x, from.x + 30 + 12);
        EXPECT_FLOAT_EQ(ghost.y, from.y - 20 + 8);
        EXPECT_FLOAT_EQ(ghost.height, 22);
    }
    ui.handle(Event::cursor_moved_to(over));
    ui.handle(Event::released(MouseButton::left, over));
    EXPECT_EQ(h.take_answers(), (std::vector<std::string>{"edits 6"}));
    const auto host = h.take_host();
    ASSERT_EQ(host.size(), 18u);
    EXPECT_EQ(host[0], "begin Mod 1 Src");
    EXPECT_EQ(host[1], "set Mod 1 Src 0.1667");
    EXPECT_EQ(host[4], "set Mod 1 Dst 0.0625");
    EXPECT_EQ(host[7], "set Mod 1 Amt 0.75");
    EXPECT_EQ(host[17], "end Mod 1 Bypass");
    EXPECT_EQ(h.state.dragged, k_none);
    EXPECT_EQ(h.state.armed, k_none);
    auto l = view_test::lay_out(h, k_window);
    EXPECT_FALSE(l.root->overlay(l.tree, l.layout));  // no ghost once the drag ended
}

TEST(SourceStrip, DragReleasedOverNothingIsDroppedAndTheGhostVanishes) {
    ModHarness h;
    UserInterface ui(h, k_window);
    const Point from = centre_of(h, "PB");
    ui.handle(Event::cursor_moved_to(from));
    ui.handle(Event::pressed(MouseButton::left, from));
    ui.handle(Event::cursor_moved_to({from.x + 5, from.y + 100}));
    ui.handle(Event::released(MouseButton::left, {from.x + 5, from.y + 100}));
    EXPECT_TRUE(h.take_answers().empty());
    EXPECT_EQ(h.state.dragged, k_none);
    EXPECT_EQ(h.state.armed, k_none);
    auto l = view_test::lay_out(h, k_window);
    EXPECT_FALSE(l.root->overlay(l.tree, l.layout));
}

// A drag whose release never came (another window took the mouse) ends at the loss of the
// focus or at the next press: the ghost goes and the next click on a target routes nothing.
// A press that starts a new drag keeps it.
TEST(SourceStrip, ADragWhoseReleaseWasLostEndsAtFocusLossOrTheNextPress) {
    const struct {
        const char* way;
        std::function<void(UserInterface&, Point)> lose;
    } ways[] = {
        {"focus lost", [](UserInterface& ui, Point) { ui.handle(Event::focus_lost_now()); }},
        {"press", [](UserInterface& ui, Point at) { ui.handle(Event::pressed(MouseButton::left, at)); }},
    };
    for (const auto& w : ways) {
        L1PressedOverChips pressed;
        auto& [h, ui, from, amp] = pressed;
        ui.handle(Event::cursor_moved_to(amp));
        ASSERT_EQ(h.state.dragged, k_lfo1) << w.way;
        w.lose(ui, amp);  // the release is lost
        EXPECT_EQ(h.state.dragged, k_none) << w.way;
        {
            auto l = view_test::lay_out(h, k_window);
            EXPECT_FALSE(l.root->overlay(l.tree, l.layout)) << w.way;  // the ghost is gone
        }
        click(ui, amp);  // an ordinary click on the target
        EXPECT_TRUE(h.take_host().empty()) << w.way;
        EXPECT_EQ(used_slot_count(mod_slot_snapshot(h.matrix.view())), 0u) << w.way;
        EXPECT_EQ(h.state.armed, k_none) << w.way;

        // A new drag after the lost one: its own press keeps it, and it routes.
        strip_press_at(ui, from);
        ui.handle(Event::cursor_moved_to(amp));
        ui.handle(Event::released(MouseButton::left, amp));
        EXPECT_EQ(h.take_answers().back(), "edits 6") << w.way;
    }
}

TEST(SourceCard, RouteListNamesEachActiveDestinationOnce) {
    Matrix m;
    m.clear()
        .route(0, 2, 1, 0.5f)        // LFO 1 to Pitch
        .route(1, 2, 1, -0.2f)       // again: listed once
        .route(2, 2, 2, 0.1f)        // LFO 1 to Amp
        .route(3, 2, 7, 0.4f, true)  // bypassed: not listed
        .route(4, 2, 8, 0.0f)        // amount 0: not listed
        .route(5, 3, 9, 0.4f);       // another source
    m.slots[6].source.set_plain(2);  // a free slot of the source
    const auto snap = mod_slot_snapshot(m.view());
    EXPECT_EQ(source_route_list(tarnel::widgets::editor::mod_instrument(), snap, 2), "\xE2\x86\x92 Pitch, Amp");
    EXPECT_EQ(source_route_list(tarnel::widgets::editor::mod_instrument(), snap, 0), "");
    m.route(7, 2, 3, std::nanf(""));
    EXPECT_EQ(source_route_list(tarnel::widgets::editor::mod_instrument(), mod_slot_snapshot(m.view()), 2),
              "\xE2\x86\x92 Pitch, Amp");
}

TEST(SourceCard, SecondSourceTexts) {
    EXPECT_EQ(mod_source_short_name(0), "\xE2\x80\x94");
    EXPECT_EQ(mod_source_short_name(13), "\xC3\x97 PL");
    EXPECT_EQ(mod_source_short_name(3), "\xC3\x97 L1");
    EXPECT_EQ(mod_source_short_name(14), "\xE2\x80\x94");
    EXPECT_EQ(mod_source_short_name(-1), "\xE2\x80\x94");
}

}  // namespace
