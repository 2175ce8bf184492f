// The effects rack's update and its window-wide filter, without a view: reorders, selection,
// hover bookkeeping, and every way a drag ends.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "karvel/src/params/fx/fx_params.h"
#include "wendral/src/fx_rack/fx_rack_state.h"

namespace {

using karvel::params::fx::EffectKind;
using karvel::params::fx::FxParams;
using runtime::Event;
using runtime::MouseButton;
using wendral::fx_rack::FxRackMsg;
using wendral::fx_rack::FxRackState;
using wendral::fx_rack::FxRackUpdate;
using wendral::fx_rack::k_no_effect;
using M = FxRackMsg;

// Applies an edit list to the parameters and returns the slot values it wrote.
std::vector<int> apply(const FxRackUpdate& r, const FxParams& fx) {
    std::vector<int> out;
    if (auto* e = std::get_if<FxRackUpdate::Edits>(&r.value))
        for (const auto& edit : e->edits) {
            edit.param.set_normalized(edit.normalized);
            out.push_back(static_cast<int>(edit.param.plain_value()));
        }
    return out;
}

void set_slots(FxParams& fx, const std::array<int, 8>& values) {
    for (std::size_t i = 0; i < 8; ++i) fx.slots[i].kind.set_plain(values[i]);
}

bool nothing(const FxRackUpdate& r) { return std::holds_alternative<FxRackUpdate::Nothing>(r.value); }

// A press on kind d's row and a release over row p.
FxRackUpdate drag(FxRackState& s, const FxParams& fx, std::uint8_t d, std::size_t p) {
    s.update({M::Press{d}}, fx);
    s.update({M::AnyPress{}}, fx);
    s.update({M::HoverRow{p}}, fx);
    return s.update({M::Release{}}, fx);
}

TEST(FxRackState, StartsOnDistortionWithNothingDraggedOrHovered) {
    const FxRackState s;
    EXPECT_EQ(s.selected_kind, 1);
    EXPECT_EQ(s.dragged_kind, k_no_effect);
    EXPECT_FALSE(s.hovered_row);
    EXPECT_EQ(s.accent, runtime::Color::hex(0xff8a3d));
}

TEST(FxRackState, ADropMovesTheEffectToTheHoveredRowAndWritesEverySlot) {
    struct Case {
        std::array<int, 8> slots;  // before
        std::uint8_t dragged;
        std::size_t row;
        std::vector<int> after;  // slot values written, slot 1 first
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 5, {1, 3, 4, 5, 6, 2, 7, 8}},  // 0 2 3 4 5 1 6 7
        {{1, 2, 3, 4, 5, 6, 7, 8}, 6, 0, {7, 1, 2, 3, 4, 5, 6, 8}},  // 6 0 1 2 3 4 5 7
        {{1, 2, 3, 4, 5, 6, 7, 8}, 0, 7, {2, 3, 4, 5, 6, 7, 8, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 7, 0, {8, 1, 2, 3, 4, 5, 6, 7}},
        // A repeated slot value and a missing kind are repaired first (order 5 0 2 1 3 4 6 7);
        // kind 2 onto row 1 takes kind 0's place, which moves one row toward kind 2's old one.
        {{6, 6, 1, 3, 2, 4, 5, 7}, 2, 1, {6, 3, 1, 2, 4, 5, 7, 8}},
    };
    for (const Case& c : cases) {
        FxParams fx;
        set_slots(fx, c.slots);
        FxRackState s;
        const FxRackUpdate r = drag(s, fx, c.dragged, c.row);
        ASSERT_TRUE(std::holds_alternative<FxRackUpdate::Edits>(r.value)) << int(c.dragged) << " -> " << c.row;
        EXPECT_EQ(std::get<FxRackUpdate::Edits>(r.value).edits.size(), 8u);
        EXPECT_EQ(apply(r, fx), c.after) << int(c.dragged) << " -> " << c.row;
        EXPECT_EQ(s.selected_kind, c.dragged);  // the selection stays on the moved effect
        EXPECT_EQ(s.dragged_kind, k_no_effect);
    }
}

TEST(FxRackState, AReleaseOnItsOwnRowOrOutsideTheRowsOnlySelects) {
    FxParams fx;
    FxRackState s;
    EXPECT_TRUE(nothing(drag(s, fx, 3, 3)));
    EXPECT_EQ(s.selected_kind, 3);
    EXPECT_EQ(s.dragged_kind, k_no_effect);

    // The last row left clears the hover; the release ends the drag with no edits, and a
    // later release does nothing either.
    s.update({M::Press{4}}, fx);
    s.update({M::HoverRow{4}}, fx);
    s.update({M::UnhoverRow{4}}, fx);
    EXPECT_TRUE(nothing(s.update({M::Release{}}, fx)));
    s.update({M::HoverRow{0}}, fx);
    EXPECT_TRUE(nothing(s.update({M::Release{}}, fx)));
    EXPECT_EQ(s.selected_kind, 4);
}

TEST(FxRackState, AnExitFromARowNoLongerHoveredChangesNothing) {
    FxParams fx;
    FxRackState s;
    s.update({M::HoverRow{2}}, fx);
    s.update({M::HoverRow{3}}, fx);  // entered before the old row reported its exit
    s.update({M::UnhoverRow{2}}, fx);
    EXPECT_EQ(s.hovered_row, 3u);
    s.update({M::UnhoverRow{3}}, fx);
    EXPECT_FALSE(s.hovered_row);
    // Rows and kinds past the rack are no rows of it.
    s.update({M::HoverRow{8}}, fx);
    s.update({M::Press{8}}, fx);
    EXPECT_FALSE(s.hovered_row);
    EXPECT_EQ(s.selected_kind, 1);
    EXPECT_EQ(s.dragged_kind, k_no_effect);
}

TEST(FxRackState, ADragEndsWithoutEditsOnCancelAndOnALaterPress) {
    FxParams fx;
    {
        FxRackState s;
        s.update({M::Press{1}}, fx);
        s.update({M::AnyPress{}}, fx);
        s.update({M::HoverRow{5}}, fx);
        s.update({M::Cancel{}}, fx);
        EXPECT_TRUE(nothing(s.update({M::Release{}}, fx)));
    }
    {
        // The release never came; the next press anywhere (a row's switch took it: no Press)
        // ends the old drag, so its release reorders nothing.
        FxRackState s;
        s.update({M::Press{1}}, fx);
        s.update({M::AnyPress{}}, fx);
        s.update({M::HoverRow{5}}, fx);
        s.update({M::AnyPress{}}, fx);
        EXPECT_EQ(s.dragged_kind, k_no_effect);
        EXPECT_TRUE(nothing(s.update({M::Release{}}, fx)));
    }
    {
        // A press on another row after a lost release starts that row's own drag.
        FxRackState s;
        s.update({M::Press{1}}, fx);
        s.update({M::AnyPress{}}, fx);
        s.update({M::Press{6}}, fx);
        s.update({M::AnyPress{}}, fx);
        s.update({M::HoverRow{0}}, fx);
        EXPECT_EQ(apply(s.update({M::Release{}}, fx), fx), (std::vector<int>{7, 1, 2, 3, 4, 5, 6, 8}));
    }
}

TEST(FxRackState, TheFilterHearsLeftReleasesAndPressesAndTheWaysADragIsLost) {
    using K = Event::Kind;
    auto kind_of = [](const Event& e) -> int {
        const auto m = wendral::fx_rack::rack_release_filter(e);
        return m ? static_cast<int>(m->value.index()) : -1;
    };
    const int release = 4, cancel = 5, any_press = 6, none = -1;
    Event left;
    left.kind = K::cursor_left;
    Event moved = Event::cursor_moved_to({10, 10});
    const std::pair<Event, int> cases[] = {
        {Event::released(MouseButton::left, {5, 5}), release},
        {Event::released(MouseButton::left, {-50, 900}), release},
        {Event::released(MouseButton::right, {5, 5}), none},
        {Event::released(MouseButton::middle, {5, 5}), none},
        {Event::pressed(MouseButton::left, {5, 5}), any_press},
        {Event::pressed(MouseButton::right, {5, 5}), none},
        {left, cancel},
        {Event::focus_lost_now(), cancel},
        {Event::key_down(runtime::NamedKey::escape), cancel},
        {Event::key_down(runtime::NamedKey::enter), none},
        {moved, none},
    };
    for (const auto& [event, expected] : cases) EXPECT_EQ(kind_of(event), expected) << int(event.kind);
}

}  // namespace
