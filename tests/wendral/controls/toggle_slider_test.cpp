// The toggle and the slider: sizes, presses, the pushed-in pill, the slider's jump, fine drag
// and its continuation, resets, releases outside, disabling, rebinding and cursor-less moves.
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/param_slider.h"
#include "wendral/src/widgets/controls/param_toggle.h"

namespace controls_test {
namespace {

using karvel::params::BoolParameter;
using karvel::params::FloatParameter;
using karvel::params::ValueRange;
using wendral::widgets::ParamSlider;
using wendral::widgets::ParamToggle;

TEST(ToggleSize, FromTheLabelsEstimatedWidth) {
    BoolParameter on("On", false);
    ParamToggle t(on, "On");
    EXPECT_EQ(t.fixed_size(), (Size{43, 23}));
    // The size is worked out from the current flags on each call, so the same toggle can be
    // measured again.
    t.compact = true;
    EXPECT_EQ(t.fixed_size(), (Size{36, 18}));
}

struct ToggleFixture : ControlFixture {
    BoolParameter on{"Glide", false};
    bool compact = false;
    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this]() -> Element {
            auto t = std::make_unique<ParamToggle>(on, "On");
            t->compact = compact;
            return t;
        };
    }
    // The pill's top row: empty while the normal pill is pushed 1 px down.
    bool lowered() { return pixel(render(2.0f), 25, 0.25f, 2.0f).r < 0.02f; }
};

// The pill is down if the value is on or the button is held, so the second press, which switches
// the value off, raises it only at the release.
TEST_F(ToggleFixture, PressFlipsTheValueAndThePillStaysDownWhileOnOrHeld) {
    open();
    EXPECT_FALSE(lowered());
    press(20, 10);
    // The value flips on the press, and the whole gesture is finished before the release.
    EXPECT_EQ(describe(host.take()), "B Glide, S Glide 1, E Glide");
    EXPECT_TRUE(lowered());
    release(20, 10);
    EXPECT_TRUE(lowered()) << "on";
    // The LED is sampled at y = 12 here and at y = 11 below, because it moves with the pill by 1
    // px.
    EXPECT_TRUE(near(pixel(render(2.0f), 11.5f, 12, 2.0f), wendral::theme::palette::accent, 0.1f)) << "lit LED";
    press(20, 10);
    EXPECT_EQ(describe(host.take()), "B Glide, S Glide 0, E Glide");
    EXPECT_TRUE(lowered()) << "still held";
    release(300, 300);  // anywhere
    EXPECT_FALSE(lowered());
    EXPECT_TRUE(near(pixel(render(2.0f), 11.5f, 11, 2.0f), wendral::theme::palette::inactive, 0.1f)) << "unlit LED";
}

// A press asks for the opposite of what is shown. Here that is off, which the own value already
// is, so the gesture goes out without a Set.
TEST_F(ToggleFixture, ValueItAlreadyHoldsIsNotSetAgain) {
    open();
    on.set_modulation_offset(1.0f);  // shows on while its own value is off: a press asks for off
    press(20, 10);
    release(20, 10);
    EXPECT_EQ(describe(host.take()), "B Glide, E Glide");
}

TEST_F(ToggleFixture, PressOutsideOrWithoutCursorDoesNothing) {
    compact = true;
    open();
    // The normal toggle is 43 wide and would take this press, so this also shows that the compact
    // size limits the hit area.
    press(40, 10);  // right of the 36-wide compact toggle
    host.link.blind = true;
    // The point lies on the toggle, but a press without an available cursor is not a hit.
    press(20, 10);
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(ui->interaction(), Interaction::none);
    host.link.blind = false;
    move(20, 10);
    EXPECT_EQ(ui->interaction(), Interaction::pointer);
}

// The slider is rebuilt from bound and disabled, so a test changes them and calls rebuild(). On
// the 100-px track the normalized value is (x - 6) / 100, so 1 px is 0.01.
struct SliderFixture : ControlFixture {
    // The default of 0 is the middle of the range, so a reset publishes 0.5 as the normalized
    // value.
    FloatParameter amount{"Amount", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    // Ten steps over the range make each one 0.1 normalized, or 10 px of track.
    FloatParameter stepped = FloatParameter("Steps", 0.0f, ValueRange::linear(0.0f, 10.0f)).with_step_size(1.0f);
    const FloatParameter* bound = &amount;
    bool disabled = false;
    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this]() -> Element {
            auto s = std::make_unique<ParamSlider>(*bound);
            s->width = Length::fixed(112);  // a 100-px track from x 6 to 106
            s->disabled = disabled;
            return s;
        };
    }
};

TEST(SliderLayout, UnfixedHeightIsTwelveAndTheWidthFollowsItsLength) {
    FloatParameter p("p", 0.0f, ValueRange::linear(0.0f, 1.0f));
    ParamSlider s(p);
    s.width = Length::fixed(52);
    s.height = Length::fill();
    Tree tree;
    // A fill height does not stretch the slider: it falls back to 12, while a fixed height is
    // honoured up to the limit. Width does fill.
    EXPECT_EQ(s.layout(tree, Limits::loose({300, 300})).bounds, (Rect{0, 0, 52, 12}));
    s.height = Length::fixed(20);
    EXPECT_EQ(s.layout(tree, Limits::loose({300, 10})).bounds.height, 10.0f);  // capped
    s.width = Length::fill();
    EXPECT_EQ(s.layout(tree, Limits::loose({300, 300})).bounds.width, 300.0f);
}

TEST_F(SliderFixture, PressJumpsToTheCursorAndTheDragFollowsIt) {
    amount.set_normalized(0.0f);
    open();
    press(56, 6);
    // No End yet: unlike the toggle's press, the slider's gesture stays open until the release.
    EXPECT_EQ(describe(host.take()), "B Amount, S Amount 0.5");
    move(86, 6);
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.8f, 1e-6f);
    move(500, 6);  // beyond the end
    EXPECT_FLOAT_EQ(amount.value(), 1.0f);
    // Back to 0.5, which is the plain value 0. The pointer is below the slider here, but only x
    // counts during a drag.
    move(56, 40);
    release(400, 400);  // outside: ends, the value stays
    EXPECT_EQ(host.gestures.back().kind, GKind::end);
    EXPECT_NEAR(amount.value(), 0.0f, 1e-6f);
    // An ordinary drag never hides the cursor; only the fine one does.
    EXPECT_EQ(fake.hides, 0);
}

TEST_F(SliderFixture, ShiftDragIsFineAndLeavingItContinuesFromTheValueReached) {
    open();
    press(56, 6);  // 0.5
    modifiers({.shift = true});
    move(56, 6);  // the fine phase starts here
    // The display count drops to -1 while the cursor is hidden and must be back at 0 afterwards.
    EXPECT_EQ(fake.display, -1);
    // Fine movement is a tenth of the normal rate, 0.001 per px, so 100 events of 1 px raise 0.5
    // to 0.6.
    for (int i = 0; i < 100; ++i) move(57, 6);  // hidden: each event reports 1 px
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.6f, 1e-5f);
    modifiers({});
    EXPECT_EQ(fake.display, 0);
    // The normal drag goes on relative to the value reached: 0.6 plus 1 px is 0.61. Reading the
    // position directly would jump back to (58 - 6) / 100 = 0.52.
    move(58, 6);  // 1 px right of where the fine phase left the cursor (0.51, value 0.6)
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.61f, 1e-5f);
    release(58, 6);
}

TEST_F(SliderFixture, ShiftHeldAtThePressStartsFineWithoutAJump) {
    amount.set_normalized(0.25f);
    open();
    modifiers({.shift = true});
    press(90, 6);
    // A jump would have set (90 - 6) / 100 = 0.84; with Shift held only the Begin goes out.
    EXPECT_EQ(describe(host.take()), "B Amount");
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.25f, 1e-6f);
    move(80, 6);  // 10 px left
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.24f, 1e-5f);
    release(80, 6);
}

TEST_F(SliderFixture, CtrlClickAndDoubleClickResetATripleClickDrags) {
    amount.set_normalized(0.9f);
    open();
    press(20, 6, {.ctrl = true});
    release(20, 6);
    EXPECT_EQ(describe(host.take()), "B Amount, S Amount 0.5, E Amount");
    // The click count includes the Ctrl-click before it, so this second press at the same spot is
    // a double click. The value is already the default, hence no Set.
    press(20, 6);  // classified double: reset again, already at the default
    release(20, 6);
    EXPECT_EQ(describe(host.take()), "B Amount, E Amount");
    // A third click acts as a normal press and jumps to (20 - 6) / 100 = 0.14.
    press(20, 6);  // triple: a drag
    release(20, 6);
    EXPECT_EQ(describe(host.take()), "B Amount, S Amount 0.14, E Amount");
}

TEST_F(SliderFixture, SteppedParameterGetsOneSetPerStep) {
    bound = &stepped;
    open();
    press(6, 6);
    // 31 moves cover values from 0 to 0.3, yet only the three that reach a new step publish a Set.
    // The press at x = 6 asks for 0, which the parameter already holds.
    for (int x = 6; x <= 36; ++x) move(static_cast<float>(x), 6);
    release(36, 6);
    const auto gs = host.take();
    EXPECT_EQ(describe(gs), "B Steps, S Steps 0.1, S Steps 0.2, S Steps 0.3, E Steps");
}

TEST_F(SliderFixture, MovesWithoutACursorLeaveTheValueAndAReleaseStillEnds) {
    amount.set_normalized(0.7f);
    open();
    // x = 76 is 0.7, the value already held, so the press causes no jump. The blind move to x = 10
    // would give 0.04 if its position were used.
    press(76, 6);
    host.link.blind = true;
    move(76, 6);
    move(10, 6);
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.7f, 1e-6f);
    // Shift would normally begin a fine drag at the next move, but without a cursor that must not
    // disturb the value either.
    modifiers({.shift = true});
    move(10, 6);
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.7f, 1e-6f);
    release(0, 0);
    EXPECT_EQ(host.gestures.back().kind, GKind::end);
}

TEST_F(SliderFixture, DisablingRebindingOrDroppingMidDragEndsTheGesture) {
    FloatParameter other{"Other", 0.0f, ValueRange::linear(0.0f, 1.0f)};
    const std::function<void()> interruptions[] = {
        [&] { disabled = true; },
        [&] { bound = &other; },
        [&] { host.build = [] { return space(Length::fixed(10), Length::fixed(10)); }; },
    };
    // The third interruption replaces host.build, so the original is kept and put back at the
    // start of each round.
    const auto build = host.build;
    for (const auto& interrupt : interruptions) {
        disabled = false;
        bound = &amount;
        host.build = build;
        open();
        press(56, 6);
        // Shift turns the drag into a fine one, so each interruption meets both an open gesture
        // and a hidden cursor.
        modifiers({.shift = true});
        move(60, 6);
        EXPECT_EQ(fake.display, -1);
        interrupt();
        rebuild();
        // The rebuild alone must end the gesture, before any release arrives.
        EXPECT_EQ(host.gestures.back().kind, GKind::end);
        // After rebinding, the End still has to name the parameter that received the Begin, not
        // the new one.
        EXPECT_EQ(host.gestures.back().param.name(), "Amount");
        EXPECT_EQ(fake.display, 0);
        move(80, 6);
        release(80, 6);
        // The late move and release find no drag to continue, so the End stays the last entry.
        EXPECT_EQ(host.gestures.back().kind, GKind::end);
        EXPECT_EQ(host.pairing.open_count(), 0);
        modifiers({});
        ui.reset();
    }
}

TEST_F(SliderFixture, BarGrowsFromTheMiddle) {
    amount.set_normalized(0.8f);
    open();
    auto image = render(2.0f);
    const Color accent = wendral::theme::palette::accent;
    // The bar runs from the middle at x = 56 to the value at x = 86, so x = 70 is inside it and x
    // = 40 is not.
    EXPECT_TRUE(near(pixel(image, 70, 6, 2.0f), accent, 0.1f));
    // The wide tolerance makes this the stricter check: the pixel must be clearly different from
    // the accent, not just slightly off.
    EXPECT_FALSE(near(pixel(image, 40, 6, 2.0f), accent, 0.3f)) << "left of the middle";
    amount.set_normalized(0.5f);
    image = render(2.0f);
    // At 0.5 the bar has no length. No rebuild is needed, since drawing reads the parameter's
    // current value.
    EXPECT_FALSE(near(pixel(image, 70, 6, 2.0f), accent, 0.3f));
    disabled = true;
    // The value is at x = 26, so the bar would cover x = 40; it must not have the accent colour
    // while disabled.
    amount.set_normalized(0.2f);
    rebuild();
    image = render(2.0f);
    EXPECT_FALSE(near(pixel(image, 40, 6, 2.0f), accent, 0.3f)) << "disabled bar";
}

}  // namespace
}  // namespace controls_test
