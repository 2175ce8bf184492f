// The modulation model: arming by click, dropping on a target, the full-matrix notice, the
// flash, armed clicks that add and remove, Add, removal, Escape, hover bookkeeping, the
// highlight rules, the snapshot's mapping and the window-wide event filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tarnel/src/widgets/editor/mod_views_instrument.h"
#include "tests/wendral/modulation/matrix_fixture.h"
#include "wendral/src/modulation/mod_ui_state.h"

namespace {

using namespace wendral::modulation;
using namespace mod_test;
using Clock = ModUiState::Clock;

struct ModelFixture : ::testing::Test {
    Matrix matrix;
    ModUiState state = ModUiState::initial(nullptr, nullptr, tarnel::widgets::editor::mod_instrument());
    Clock::time_point t0 = Clock::now();

    ModUpdate send(ModMsg::Variant m, Clock::time_point now) { return state.update({std::move(m)}, matrix.view(), now); }
    ModUpdate send(ModMsg::Variant m) { return send(std::move(m), t0); }
    // Press on a source chip at `from` and release at `to`, over `dest` (none: over nothing).
    ModUpdate drag(std::uint8_t source, runtime::Point from, runtime::Point to, std::uint8_t dest = k_none) {
        send(ModMsg::CursorMoved{from});
        send(ModMsg::StartDrag{source});
        send(ModMsg::CursorMoved{to});
        if (dest != k_none) send(ModMsg::HoverDest{dest});
        auto r = send(ModMsg::PointerReleased{});
        if (dest != k_none) send(ModMsg::UnhoverDest{dest});
        return r;
    }
    static const std::vector<ParamEdit>* edits(const ModUpdate& u) {
        const auto* e = std::get_if<ModUpdate::Edits>(&u.value);
        return e ? &e->edits : nullptr;
    }
    static bool nothing(const ModUpdate& u) { return std::holds_alternative<ModUpdate::Nothing>(u.value); }
};

TEST_F(ModelFixture, ClickArmsDisarmsAndMovesTheArm) {
    EXPECT_TRUE(nothing(drag(k_lfo1, {10, 10}, {14, 10})));  // exactly 4 px: a click
    EXPECT_EQ(state.armed, k_lfo1);
    EXPECT_EQ(state.dragged, k_none);
    drag(k_lfo1, {10, 10}, {10, 10});
    EXPECT_EQ(state.armed, k_none);
    drag(k_lfo1, {10, 10}, {10, 10});
    drag(k_lfo2, {30, 10}, {32, 12});
    EXPECT_EQ(state.armed, k_lfo2);
    // 4.01 px is a drag dropped over nothing: the arm stays as it was.
    drag(k_env1, {10, 10}, {14.01f, 10});
    EXPECT_EQ(state.armed, k_lfo2);
    EXPECT_EQ(state.dragged, k_none);
}

TEST_F(ModelFixture, DropRoutesIntoTheFirstFreeSlotWritingTheWholeSlot) {
    // Slot 2 was used before and freed: it still holds a second source, flip and bypass.
    matrix.route(1, k_random, k_amp, -0.7f, true, true, k_lfo2);
    send(ModMsg::RemoveSlot{1});
    matrix.slots[1].destination.set_plain(0);
    const auto r = drag(k_lfo1, {10, 10}, {200, 80}, k_detune);
    ASSERT_TRUE(edits(r));
    const auto& e = *edits(r);
    const auto& slot = matrix.slots[1];
    ASSERT_EQ(e.size(), 6u);
    EXPECT_TRUE(e[0].param == karvel::params::ParamRef(slot.source));
    EXPECT_FLOAT_EQ(e[0].normalized, 2.0f / 12.0f);
    EXPECT_TRUE(e[1].param == karvel::params::ParamRef(slot.destination));
    EXPECT_FLOAT_EQ(e[1].normalized, 7.0f / 32.0f);
    EXPECT_TRUE(e[2].param == karvel::params::ParamRef(slot.amount));
    EXPECT_FLOAT_EQ(e[2].normalized, 0.75f);  // amount 0.5
    EXPECT_TRUE(e[3].param == karvel::params::ParamRef(slot.via));
    EXPECT_FLOAT_EQ(e[3].normalized, 0.0f);
    EXPECT_TRUE(e[4].param == karvel::params::ParamRef(slot.flip));
    EXPECT_FLOAT_EQ(e[4].normalized, 0.0f);
    EXPECT_TRUE(e[5].param == karvel::params::ParamRef(slot.bypass));
    EXPECT_FLOAT_EQ(e[5].normalized, 0.0f);
    matrix.apply(e);
    const auto v = mod_slot_snapshot(matrix.view())[1];
    EXPECT_EQ(v.source, k_lfo1);
    EXPECT_EQ(v.destination, k_detune);
    EXPECT_FLOAT_EQ(v.amount, 0.5f);
    EXPECT_EQ(v.second_source, k_none);
    EXPECT_FALSE(v.flipped);
    EXPECT_FALSE(v.bypassed);
    EXPECT_EQ(state.armed, k_none);  // a drop never arms
}

// Routes removed from lower slots leave holes under used ones: a drop, an armed click and Add
// fill the lowest hole and leave every other route as it was.
TEST_F(ModelFixture, EveryWayOfRoutingFillsTheLowestHoleAndKeepsTheOtherRoutes) {
    const struct {
        std::vector<std::size_t> used;
        std::size_t expected;
    } layouts[] = {
        {{1}, 0}, {{0, 2}, 1}, {{1, 2, 3}, 0}, {{0, 1, 3, 4, 5}, 2}, {{0, 1, 2, 3, 4, 5, 7}, 6}, {{1, 2, 3, 4, 5, 6, 7}, 0},
    };
    const struct {
        const char* way;
        std::function<ModUpdate(ModelFixture&)> route;
    } ways[] = {
        {"drop",
         [](ModelFixture& f) {
             return f.drag(k_lfo1, {0, 0}, {60, 0}, k_pitch);
         }},
        {"armed click",
         [](ModelFixture& f) {
             f.state.armed = k_lfo1;
             auto r = f.send(ModMsg::ClickDest{k_pitch});
             f.state.armed = k_none;
             return r;
         }},
        {"add", [](ModelFixture& f) { return f.send(ModMsg::Add{}); }},
    };
    for (const auto& w : ways)
        for (const auto& l : layouts) {
            matrix.clear();
            for (const std::size_t i : l.used) matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
            const auto r = w.route(*this);
            ASSERT_TRUE(edits(r)) << w.way;
            ASSERT_EQ(edits(r)->size(), 6u) << w.way;
            EXPECT_TRUE((*edits(r))[0].param == karvel::params::ParamRef(matrix.slots[l.expected].source))
                << w.way << ", hole " << l.expected;
            matrix.apply(*edits(r));
            const ModSnapshot after = mod_slot_snapshot(matrix.view());
            for (const std::size_t i : l.used) {
                EXPECT_EQ(after[i].source, k_random) << w.way << ", slot " << i;
                EXPECT_EQ(after[i].destination, 10 + i) << w.way << ", slot " << i;
            }
            EXPECT_EQ(used_slot_count(after), l.used.size() + 1) << w.way;
        }
}

TEST_F(ModelFixture, DropOnARoutedPairFlashesItForThreeSeconds) {
    // Slot 1 routes the mod wheel to vibrato depth from the start; bypass makes no difference.
    matrix.slots[0].bypass.set_plain(1.0f);
    EXPECT_TRUE(nothing(drag(k_mw, {0, 0}, {100, 0}, k_vib_depth)));
    ASSERT_TRUE(state.flash);
    const ModSnapshot snap = mod_slot_snapshot(matrix.view());
    EXPECT_TRUE(mod_dest_highlighted(state, k_vib_depth, snap, t0 + std::chrono::milliseconds(2999)));
    EXPECT_FALSE(mod_dest_highlighted(state, k_vib_depth, snap, t0 + std::chrono::seconds(3)));
    EXPECT_FALSE(mod_dest_highlighted(state, k_detune, snap, t0));
    state.clear_page_hover();
    EXPECT_FALSE(state.flash);
}

TEST_F(ModelFixture, FullMatrixShowsTheNoticeForFourSeconds) {
    for (std::size_t i = 0; i < 8; ++i) matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    EXPECT_TRUE(nothing(drag(k_lfo1, {0, 0}, {50, 0}, k_pitch)));
    ASSERT_TRUE(state.current_notice(t0));
    EXPECT_EQ(state.current_notice(t0)->text, "All 8 slots are in use: clear one first");
    EXPECT_TRUE(state.current_notice(t0 + std::chrono::milliseconds(3999)));
    EXPECT_FALSE(state.current_notice(t0 + std::chrono::seconds(4)));  // still held, no longer shown
    EXPECT_TRUE(state.notice);
    // An armed click on a target gives the same notice; Add gives nothing.
    state.notice.reset();
    drag(k_lfo1, {0, 0}, {0, 0});
    EXPECT_TRUE(nothing(send(ModMsg::ClickDest{k_amp})));
    EXPECT_TRUE(state.current_notice(t0));
    state.notice.reset();
    EXPECT_TRUE(nothing(send(ModMsg::Add{})));
    EXPECT_FALSE(state.notice);
    // "Mod page" drops the notice and asks for the page.
    drag(k_lfo1, {0, 0}, {50, 0}, k_pitch);
    EXPECT_TRUE(std::holds_alternative<ModUpdate::ShowModPage>(send(ModMsg::OpenModPage{}).value));
    EXPECT_FALSE(state.notice);
}

// The editor asks at every refresh: a flash or notice keeps the view being rebuilt while it shows
// and once more when its time is up, then it is forgotten and a still view can stand again.
TEST_F(ModelFixture, TimedMarksAskForViewsUntilTheyEndAndAreThenForgotten) {
    EXPECT_FALSE(state.end_timed_marks(t0));
    drag(k_mw, {0, 0}, {100, 0}, k_vib_depth);  // slot 1 already routes it: a flash
    for (std::size_t i = 1; i < 8; ++i) matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    drag(k_lfo1, {0, 0}, {50, 0}, k_pitch);  // no free slot: the notice
    ASSERT_TRUE(state.flash && state.notice);
    EXPECT_TRUE(state.end_timed_marks(t0 + std::chrono::milliseconds(2999)));
    EXPECT_TRUE(state.flash && state.notice);
    EXPECT_TRUE(state.end_timed_marks(t0 + std::chrono::seconds(3)));  // the flash ends
    EXPECT_FALSE(state.flash);
    EXPECT_TRUE(state.notice);
    EXPECT_TRUE(state.end_timed_marks(t0 + std::chrono::seconds(4)));  // the notice ends
    EXPECT_FALSE(state.notice);
    EXPECT_FALSE(state.end_timed_marks(t0 + std::chrono::seconds(4)));
}

TEST_F(ModelFixture, ArmedClickAddsAndRemovesEverySlotOfThePair) {
    matrix.clear();
    drag(k_lfo1, {0, 0}, {0, 0});
    ASSERT_EQ(state.armed, k_lfo1);
    auto r = send(ModMsg::ClickDest{k_amp});
    ASSERT_TRUE(edits(r));
    EXPECT_FLOAT_EQ((*edits(r))[2].normalized, 0.75f);  // amount 0.5 in the first slot
    matrix.apply(*edits(r));
    matrix.route(4, k_lfo1, k_amp, 0.2f, true);  // a second, bypassed route of the same pair
    matrix.route(2, k_lfo2, k_amp, 0.3f);        // another source: stays
    r = send(ModMsg::ClickDest{k_amp});
    ASSERT_TRUE(edits(r));
    ASSERT_EQ(edits(r)->size(), 2u);
    EXPECT_TRUE((*edits(r))[0].param == karvel::params::ParamRef(matrix.slots[0].destination));
    EXPECT_TRUE((*edits(r))[1].param == karvel::params::ParamRef(matrix.slots[4].destination));
    for (const auto& e : *edits(r)) EXPECT_FLOAT_EQ(e.normalized, 0.0f);
    EXPECT_EQ(state.armed, k_lfo1);  // the arm stays through any number of clicks
    // Nothing armed: a click on a target does nothing.
    send(ModMsg::Escape{});
    EXPECT_TRUE(nothing(send(ModMsg::ClickDest{k_amp})));
}

TEST_F(ModelFixture, AddWritesTheFirstUnroutedPairWithAmountZero) {
    matrix.clear();
    matrix.slots[0].bypass.set_plain(1.0f);  // a freed slot's leftovers are cleared by Add too
    auto r = send(ModMsg::Add{});
    ASSERT_TRUE(edits(r));
    auto& e = *edits(r);
    EXPECT_TRUE(e[0].param == karvel::params::ParamRef(matrix.slots[0].source));
    EXPECT_FLOAT_EQ(e[0].normalized, 0.0f);          // Env 1
    EXPECT_FLOAT_EQ(e[1].normalized, 1.0f / 32.0f);  // Pitch
    EXPECT_FLOAT_EQ(e[2].normalized, 0.5f);          // amount 0
    EXPECT_FLOAT_EQ(e[5].normalized, 0.0f);          // bypass off
    matrix.apply(e);
    r = send(ModMsg::Add{});  // (Env 1, Pitch) taken: Env 1 to Amp in the next free slot
    ASSERT_TRUE(edits(r));
    EXPECT_TRUE((*edits(r))[0].param == karvel::params::ParamRef(matrix.slots[1].source));
    EXPECT_FLOAT_EQ((*edits(r))[1].normalized, 2.0f / 32.0f);
    // The instrument's default matrix uses slot 1: Add goes to slot 2.
    Matrix fresh;
    ModUiState s = ModUiState::initial(nullptr, nullptr, tarnel::widgets::editor::mod_instrument());
    r = s.update({ModMsg::Add{}}, fresh.view(), t0);
    ASSERT_TRUE(edits(r));
    EXPECT_TRUE((*edits(r))[0].param == karvel::params::ParamRef(fresh.slots[1].source));
    // With every pair of Env 1 routed the search moves on to Env 2.
    ModSnapshot all{};
    for (auto& v : all) v = {0.1f, 0, k_none, 0, false, false};
    EXPECT_EQ(next_unrouted_pair(all), (std::pair<std::uint8_t, std::uint8_t>{0, 1}));
    EXPECT_EQ(next_unrouted_pair(all, 0, 32), (std::pair<std::uint8_t, std::uint8_t>{1, 1}));
    EXPECT_EQ(next_unrouted_pair(all, 12, 32), std::nullopt);
}

TEST_F(ModelFixture, RemoveSlotTurnsOnlyTheDestinationOffAndIgnoresBadIndices) {
    auto r = send(ModMsg::RemoveSlot{0});
    ASSERT_TRUE(edits(r));
    ASSERT_EQ(edits(r)->size(), 1u);
    EXPECT_TRUE((*edits(r))[0].param == karvel::params::ParamRef(matrix.slots[0].destination));
    EXPECT_FLOAT_EQ((*edits(r))[0].normalized, 0.0f);
    EXPECT_TRUE(nothing(send(ModMsg::RemoveSlot{8})));
    EXPECT_TRUE(nothing(send(ModMsg::RemoveSlot{static_cast<std::size_t>(-1)})));
    send(ModMsg::HoverSlot{12});
    EXPECT_FALSE(state.hovered_slot);
}

TEST_F(ModelFixture, EscapeEndsTheDragFirstAndCancelledDragsDropNothing) {
    drag(k_lfo2, {0, 0}, {0, 0});
    send(ModMsg::StartDrag{k_env1});
    send(ModMsg::Escape{});
    EXPECT_EQ(state.dragged, k_none);
    EXPECT_EQ(state.armed, k_lfo2);
    send(ModMsg::Escape{});
    EXPECT_EQ(state.armed, k_none);
    // The cursor leaves the window: the drag is over and the release does nothing.
    send(ModMsg::StartDrag{k_env1});
    send(ModMsg::HoverDest{k_amp});
    send(ModMsg::CancelDrag{});
    EXPECT_TRUE(nothing(send(ModMsg::PointerReleased{})));
    EXPECT_EQ(state.armed, k_none);
    // A source byte outside the table starts nothing.
    send(ModMsg::StartDrag{13});
    EXPECT_EQ(state.dragged, k_none);
}

TEST_F(ModelFixture, HoverExitsOnlyClearTheirOwnTarget) {
    send(ModMsg::HoverDest{k_pitch});
    send(ModMsg::HoverDest{k_amp});  // entered before the last one's exit arrived
    send(ModMsg::UnhoverDest{k_pitch});
    EXPECT_EQ(state.hovered_dest, k_amp);
    send(ModMsg::UnhoverDest{k_amp});
    EXPECT_EQ(state.hovered_dest, k_none);
    send(ModMsg::HoverSlot{3});
    send(ModMsg::HoverSlot{4});
    send(ModMsg::UnhoverSlot{3});
    EXPECT_EQ(state.hovered_slot, 4u);
    send(ModMsg::HoverSource{k_lfo1});
    send(ModMsg::UnhoverSource{k_lfo2});
    EXPECT_EQ(state.hovered_source, k_lfo1);
}

TEST_F(ModelFixture, HighlightRules) {
    matrix.clear().route(3, k_lfo1, 4, 0.5f).route(5, k_env1, k_amp, 0.0f, true);
    const ModSnapshot snap = mod_slot_snapshot(matrix.view());
    auto lit = [&](std::uint8_t d) { return mod_dest_highlighted(state, d, snap, t0); };
    EXPECT_FALSE(lit(4));
    send(ModMsg::HoverSlot{3});  // a hovered route card lights its destination
    EXPECT_TRUE(lit(4));
    EXPECT_FALSE(lit(k_amp));
    send(ModMsg::UnhoverSlot{3});
    send(ModMsg::HoverDest{k_pitch});  // a hovered target lights only under a dragged source
    EXPECT_FALSE(lit(k_pitch));
    send(ModMsg::StartDrag{k_env1});
    EXPECT_TRUE(lit(k_pitch));
    send(ModMsg::CancelDrag{});
    send(ModMsg::HoverSource{k_env1});  // a hovered source lights where it goes, bypassed too
    EXPECT_TRUE(lit(k_amp));
    EXPECT_FALSE(lit(4));
}

TEST(ModSnapshot, MapsValuesOutsideTheirRangesToNone) {
    Matrix m;
    m.route(0, k_lfo2, 32, -0.25f, true, true, 12);
    m.slots[1].destination.set_plain(0);
    const auto s = mod_slot_snapshot(m.view());
    EXPECT_EQ(s[0].source, k_lfo2);
    EXPECT_EQ(s[0].destination, 32);
    EXPECT_EQ(s[0].second_source, 12);
    EXPECT_FLOAT_EQ(s[0].amount, -0.25f);
    EXPECT_TRUE(s[0].flipped);
    EXPECT_TRUE(s[0].bypassed);
    EXPECT_FALSE(s[1].used());
    EXPECT_EQ(s[1].second_source, k_none);
    EXPECT_EQ(used_slot_count(s), 1u);
}

TEST(ModEventFilter, CursorLeavePressReleaseEscapeAndFocusLoss) {
    using runtime::Event;
    using runtime::MouseButton;
    auto kind = [](const Event& e) { return mod_event_filter(e) ? mod_event_filter(e)->value.index() : 99u; };
    EXPECT_EQ(kind(Event::cursor_moved_to({3, 4})), ModMsg::Variant(ModMsg::CursorMoved{}).index());
    EXPECT_EQ(std::get<ModMsg::CursorMoved>(mod_event_filter(Event::cursor_moved_to({3, 4}))->value).position,
              (runtime::Point{3, 4}));
    Event left;
    left.kind = Event::Kind::cursor_left;
    EXPECT_EQ(kind(left), ModMsg::Variant(ModMsg::CancelDrag{}).index());
    EXPECT_EQ(kind(Event::released(MouseButton::left, {1, 1})), ModMsg::Variant(ModMsg::PointerReleased{}).index());
    EXPECT_EQ(kind(Event::released(MouseButton::right, {1, 1})), 99u);
    EXPECT_EQ(kind(Event::pressed(MouseButton::left, {1, 1})), ModMsg::Variant(ModMsg::PointerPressed{}).index());
    EXPECT_EQ(kind(Event::pressed(MouseButton::right, {1, 1})), 99u);
    EXPECT_EQ(kind(Event::focus_lost_now()), ModMsg::Variant(ModMsg::CancelDrag{}).index());
    EXPECT_EQ(kind(Event::key_down(runtime::NamedKey::escape)), ModMsg::Variant(ModMsg::Escape{}).index());
    EXPECT_EQ(kind(Event::key_down(runtime::NamedKey::enter)), 99u);
    EXPECT_EQ(kind(Event::key_up(runtime::NamedKey::escape)), 99u);
}

TEST(ModSources, VocabularyAndLookupsOutsideTheTable) {
    EXPECT_EQ(source_tag(0), "E1");
    EXPECT_EQ(source_tag(12), "PL");
    EXPECT_EQ(source_tag(13), "");
    EXPECT_EQ(source_tag(k_none), "");
    EXPECT_EQ(source_name(5), "Key track");
    EXPECT_EQ(source_colour(2), runtime::Color::hex(0xcb63b6));
    EXPECT_EQ(source_colour(200), runtime::Color::hex(0x9aa0a8));
    EXPECT_FLOAT_EQ(source_colour(0).g, 138.0f / 255.0f);
    const bool bipolar[13] = {false, false, true, true, false, true, false, true, false, true, false, false, false};
    for (std::uint8_t s = 0; s < 13; ++s) EXPECT_EQ(source_is_bipolar(s), bipolar[s]) << int(s);
    EXPECT_EQ(tarnel::widgets::editor::mod_instrument().destination_name(3), "Line 1 Timbre");
    EXPECT_EQ(tarnel::widgets::editor::mod_instrument().destination_name(32), "FX EQ High Gain");
    EXPECT_EQ(tarnel::widgets::editor::mod_instrument().destination_name(40), "Off");
}

TEST(ModUiStateTest, StateWithoutInstrumentNamesNothingAndMovesNothing) {
    const ModUiState s;  // before the application hands it the instrument
    karvel::params::FloatParameter p("P", 4.0f, karvel::params::ValueRange::linear(0.0f, 10.0f));
    EXPECT_EQ(s.instrument->destination_name(3), "Off");
    EXPECT_EQ(s.instrument->amount_text(true, 0.5f), "");
    EXPECT_EQ(s.instrument->modulated_value(p, 4.0f, 0.5f), 4.0f);
}

}  // namespace
