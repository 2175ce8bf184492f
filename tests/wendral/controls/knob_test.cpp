// The knob: drag, fine drag, wheel, reset, disabling, rebinding and dropping mid-drag, events
// without a cursor, lost releases, finger drags, sizes, the face cache and a few pixels.
#include <cmath>
#include <tuple>

#include "karvel/src/params/model/param_ref.h"
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/knob_metrics.h"
#include "wendral/src/widgets/controls/knob_state.h"

namespace controls_test {
namespace {

using karvel::params::EnumParameter;
using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ParamRef;
using karvel::params::ValueRange;
using wendral::widgets::Knob;
using wendral::widgets::KnobState;

constexpr std::array<std::string_view, 13> k_divisions{"Hz",   "1/1",  "1/2",  "1/4",  "1/8",  "1/16", "1/32",
                                                       "1/2T", "1/4T", "1/8T", "1/2D", "1/4D", "1/8D"};

// A knob of diameter 40 at the window's origin (centre 20, 20), bound to one of the params.
struct KnobFixture : ControlFixture {
    FloatParameter flt{"Float", 0.0f, ValueRange::linear(0.0f, 1.0f)};
    FloatParameter stepped = FloatParameter("Stepped", 0.0f, ValueRange::linear(0.0f, 10.0f)).with_step_size(1.0f);
    IntParameter integer{"Int", 0, IntValueRange::linear(0, 10)};
    EnumParameter division{"Division", 0, k_divisions, k_divisions};
    ParamRef bound = flt;
    bool disabled = false;
    bool present = true;
    std::function<void(Knob&)> extra;

    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this]() -> Element {
            if (!present) return space(Length::fixed(40), Length::fixed(40));
            std::unique_ptr<Knob> k;
            if (auto* f = bound.as_float()) k = std::make_unique<Knob>(*f);
            if (auto* i = bound.as_int()) k = std::make_unique<Knob>(*i);
            if (auto* e = bound.as_enum()) k = std::make_unique<Knob>(*e);
            k->diameter = 40.0f;
            k->disabled = disabled;
            if (extra) extra(*k);
            return k;
        };
    }
    const KnobState& state() const { return host.link.state<KnobState>(); }

    // Moves during a drag: with the cursor hidden the system puts it back at the press point
    // after every move, so each event reports the step since the previous one.
    Point at{20, 20};
    float y_now = 20;
    void grab(float x = 20, float y = 20, Modifiers m = {}) {
        at = {x, y};
        y_now = y;
        press(x, y, m);
    }
    void drag(float dy, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            y_now += dy;
            if (fake.readable)
                move(at.x, at.y + dy);
            else
                move(at.x, y_now);
        }
    }
};

std::vector<ParamGesture> sets_of(const std::vector<ParamGesture>& gs) {
    std::vector<ParamGesture> out;
    for (const auto& g : gs)
        if (g.kind == GKind::set) out.push_back(g);
    return out;
}

TEST_F(KnobFixture, IntDragOfHalfTheTravelReachesMidRangeWithOneSetPerInteger) {
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden cursor" : "visible cursor");
        fake.readable = hidden;
        fake.warps = 0;
        integer.set_plain(0.0f);
        bound = integer;
        open();
        grab();
        EXPECT_EQ(fake.display, hidden ? -1 : 0);
        drag(-1.0f, 150);
        EXPECT_EQ(integer.value(), 5);
        release(900.0f, 900.0f);  // outside the window
        const auto gs = host.take();
        ASSERT_GE(gs.size(), 2u);
        EXPECT_EQ(gs.front().kind, GKind::begin);
        EXPECT_EQ(gs.back().kind, GKind::end);
        const auto sets = sets_of(gs);
        ASSERT_EQ(sets.size(), 5u);
        for (std::size_t i = 0; i < sets.size(); ++i) EXPECT_FLOAT_EQ(sets[i].value, static_cast<float>(i + 1) / 10.0f);
        EXPECT_EQ(fake.display, 0);
        EXPECT_EQ(fake.warps > 0, hidden);
        ui.reset();
    }
}

// A knob turns by vertical travel only: a drag straight sideways publishes no Set, also on a
// skewed range whose plain values do not come back exactly from their positions (2 kHz would
// come back as 2000.0011 Hz).
TEST_F(KnobFixture, ADragStraightSidewaysSetsNothing) {
    FloatParameter cutoff{"Cutoff", 2000.0f, ValueRange::skewed(20.0f, 20000.0f, 0.25f)};
    for (const float plain : {2000.0f, 440.0f, 1234.5f, 37.3f, 777.7f, 15000.0f}) {
        SCOPED_TRACE(plain);
        cutoff.set_plain(plain);
        bound = cutoff;
        open();
        grab();
        move(40, 20);
        move(60, 20);
        release(60, 20);
        EXPECT_EQ(describe(host.take()), "B Cutoff, E Cutoff");
        EXPECT_EQ(cutoff.unmodulated_value(), plain);
        ui.reset();
    }
}

TEST_F(KnobFixture, ShiftMakesTheSweepFiveTimesLonger) {
    open();
    modifiers({.shift = true});
    grab();
    drag(-1.0f, 150);
    EXPECT_NEAR(flt.value(), 0.1f, 1e-5f);
    modifiers({});
    drag(-1.0f, 30);
    EXPECT_NEAR(flt.value(), 0.2f, 1e-5f);
    release(20, 20);
}

TEST_F(KnobFixture, DragPastAnEndMovesBackAtOnce) {
    flt.set_plain(0.5f);
    open();
    grab();
    drag(10.0f, 40);  // 400 px down: far past the minimum
    EXPECT_EQ(flt.value(), 0.0f);
    drag(-3.0f);
    EXPECT_NEAR(flt.value(), 0.01f, 1e-6f);
    release(20, 20);
}

TEST_F(KnobFixture, SteppedFloatSetsOnlyWhenTheStepChanges) {
    bound = stepped;
    open();
    grab();
    drag(-1.0f, 60);  // 0.2 of the range: 2 steps
    release(20, 20);
    const auto sets = sets_of(host.take());
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_FLOAT_EQ(sets[0].value, 0.1f);
    EXPECT_FLOAT_EQ(sets[1].value, 0.2f);
}

struct WheelCase {
    const char* name;
    int kind;  // 0 float, 1 int, 2 enum
    float start_plain;
    float lines;
    bool shift;
    float expected_plain;
};

TEST_F(KnobFixture, OneWheelLineMovesOneIntegerOneVariantOrAFiftieth) {
    const WheelCase cases[] = {
        {"int up", 1, 5.0f, 1.0f, false, 6.0f},           {"int down", 1, 5.0f, -1.0f, false, 4.0f},
        {"int ignores shift", 1, 5.0f, 1.0f, true, 6.0f}, {"enum of 13", 2, 6.0f, 1.0f, false, 7.0f},
        {"float", 0, 0.5f, 1.0f, false, 0.52f},           {"float with shift", 0, 0.5f, 1.0f, true, 0.504f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParamRef p = c.kind == 0 ? ParamRef(flt) : c.kind == 1 ? ParamRef(integer) : ParamRef(division);
        p.set_plain(c.start_plain);
        bound = p;
        open();
        modifiers({.shift = c.shift});
        wheel(20, 20, c.lines);
        EXPECT_NEAR(p.unmodulated_plain_value(), c.expected_plain, 1e-5f);
        const auto gs = host.take();
        ASSERT_EQ(gs.size(), 3u) << describe(gs);
        EXPECT_EQ(gs[0].kind, GKind::begin);
        EXPECT_EQ(gs[2].kind, GKind::end);
        ui.reset();
    }
}

// Host modulation moves what the knob shows, never where a drag or a wheel notch starts from:
// 30 px up or one notch from the unmodulated value, with the host adding 0.4 on top.
TEST_F(KnobFixture, DragsAndNotchesStartFromTheUnmodulatedValue) {
    struct ModulatedCase {
        const char* name;
        int kind;  // 0 float, 1 int, 2 enum
        bool wheel;
        float start_plain, expected_plain;
    };
    const ModulatedCase cases[] = {
        {"float drag", 0, false, 0.3f, 0.4f}, {"float notch", 0, true, 0.3f, 0.32f}, {"int drag", 1, false, 3.0f, 4.0f},
        {"int notch", 1, true, 3.0f, 4.0f},   {"enum drag", 2, false, 3.0f, 4.0f},   {"enum notch", 2, true, 3.0f, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParamRef p = c.kind == 0 ? ParamRef(flt) : c.kind == 1 ? ParamRef(integer) : ParamRef(division);
        p.set_plain(c.start_plain);
        p.set_modulation_offset(0.4f);
        bound = p;
        open();
        if (c.wheel) {
            wheel(20, 20, 1.0f);
        } else {
            grab();
            drag(-1.0f, c.kind == 2 ? 25 : 30);  // an enum of 13 steps every 25 px
            release(20, 20);
        }
        EXPECT_NEAR(p.unmodulated_plain_value(), c.expected_plain, 1e-5f) << describe(host.take());
        p.set_modulation_offset(0.0f);
        ui.reset();
    }
}

TEST_F(KnobFixture, WheelDoesNothingWhileDraggingOutsideOrWithoutMovement) {
    flt.set_plain(0.5f);
    open();
    wheel(20, 20, 0.0f);  // a horizontal scroll
    wheel(80, 80, 1.0f);  // outside
    EXPECT_TRUE(host.take().empty());
    grab();
    host.take();
    wheel(20, 20, 1.0f);
    EXPECT_TRUE(host.take().empty());
    release(20, 20);
}

TEST_F(KnobFixture, WheelPastTheMaximumStepsBackOnTheFirstNotch) {
    integer.set_plain(10.0f);
    bound = integer;
    open();
    for (int i = 0; i < 5; ++i) wheel(20, 20, 1.0f);
    EXPECT_TRUE(host.take().empty());
    wheel(20, 20, -1.0f);
    EXPECT_EQ(integer.value(), 9);
}

TEST_F(KnobFixture, TrackpadFractionsAccumulateUntilTheNextInteger) {
    integer.set_plain(5.0f);
    bound = integer;
    open();
    wheel(20, 20, 0.3f);  // 5.3: still 5
    EXPECT_TRUE(host.take().empty());
    wheel(20, 20, 0.3f);  // 5.6 rounds to 6
    EXPECT_EQ(integer.value(), 6);
    host.take();
    wheel(20, 20, 0.3f);
    EXPECT_TRUE(host.take().empty());  // the sum started again from 6
}

TEST_F(KnobFixture, CtrlPressAndDoubleClickResetWithoutDragging) {
    flt.set_plain(0.7f);
    open();
    press(20, 20, {.ctrl = true});
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, S Float 0, E Float");
    EXPECT_TRUE(state().value_drag.is_idle());
    press(20, 20, {.ctrl = true});  // already at the default
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, E Float");
    flt.set_plain(0.7f);
    press(20, 20);  // third quick click: a triple click starts a drag
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, E Float");

    ui.reset();
    open();
    press(20, 20);
    release(20, 20);
    press(20, 20);  // double click
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, E Float, B Float, S Float 0, E Float");
    EXPECT_EQ(fake.hides, 2);  // the resets hid nothing
}

// A reset of a value already at its default publishes Begin and End only, for every kind.
TEST_F(KnobFixture, AResetAtTheDefaultPublishesNoSetForAnyKind) {
    for (int kind = 0; kind < 3; ++kind) {
        ParamRef p = kind == 0 ? ParamRef(flt) : kind == 1 ? ParamRef(integer) : ParamRef(division);
        SCOPED_TRACE(p.name());
        p.set_plain(p.default_plain());
        bound = p;
        open();
        press(20, 20, {.ctrl = true});
        release(20, 20);
        EXPECT_EQ(describe(host.take()), "B " + p.name() + ", E " + p.name());
        p.set_plain(3.0f / (kind == 0 ? 10.0f : 1.0f));  // away from the default: the reset sets it
        press(20, 20, {.ctrl = true});
        release(20, 20);
        EXPECT_EQ(describe(host.take()), "B " + p.name() + ", S " + p.name() + " 0, E " + p.name());
        ui.reset();
    }
}

TEST_F(KnobFixture, DisablingMidDragEndsTheGestureAndShowsTheCursor) {
    open();
    grab();
    drag(-30.0f);
    disabled = true;
    rebuild();
    EXPECT_EQ(host.gestures.back().kind, GKind::end);
    EXPECT_EQ(fake.display, 0);
    host.take();
    drag(-30.0f);
    release(20, 20);
    press(20, 20);
    EXPECT_TRUE(host.take().empty());  // a disabled knob is inert
    EXPECT_EQ(ui->interaction(), Interaction::none);
}

TEST_F(KnobFixture, RebindingMidDragEndsTheGestureOnTheParameterItBegan) {
    open();
    grab();
    drag(-30.0f);
    bound = integer;  // automation switched what this knob edits
    rebuild();
    drag(-30.0f, 3);
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, S Float 0.1, E Float");
    EXPECT_EQ(integer.value(), 0);
}

TEST_F(KnobFixture, LeavingTheViewOrClosingMidDragEndsTheGesture) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "editor closed" : "knob left the view");
        present = true;
        open();
        grab();
        drag(-30.0f);
        if (close) {
            ui.reset();
        } else {
            present = false;
            rebuild();
        }
        const auto gs = host.take();
        ASSERT_FALSE(gs.empty());
        EXPECT_EQ(gs.back().kind, GKind::end);
        EXPECT_EQ(fake.display, 0);
        ui.reset();
    }
}

TEST_F(KnobFixture, MovesWithoutACursorPositionMoveNothingAndAReleaseStillEnds) {
    flt.set_plain(0.5f);
    open();
    grab();
    host.link.blind = true;
    for (int i = 0; i < 5; ++i) move(20, 20 - 10.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(flt.value(), 0.5f);
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, E Float");
    EXPECT_EQ(fake.display, 0);
}

TEST_F(KnobFixture, APressAfterALostReleaseEndsTheOldDragFirst) {
    open();
    grab();
    drag(-30.0f);
    grab(20, 30);  // the release never arrived (and this is no double click)
    EXPECT_EQ(fake.display, -1);
    drag(-30.0f);
    release(20, 20);
    EXPECT_EQ(describe(host.take()), "B Float, S Float 0.1, E Float, B Float, S Float 0.2, E Float");
}

TEST_F(KnobFixture, FingerDragKeepsTheCursorAndFollowsTheFinger) {
    open();
    touch(20, 20);
    move(20, 10);
    move(20, -10);
    EXPECT_EQ(fake.hides, 0);
    EXPECT_NEAR(flt.value(), 0.1f, 1e-6f);
    Event up = Event::released(MouseButton::left, {20, -10});
    up.touch = true;
    ui->handle(up);
    EXPECT_EQ(host.gestures.back().kind, GKind::end);
}

TEST_F(KnobFixture, SizeFollowsTheTextLines) {
    Knob k(flt);
    k.diameter = 40.0f;
    EXPECT_EQ(k.fixed_size(), (Size{40, 40}));
    k.show_value = true;
    EXPECT_EQ(k.fixed_size(), (Size{52, 58}));
    k.label = "Rate";
    EXPECT_EQ(k.fixed_size(), (Size{52, 73}));
    k.show_value = false;
    EXPECT_EQ(k.fixed_size(), (Size{52, 73}));
}

TEST_F(KnobFixture, CursorShapes) {
    open();
    move(20, 20);
    EXPECT_EQ(ui->interaction(), Interaction::pointer);
    move(100, 100);
    EXPECT_EQ(ui->interaction(), Interaction::none);
    grab();
    EXPECT_EQ(ui->interaction(), Interaction::hidden);
    release(20, 20);
    fake.readable = false;
    grab(20, 30);  // not a double click
    move(100, 100);
    EXPECT_EQ(ui->interaction(), Interaction::pointer);  // a visible drag keeps its pointer outside
    release(100, 100);
}

TEST_F(KnobFixture, FaceIsRecordedAgainOnlyWhenItsInputsOrSquareChange) {
    float offset = 0.0f;
    host.build = [&]() -> Element {
        auto r = row();
        r->push(space(Length::fixed(offset), Length::fixed(40)));
        auto k = std::make_unique<Knob>(flt);
        k->diameter = 40.0f;
        r->push(std::move(k));
        return r;
    };
    open();
    const auto face_builds = [&] { return host.link.child->children[1].state_as<KnobState>().face_cache.builds(); };
    render();
    render();
    EXPECT_EQ(face_builds(), 1u);
    move(20, 20);  // hover brightens the face
    render();
    EXPECT_EQ(face_builds(), 2u);
    flt.set_normalized(0.3f);  // automation
    render();
    render();
    EXPECT_EQ(face_builds(), 3u);
    offset = 8.0f;  // the knob moves
    rebuild();
    render();
    EXPECT_EQ(face_builds(), 4u);
}

TEST_F(KnobFixture, ValueArcAndPointerShowTheValueAndDisabledGreysThem) {
    // Diameter 40: the value arc runs on radius 17; at 0.5 it ends at 12 o'clock.
    flt.set_normalized(0.5f);
    open({60, 60});
    const float scale = 2.0f;
    auto image = render(scale);
    const Color accent = wendral::theme::palette::accent;
    const auto at_angle = [](float a, float l) { return Point{20 + l * std::sin(a), 20 - l * std::cos(a)}; };
    const float pi = 3.14159265f;
    Point p = at_angle(1.25f * pi + 0.3f * 1.5f * pi, 17.0f);  // inside the arc (value 0.3)
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), accent)) << "arc";
    p = at_angle(1.25f * pi + 0.8f * 1.5f * pi, 17.0f);  // past the value: the track
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), Color::hex(0x24282d))) << "track";
    EXPECT_TRUE(near(pixel(image, 20, 15, scale), Color::hex(0xe9ebee), 0.1f)) << "pointer";
    disabled = true;
    rebuild();
    image = render(scale);
    p = at_angle(1.25f * pi + 0.3f * 1.5f * pi, 17.0f);
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), Color::hex(0x3a3f46))) << "disabled arc";
    EXPECT_TRUE(near(pixel(image, 20, 15, scale), Color::hex(0x5a6068), 0.1f)) << "disabled pointer";
}

// The states the face and the value line draw: a bipolar arc from the centre, a small value
// still shown, and the pointer and the value text in the knob's colour while dragged.
TEST_F(KnobFixture, BipolarArcFromTheCentreSmallValuesAndTheDraggedAccent) {
    extra = [](Knob& k) { k.show_value = true; };
    const float scale = 2.0f;
    constexpr float pi = 3.14159265f;
    const Color accent = wendral::theme::palette::accent, track = Color::hex(0x24282d);
    // With a value line the knob is wider than its face; the face is centred.
    constexpr float cx = 20.0f + 0.5f * wendral::widgets::knob_metrics::k_text_extra_width;
    const auto on_arc = [](float v) {
        const float a = 1.25f * pi + v * 1.5f * pi;
        return Point{cx + 17.0f * std::sin(a), 20 - 17.0f * std::cos(a)};
    };
    open({100, 80});
    // Bipolar at 0.25: the arc runs from 12 o'clock down to the value, the rest is track.
    extra = [](Knob& k) {
        k.show_value = true;
        k.bipolar = true;
    };
    flt.set_normalized(0.25f);
    rebuild();
    auto image = render(scale);
    for (const auto& [v, want, what] : {std::tuple{0.375f, accent, "between value and centre"},
                                        {0.1f, track, "below the value"},
                                        {0.7f, track, "past the centre"}}) {
        const Point p = on_arc(v);
        EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), want)) << what;
    }
    // A value of 0.05 shows its short arc.
    extra = [](Knob& k) { k.show_value = true; };
    flt.set_normalized(0.05f);
    rebuild();
    image = render(scale);
    Point p = on_arc(0.025f);
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), accent)) << "small value";
    // Pixels of the value line that read as the accent (orange, not the light grey text).
    const auto accent_text_pixels = [&](const juce::Image& img) {
        int n = 0;
        for (float y = 43; y < 58; y += 0.5f)
            for (float x = 0; x < 2.0f * cx; x += 0.5f) {
                const Color c = pixel(img, x, y, scale);
                n += c.r > 0.5f && c.r - c.b > 0.4f;
            }
        return n;
    };
    flt.set_normalized(0.5f);
    rebuild();
    image = render(scale);
    EXPECT_EQ(accent_text_pixels(image), 0) << "idle value text";
    const auto pointer_point = [&](float v) {
        const float a = 1.25f * pi + v * 1.5f * pi;
        return Point{cx + 5.0f * std::sin(a), 20 - 5.0f * std::cos(a)};
    };
    p = pointer_point(0.5f);
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), Color::hex(0xe9ebee), 0.1f)) << "idle pointer";
    grab(cx, 20);
    drag(-30.0f);  // 30 px of 300: 0.6
    ASSERT_NEAR(flt.normalized_value(), 0.6f, 1e-4f);
    image = render(scale);
    p = pointer_point(0.6f);
    EXPECT_TRUE(near(pixel(image, p.x, p.y, scale), accent, 0.1f)) << "dragged pointer";
    EXPECT_GT(accent_text_pixels(image), 10) << "dragged value text";
    release(cx, 20);
}

}  // namespace
}  // namespace controls_test
