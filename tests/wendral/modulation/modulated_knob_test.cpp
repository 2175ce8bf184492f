// Modulated knobs and target chips: the summed range mapped onto the knob, route colours,
// the ring parameter and hint, the armed edits (add, remove every slot of the pair, full
// matrix), the dashed and solid rings, the live value, the popover, and the effect knobs'
// live values.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor_runtime/src/core/user_interface.h"
#include "karvel/src/params/fx/fx_mod_targets.h"
#include "karvel/src/params/fx/fx_params.h"
#include "karvel/src/params/model/int_value_range.h"
#include "tests/wendral/modulation/mod_harness.h"
#include "wendral/src/modulation/modulated_knob.h"
#include "wendral/src/modulation/target_chips.h"
#include "wendral/src/widgets/controls/knob.h"

namespace {

using namespace mod_test;
using namespace runtime;
using namespace wendral::modulation;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using wendral::widgets::Knob;

Knob* find_knob(Widget& w) {
    if (auto* k = dynamic_cast<Knob*>(&w)) return k;
    for (auto* c : w.children())
        if (auto* k = find_knob(*c)) return k;
    return nullptr;
}

struct KnobFixture : ::testing::Test {
    Matrix matrix;
    ModUiState state = ModUiState::initial(nullptr, nullptr, tarnel::widgets::editor::mod_instrument());
    IntParameter depth{"Vib Depth", 40, IntValueRange::linear(0, 99)};
    IntParameter fine{"Detune Fine", 0, IntValueRange::linear(-60, 60)};
    Element element;

    void SetUp() override { matrix.clear(); }
    // Builds the knob on `destination` and returns it with the fields the builder filled.
    Knob& build(std::uint8_t destination) {
        const IntParameter& p = destination == k_detune ? fine : depth;
        element = modulated_knob(state, std::make_unique<Knob>(p), destination, matrix.view());
        Knob* k = find_knob(*element);
        EXPECT_TRUE(k);
        return *k;
    }
    static std::pair<float, float> ends(const Knob& k) {
        EXPECT_TRUE(k.mod_range);
        return k.mod_range ? std::pair{k.mod_range->min, k.mod_range->max} : std::pair{-1.0f, -1.0f};
    }
};

TEST(KnobModRange, SourceSwingSecondSourceAndBypass) {
    const struct {
        ModSlotView v;
        float lo, hi;
    } cases[] = {
        {{0.5f, 8, k_none, k_lfo1, false, false}, -0.5f, 0.5f},   // bipolar source
        {{0.5f, 8, k_none, k_lfo1, true, false}, 0.0f, 0.5f},     // flipped: one way
        {{-1.0f, 7, k_none, k_mw, false, false}, -1.0f, 0.0f},    // unipolar, negative amount
        {{-1.0f, 7, k_none, k_mw, true, false}, -1.0f, 1.0f},     // unipolar flipped: both ways
        {{-1.0f, 7, k_random, k_mw, false, false}, -1.0f, 1.0f},  // a bipolar second source
        {{0.5f, 7, k_env1, k_mw, false, false}, 0.0f, 0.5f},      // a unipolar second source
        {{0.5f, 8, k_none, k_lfo1, false, true}, 0.0f, 0.0f},     // bypassed
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = knob_mod_range(c.v);
        EXPECT_FLOAT_EQ(lo, c.lo) << int(c.v.source) << c.v.flipped;
        EXPECT_FLOAT_EQ(hi, c.hi) << int(c.v.source) << c.v.flipped;
    }
}

TEST_F(KnobFixture, RangeIsMappedOntoTheKnobAndClamped) {
    matrix.route(0, k_lfo1, k_vib_depth, 0.5f);
    auto [lo, hi] = ends(build(k_vib_depth));
    EXPECT_FLOAT_EQ(lo, 0.0f);           // 40 - 49.5 held at 0
    EXPECT_FLOAT_EQ(hi, 90.0f / 99.0f);  // 40 + 49.5 rounded
    matrix.route(0, k_lfo1, k_vib_depth, 0.5f, false, true);
    std::tie(lo, hi) = ends(build(k_vib_depth));
    EXPECT_FLOAT_EQ(lo, 40.0f / 99.0f);
    EXPECT_FLOAT_EQ(hi, 90.0f / 99.0f);

    matrix.route(1, k_mw, k_detune, -1.0f);
    std::tie(lo, hi) = ends(build(k_detune));
    EXPECT_FLOAT_EQ(lo, 0.0f);  // -60
    EXPECT_FLOAT_EQ(hi, 0.5f);  // 0
    matrix.route(1, k_mw, k_detune, -1.0f, false, false, k_random);
    std::tie(lo, hi) = ends(build(k_detune));
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    // Two routes add up and stay within -60..60.
    matrix.route(2, k_mw, k_detune, 1.0f);
    std::tie(lo, hi) = ends(build(k_detune));
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
}

TEST_F(KnobFixture, ColoursRingHintAndBypassedRoutes) {
    matrix.route(2, k_lfo1, k_vib_depth, 0.3f, true).route(5, k_lfo1, k_vib_depth, 0.1f);
    Knob& one = build(k_vib_depth);
    ASSERT_TRUE(one.mod_range);
    EXPECT_EQ(one.mod_range->colors, (std::vector<Color>{source_colour(k_lfo1)}));
    EXPECT_EQ(one.ring_param, &matrix.slots[2].amount);  // the lowest slot, bypassed or not
    EXPECT_FALSE(one.armed);
    EXPECT_FALSE(one.dashed_ring);
    EXPECT_FALSE(one.live_value);  // no feed
    auto all = view_test::texts(*element, true);
    EXPECT_NE(std::find(all.begin(), all.end(), "Drag the ring: LFO 1 amount"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "LFO 1 \xE2\x86\x92 Vibrato Depth"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "slot 3"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "+0.30"), all.end());
    // Only bypassed routes: a dot at the knob's value.
    matrix.slots[5].bypass.set_plain(1);
    const auto [lo, hi] = ends(build(k_vib_depth));
    EXPECT_FLOAT_EQ(lo, 40.0f / 99.0f);
    EXPECT_FLOAT_EQ(hi, 40.0f / 99.0f);
    // A second source's route: the arc turns neutral (two colours).
    matrix.route(6, k_lfo2, k_vib_depth, 0.2f);
    EXPECT_EQ(build(k_vib_depth).mod_range->colors.size(), 2u);
    // No route: nothing to draw, no ring, no popover.
    matrix.clear();
    Knob& none = build(k_vib_depth);
    EXPECT_FALSE(none.mod_range);
    EXPECT_FALSE(none.ring_param);
    EXPECT_EQ(view_test::texts(*element, true), std::vector<std::string>{});
}

TEST_F(KnobFixture, LiveValueFollowsTheDestinationSum) {
    auto sums = std::make_shared<karvel::ModFeed>(64);
    std::vector<float> v(64, 0.0f);
    v[k_vib_depth] = 0.25f;
    sums->store(v);
    state.dest_values = sums;
    EXPECT_FALSE(build(k_vib_depth).live_value);  // no route: no live value
    matrix.route(0, k_env1, k_vib_depth, 0.5f);
    Knob& k = build(k_vib_depth);
    ASSERT_TRUE(k.live_value);
    EXPECT_FLOAT_EQ(*k.live_value, 65.0f / 99.0f);  // 40 + 99 * 0.25 rounded
}

TEST_F(KnobFixture, ArmedEditsAddOrRemoveEverySlotOfThePair) {
    state.armed = k_lfo2;
    matrix.route(0, k_lfo1, k_vib_depth, 0.4f);  // another source's route
    Knob& add = build(k_vib_depth);
    ASSERT_TRUE(add.armed);
    ASSERT_EQ(add.armed->click_edits.size(), 6u);
    EXPECT_TRUE(add.armed->click_edits[0].param == karvel::params::ParamRef(matrix.slots[1].source));
    EXPECT_FLOAT_EQ(add.armed->click_edits[2].normalized, 0.75f);  // amount 0.5
    ASSERT_EQ(add.armed->drag_edits.size(), 6u);
    EXPECT_FLOAT_EQ(add.armed->drag_edits[2].normalized, 0.5f);  // amount 0
    EXPECT_EQ(&add.armed->amount.get(), &matrix.slots[1].amount);
    EXPECT_EQ(add.dashed_ring, source_colour(k_lfo2));
    EXPECT_FALSE(add.mod_range);  // the armed source has no route here yet
    EXPECT_FALSE(add.ring_param);
    EXPECT_EQ(view_test::texts(*element, true), std::vector<std::string>{});  // no popover while armed

    matrix.route(3, k_lfo2, k_vib_depth, 0.2f).route(6, k_lfo2, k_vib_depth, 0.1f, true);
    Knob& remove = build(k_vib_depth);
    ASSERT_TRUE(remove.armed);
    EXPECT_TRUE(remove.armed->drag_edits.empty());
    ASSERT_EQ(remove.armed->click_edits.size(), 2u);
    EXPECT_TRUE(remove.armed->click_edits[0].param == karvel::params::ParamRef(matrix.slots[3].destination));
    EXPECT_TRUE(remove.armed->click_edits[1].param == karvel::params::ParamRef(matrix.slots[6].destination));
    EXPECT_EQ(&remove.armed->amount.get(), &matrix.slots[3].amount);
    EXPECT_EQ(remove.mod_range->colors, (std::vector<Color>{source_colour(k_lfo2)}));  // only its routes

    // Dragging a source: every knob's dashed ring in that source's colour.
    state.dragged = k_random;
    EXPECT_EQ(build(k_detune).dashed_ring, source_colour(k_random));
}

// The knob's own add edits go to the lowest hole too, under used slots as well.
TEST_F(KnobFixture, ArmedEditsAddIntoTheLowestHole) {
    const struct {
        std::vector<std::size_t> used;
        std::size_t expected;
    } layouts[] = {{{1}, 0}, {{0, 2}, 1}, {{0, 1, 3, 4, 5}, 2}, {{1, 2, 3, 4, 5, 6, 7}, 0}};
    state.armed = k_lfo2;
    for (const auto& l : layouts) {
        matrix.clear();
        for (const std::size_t i : l.used) matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
        Knob& k = build(k_vib_depth);
        ASSERT_TRUE(k.armed);
        for (const auto* list : {&k.armed->click_edits, &k.armed->drag_edits}) {
            ASSERT_EQ(list->size(), 6u);
            EXPECT_TRUE((*list)[0].param == karvel::params::ParamRef(matrix.slots[l.expected].source)) << l.expected;
        }
        EXPECT_EQ(&k.armed->amount.get(), &matrix.slots[l.expected].amount) << l.expected;
    }
}

TEST_F(KnobFixture, ArmedOnAFullMatrixTheKnobGetsNoArmedRoute) {
    for (std::size_t i = 0; i < 8; ++i) matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    state.armed = k_lfo1;
    Knob& k = build(k_vib_depth);
    EXPECT_FALSE(k.armed);
    EXPECT_FALSE(k.dashed_ring);
}

// End to end through the small editor: drop, armed click, armed drag, full matrix, chips.
struct KnobHarness : ::testing::Test {
    ModHarness h;
    IntParameter depth{"Vib Depth", 40, IntValueRange::linear(0, 99)};
    view_test::ScopedFakeCursor cursor;
    static constexpr Size k_window{1100, 300};
    const std::uint8_t chips[2] = {1, 2};

    void SetUp() override {
        h.matrix.clear();
        h.page = [this](const ModUiState& s, ModSlots slots) -> Element {
            auto r = row();
            r->spacing(40).padding(Padding::all(20));
            auto k = std::make_unique<Knob>(depth);
            k->diameter = 36;
            r->push(modulated_knob(s, std::move(k), k_vib_depth, slots));
            r->push(mod_target_chips(s, chips, slots));
            return r;
        };
    }
    Point knob_centre() const { return {20 + 18, 20 + 18}; }
    Point text_centre(std::string_view t) {
        auto l = view_test::lay_out(h, k_window);
        auto r = view_test::text_bounds(l, t);
        EXPECT_TRUE(r) << t;
        return r ? r->center() : Point{};
    }
    void arm(UserInterface& ui, std::string_view tag) {
        const Point p = text_centre(tag);
        ui.handle(Event::cursor_moved_to(p));
        ui.handle(Event::pressed(MouseButton::left, p));
        ui.handle(Event::released(MouseButton::left, p));
    }
};

TEST_F(KnobHarness, DropOnTheKnobWritesTheSlotAsOneEditList) {
    UserInterface ui(h, k_window);
    const Point from = text_centre("L1");
    ui.handle(Event::cursor_moved_to(from));
    ui.handle(Event::pressed(MouseButton::left, from));
    ui.handle(Event::cursor_moved_to(knob_centre()));
    ui.handle(Event::released(MouseButton::left, knob_centre()));
    EXPECT_EQ(h.take_answers(), (std::vector<std::string>{"edits 6"}));
    const auto host = h.take_host();
    ASSERT_EQ(host.size(), 18u);
    for (std::size_t i = 0; i < host.size(); i += 3) {  // each edit its own begin, set, end
        EXPECT_EQ(host[i].substr(0, 6), "begin ");
        EXPECT_EQ(host[i + 2].substr(0, 4), "end ");
        EXPECT_EQ(host[i].substr(6), host[i + 2].substr(4));
    }
    EXPECT_EQ(host[4], "set Mod 1 Dst 0.25");  // 8 / 32
    // The same pair again: no edit, the knob lights for three seconds.
    ui.handle(Event::pressed(MouseButton::left, from));
    ui.handle(Event::cursor_moved_to(knob_centre()));
    ui.handle(Event::released(MouseButton::left, knob_centre()));
    EXPECT_TRUE(h.take_answers().empty());
    EXPECT_TRUE(mod_dest_highlighted(h.state, k_vib_depth, h.matrix.view()));
}

TEST_F(KnobHarness, ArmedClickAddsThenRemovesAndArmedDragSetsTheAmount) {
    UserInterface ui(h, k_window);
    arm(ui, "L2");
    ASSERT_EQ(h.state.armed, k_lfo2);
    const Point k = knob_centre();
    ui.handle(Event::cursor_moved_to(k));
    ui.handle(Event::pressed(MouseButton::left, k));
    ui.handle(Event::released(MouseButton::left, k));
    auto host = h.take_host();
    ASSERT_EQ(host.size(), 18u);  // six one-shots: the whole slot
    EXPECT_EQ(host[7], "set Mod 1 Amt 0.75");
    EXPECT_EQ(mod_slot_snapshot(h.matrix.view())[0].destination, k_vib_depth);
    // A second click takes the route out again (every slot of the pair).
    h.matrix.route(4, k_lfo2, k_vib_depth, 0.1f);
    ui.resize({k_window.width + 1, k_window.height});
    ui.handle(Event::pressed(MouseButton::left, k));
    ui.handle(Event::released(MouseButton::left, k));
    host = h.take_host();
    EXPECT_EQ(host, (std::vector<std::string>{"begin Mod 1 Dst", "set Mod 1 Dst 0", "end Mod 1 Dst", "begin Mod 5 Dst",
                                              "set Mod 5 Dst 0", "end Mod 5 Dst"}));
    // An armed drag creates the route and drags its amount from 0 (normalized 0.5) up.
    h.matrix.clear();
    ui.resize({k_window.width + 2, k_window.height});
    ui.handle(Event::pressed(MouseButton::left, k));
    ui.handle(Event::cursor_moved_to({k.x, k.y - 30}));  // past the 3 px: the drag begins
    host = h.take_host();
    ASSERT_GE(host.size(), 20u);
    EXPECT_EQ(host[7], "set Mod 1 Amt 0.5");
    EXPECT_EQ(host[18], "begin Mod 1 Amt");
    EXPECT_EQ(host[19], "set Mod 1 Amt 0.6");  // 30 px up of 300
    ui.handle(Event::released(MouseButton::left, {k.x, k.y - 30}));
    EXPECT_EQ(h.take_host().back(), "end Mod 1 Amt");
    EXPECT_EQ(h.state.armed, k_lfo2);  // still armed
    EXPECT_EQ(cursor.fake.display, 0);
}

// With every slot used, an armed knob is an ordinary knob: a press drags its value, and the
// strip shows the full-matrix notice in the banner's place from the moment the source is armed.
TEST_F(KnobHarness, ArmedOnAFullMatrixTheKnobDragsItsValueAndAChipShowsTheNotice) {
    for (std::size_t i = 0; i < 8; ++i) h.matrix.route(i, k_random, static_cast<std::uint8_t>(10 + i), 0.1f);
    UserInterface ui(h, k_window);
    arm(ui, "L1");
    const Point k = knob_centre();
    ui.handle(Event::cursor_moved_to(k));
    ui.handle(Event::pressed(MouseButton::left, k));
    ui.handle(Event::cursor_moved_to({k.x, k.y - 30}));
    ui.handle(Event::released(MouseButton::left, {k.x, k.y - 30}));
    EXPECT_EQ(h.take_host(), (std::vector<std::string>{"begin Vib Depth", "set Vib Depth 0.5051", "end Vib Depth"}));
    EXPECT_EQ(depth.unmodulated_value(), 50);  // 40 + 30 px of 300 over 99 steps
    EXPECT_FALSE(h.state.current_notice());
    EXPECT_EQ(h.state.armed, k_lfo1);
    EXPECT_EQ(cursor.fake.display, 0);

    const auto strip = [&] {
        auto l = view_test::lay_out(h, k_window);
        return view_test::texts(*l.root);
    };
    const std::string banner = "Drag a control to set its LFO 1 amount; click to add or remove it";
    const auto before = strip();
    EXPECT_EQ(std::count(before.begin(), before.end(), banner), 0);
    EXPECT_EQ(std::count(before.begin(), before.end(), "All 8 slots are in use: clear one first"), 1);
    const Point amp = text_centre("Amp");
    ui.handle(Event::cursor_moved_to(amp));
    ui.handle(Event::pressed(MouseButton::left, amp));
    ui.handle(Event::released(MouseButton::left, amp));
    EXPECT_TRUE(h.take_host().empty());
    ASSERT_TRUE(h.state.current_notice());
    const auto shown = strip();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "All 8 slots are in use: clear one first"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), banner), 0);
    EXPECT_EQ(shown.back(), "Done");  // still armed: the way out stays
    // Once the notice is over it stays while the matrix is full; a freed slot brings the banner back.
    h.state.notice->deadline = ModUiState::Clock::now();
    const auto later = strip();
    EXPECT_EQ(std::count(later.begin(), later.end(), banner), 0);
    h.matrix.route(0, k_random, 0, 0.1f);
    const auto freed = strip();
    EXPECT_EQ(std::count(freed.begin(), freed.end(), banner), 1);
}

TEST_F(KnobHarness, ChipsAddAndRemoveEverySlotOfThePair) {
    UserInterface ui(h, k_window);
    arm(ui, "E1");
    const Point amp = text_centre("Amp");
    ui.handle(Event::cursor_moved_to(amp));
    ui.handle(Event::pressed(MouseButton::left, amp));
    ui.handle(Event::released(MouseButton::left, amp));
    EXPECT_EQ(h.take_answers(), (std::vector<std::string>{"edits 6"}));
    h.matrix.route(6, k_env1, 2, 0.3f, true);
    ui.handle(Event::pressed(MouseButton::left, amp));
    ui.handle(Event::released(MouseButton::left, amp));
    EXPECT_EQ(h.take_answers(), (std::vector<std::string>{"edits 2"}));
    EXPECT_EQ(h.take_host().size(), 18u + 6u);
    EXPECT_EQ(used_slot_count(mod_slot_snapshot(h.matrix.view())), 0u);
}

TEST_F(KnobHarness, ATargetThatLeavesTheViewIsForgotten) {
    bool shown = true;
    h.page = [&](const ModUiState& s, ModSlots slots) -> Element {
        auto r = row();
        r->padding(Padding::all(20));
        auto k = std::make_unique<Knob>(depth);
        k->diameter = 36;
        if (shown)
            r->push(modulated_knob(s, std::move(k), k_vib_depth, slots));
        else
            r->push(space(Length::fixed(36), Length::fixed(36)));
        return r;
    };
    UserInterface ui(h, k_window);
    const Point from = text_centre("L1");
    ui.handle(Event::cursor_moved_to(from));
    ui.handle(Event::pressed(MouseButton::left, from));
    ui.handle(Event::cursor_moved_to(knob_centre()));
    EXPECT_EQ(h.state.hovered_dest, k_vib_depth);
    shown = false;  // the knob goes (say the host switched the page's mode) under the pointer
    ui.resize({k_window.width + 1, k_window.height});
    EXPECT_EQ(h.state.hovered_dest, k_none);
    ui.handle(Event::released(MouseButton::left, knob_centre()));
    EXPECT_TRUE(h.take_answers().empty());  // nothing routed to a destination no longer there
}

TEST(FxLiveValue, NoneWithoutFeedOrRouteAndBypassedRoutesCount) {
    Matrix m;
    m.clear();
    const karvel::params::fx::FxParams fx;
    ModUiState st = ModUiState::initial(nullptr, nullptr, tarnel::widgets::editor::mod_instrument());
    FxLiveValueContext ctx{st, fx, m.view()};
    EXPECT_FALSE(fx_live_mod_value(ctx, 2));
    auto sums = std::make_shared<karvel::ModFeed>(64);
    std::vector<float> v(64, 0.0f);
    v[12] = 0.25f;  // FX Filter Mix
    sums->store(v);
    st.dest_values = sums;
    EXPECT_FALSE(fx_live_mod_value(ctx, 2));
    m.route(3, k_lfo1, 12, 0.5f, true);
    const auto live = fx_live_mod_value(ctx, 2);
    ASSERT_TRUE(live);
    const auto& mix = *karvel::params::fx::fx_mod_targets(fx)[2];
    EXPECT_NEAR(*live, std::min(mix.to_normalized(mix.unmodulated_value()) + 0.25f, 1.0f), 1e-5f);
    EXPECT_FALSE(fx_live_mod_value(ctx, 23));
}

}  // namespace
