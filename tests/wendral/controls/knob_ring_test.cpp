// The knob's modulation: the ring band, the ring drag on the route amount, the armed source's
// click and drag, and the pixels of the range arc, live dot and outline rings.
#include <cmath>

#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/knob_state.h"

namespace controls_test {
namespace {

using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ParamEdit;
using karvel::params::ValueRange;
using wendral::widgets::Knob;
using wendral::widgets::KnobArmedRoute;
using wendral::widgets::KnobModRange;
using wendral::widgets::KnobState;

constexpr float k_pi = 3.14159265f;

// A knob of diameter 60 at the origin: centre (30, 30), modulation arc on radius 24.
struct RingFixture : ControlFixture {
    FloatParameter value{"Depth", 0.4f, ValueRange::linear(0.0f, 1.0f)};
    FloatParameter amount{"Amt", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    IntParameter src{"Src", 0, IntValueRange::linear(0, 12)};
    IntParameter dst{"Dst", 0, IntValueRange::linear(0, 32)};
    std::function<void(Knob&)> setup;

    const KnobState& state() const { return host.link.state<KnobState>(); }
    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this]() -> Element {
            auto k = std::make_unique<Knob>(value);
            k->diameter = 60.0f;
            if (setup) setup(*k);
            return k;
        };
    }
    void with_ring() {
        setup = [this](Knob& k) {
            k.mod_range = KnobModRange{{Color::hex(0x3dd6ff)}, 0.4f, 0.8f};
            k.ring_param = &amount;
        };
    }
    void with_armed(std::vector<ParamEdit> drag_edits) {
        setup = [this, drag_edits](Knob& k) {
            k.mod_range = KnobModRange{{Color::hex(0x3dd6ff)}, 0.4f, 0.8f};
            k.armed = KnobArmedRoute{drag_edits, {{src, 0.25f}, {dst, 0.5f}}, amount};
        };
    }
};

TEST_F(RingFixture, RingBandIsThreePixelsWideOnTheModulationArc) {
    Knob k(value);
    k.diameter = 60.0f;
    const Rect bounds{0, 0, 60, 60};
    const struct {
        float distance;
        bool on;
    } cases[] = {{24.0f, true}, {22.6f, true}, {25.4f, true}, {22.3f, false}, {25.7f, false}, {0.0f, false}};
    k.ring_param = &amount;
    EXPECT_FALSE(k.on_ring(bounds, {30, 6})) << "no mod range: no ring";
    k.mod_range = KnobModRange{{}, 0.0f, 0.5f};
    for (const auto& c : cases)
        for (float a : {0.0f, 1.0f, 2.5f, 4.0f}) {
            const Point p{30 + c.distance * std::sin(a), 30 - c.distance * std::cos(a)};
            EXPECT_EQ(k.on_ring(bounds, p), c.on) << c.distance << " at angle " << a;
        }
    EXPECT_FALSE(k.on_ring(bounds, no_cursor));
    k.disabled = true;
    EXPECT_FALSE(k.on_ring(bounds, {30, 6}));
    k.disabled = false;
    k.ring_param = nullptr;
    EXPECT_FALSE(k.on_ring(bounds, {30, 6}));
}

TEST_F(RingFixture, RingDragEditsTheAmountAndSetsOnlyOnChange) {
    with_ring();
    open();
    move(30, 6);
    EXPECT_TRUE(state().ring_hover);
    EXPECT_EQ(ui->interaction(), Interaction::resize_vertical);
    press(30, 6);
    EXPECT_EQ(ui->interaction(), Interaction::hidden);
    for (int i = 0; i < 30; ++i) move(30, 5);  // the hidden cursor comes back after each step
    EXPECT_NEAR(amount.unmodulated_normalized_value(), 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(value.value(), 0.4f);       // the knob's own value stays
    for (int i = 0; i < 200; ++i) move(30, 3);  // far past the top: the amount stops at 1
    const auto before_end = host.gestures.size();
    move(30, 3);
    EXPECT_EQ(host.gestures.size(), before_end) << "a move at the end publishes nothing";
    release(400, 400);
    const auto gs = host.take();
    EXPECT_EQ(gs.front().kind, GKind::begin);
    EXPECT_EQ(gs.back().kind, GKind::end);
    for (const auto& g : gs) EXPECT_EQ(g.param.address(), static_cast<const void*>(&amount));
    EXPECT_FLOAT_EQ(amount.value(), 1.0f);
    EXPECT_FALSE(state().ring_hover);  // released far away
}

TEST_F(RingFixture, OffTheRingThePressDragsTheValue) {
    with_ring();
    open();
    press(30, 30);
    move(30, 0);
    release(30, 0);
    EXPECT_EQ(describe(host.take()), "B Depth, S Depth 0.5, E Depth");
}

TEST_F(RingFixture, WithoutAModRangeTheRingIsNeverDragged) {
    setup = [this](Knob& k) { k.ring_param = &amount; };
    open();
    press(30, 6);
    release(30, 6);
    EXPECT_EQ(describe(host.take()), "B Depth, E Depth");
}

TEST_F(RingFixture, ArmedClickPublishesOnlyTheClickEdits) {
    with_armed({{dst, 1.0f}});
    open();
    move(40, 50);  // over the label area, off the ring: still the armed press
    EXPECT_EQ(ui->interaction(), Interaction::resize_vertical);
    press(40, 50);
    EXPECT_EQ(fake.display, -1);
    move(42, 50);  // 2 px
    move(40, 49);  // 1 px more (hidden: measured from the press point)
    release(40, 49);
    EXPECT_EQ(describe(host.take()), "O Src 0.25, O Dst 0.5");
}

TEST_F(RingFixture, ArmedDragPublishesTheDragEditsThenEditsTheAmount) {
    const struct {
        const char* name;
        bool edits;
        float amount_before;
        const char* expected;
    } cases[] = {
        // Without drag edits the amount starts from its current value (0.5 normalized = 0).
        {"no edits", false, 0.5f, "B Amt, S Amt 0.5133, S Amt 0.52, E Amt"},
        // With them it starts from plain 0 (normalized 0.5) after the edits are published.
        {"edits", true, 0.9f, "O Dst 1, B Amt, S Amt 0.5133, S Amt 0.52, E Amt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        amount.set_normalized(c.amount_before);
        with_armed(c.edits ? std::vector<ParamEdit>{{dst, 1.0f}} : std::vector<ParamEdit>{});
        open();
        press(30, 30);
        move(30, 26);  // 4 px: a drag; the same move also counts for the amount (hidden cursor)
        move(30, 28);  // 2 px up more
        release(30, 28);
        EXPECT_EQ(describe(host.take()), c.expected);
        EXPECT_EQ(fake.display, 0);
        ui.reset();
    }
}

TEST_F(RingFixture, FingerOnAnArmedKnobDragsTheValue) {
    with_armed({});
    open();
    touch(30, 30);
    move(30, 0);
    Event up = Event::released(MouseButton::left, {30, 0});
    up.touch = true;
    ui->handle(up);
    EXPECT_EQ(describe(host.take()), "B Depth, S Depth 0.5, E Depth");
}

TEST_F(RingFixture, AKnobDisarmedDuringThePressPublishesNothing) {
    with_armed({{dst, 1.0f}});
    open();
    press(30, 30);
    setup = nullptr;
    rebuild();
    move(30, 10);
    release(30, 10);
    EXPECT_TRUE(host.take().empty());
}

TEST_F(RingFixture, DisablingDuringARingDragEndsItAndDropsAPendingArmedPress) {
    bool disabled = false;
    with_ring();
    auto ring = setup;
    setup = [&](Knob& k) {
        ring(k);
        k.disabled = disabled;
    };
    open();
    press(30, 6);
    move(30, 0);
    disabled = true;
    rebuild();
    EXPECT_EQ(describe(host.take()), "B Amt, S Amt 0.52, E Amt");
    EXPECT_EQ(fake.display, 0);
}

// Pixels: the range arc's colour, the dot of a tiny range, the live value, the rings.
struct RingPixels : RingFixture {
    static constexpr float scale = 2.0f;
    juce::Image image;
    void draw(std::function<void(Knob&)> s) {
        setup = std::move(s);
        if (!ui) open({80, 80});
        rebuild();
        image = render(scale);
    }
    // The colour at normalized position v on the sweep, at distance l from the centre.
    Color at(float v, float l) const {
        const float a = 1.25f * k_pi + v * 1.5f * k_pi;
        return pixel(image, 30 + l * std::sin(a), 30 - l * std::cos(a), scale);
    }
};

TEST_F(RingPixels, RangeArcTakesTheSingleRouteColourOrGreyForSeveral) {
    const Color blue = Color::hex(0x3dd6ff), pink = Color::hex(0xff4fa3), grey = Color::hex(0x9aa0a8);
    draw([&](Knob& k) { k.mod_range = KnobModRange{{blue}, 0.8f, 0.2f}; });  // ends in either order
    EXPECT_TRUE(near(at(0.5f, 24), blue));
    EXPECT_FALSE(near(at(0.9f, 24), blue)) << "beyond the range";
    draw([&](Knob& k) { k.mod_range = KnobModRange{{blue, pink}, 0.2f, 0.8f}; });
    EXPECT_TRUE(near(at(0.5f, 24), grey));
    draw([&](Knob& k) { k.mod_range = KnobModRange{{}, -0.5f, 1.7f}; });  // clamped to the sweep
    EXPECT_TRUE(near(at(0.02f, 24), grey));
    EXPECT_TRUE(near(at(0.98f, 24), grey));
}

TEST_F(RingPixels, TinyRangeIsADotAndTheLiveValueADotOverIt) {
    const Color blue = Color::hex(0x3dd6ff);
    draw([&](Knob& k) { k.mod_range = KnobModRange{{blue}, 0.5f, 0.5005f}; });
    EXPECT_TRUE(near(at(0.5f, 24), blue)) << "dot of radius 2";
    EXPECT_FALSE(near(at(0.53f, 24), blue)) << "no arc";
    draw([&](Knob& k) {
        k.mod_range = KnobModRange{{blue}, 0.2f, 0.8f};
        k.live_value = 0.5f;
    });
    EXPECT_TRUE(near(at(0.5f, 24), Color::hex(0xe9ebee), 0.1f));
    draw([&](Knob& k) { k.live_value = 0.5f; });  // without a range the live value is not drawn
    EXPECT_FALSE(near(at(0.5f, 24), Color::hex(0xe9ebee), 0.3f));
}

TEST_F(RingPixels, SelectedRingWinsOverTheDashedOneAndADisabledKnobKeepsOnlyTheRings) {
    const Color green = Color::hex(0x5ee07a);
    const auto ring_pixels = [&](Color c) {
        int n = 0;
        for (int i = 0; i < 360; ++i) {
            const float a = static_cast<float>(i) * k_pi / 180.0f;
            if (near(pixel(image, 30 + 29.5f * std::sin(a), 30 - 29.5f * std::cos(a), scale), c, 0.15f)) ++n;
        }
        return n;
    };
    draw([&](Knob& k) { k.dashed_ring = green; });
    const int dashed = ring_pixels(green);
    draw([&](Knob& k) {
        k.dashed_ring = green;
        k.selected = true;
    });
    EXPECT_EQ(ring_pixels(green), 0);
    const int solid = ring_pixels(wendral::theme::palette::accent);
    EXPECT_GT(solid, 300);
    EXPECT_GT(dashed, 120);
    EXPECT_LT(dashed, solid * 3 / 4);  // dashes of 3 with gaps of 2.5
    // A disabled knob is still a drop target: its rings show as on any knob, its range does not.
    const struct {
        bool selected;
        Color ring;
        int at_least, below;
    } disabled[] = {
        {false, green, 120, solid * 3 / 4},
        {true, wendral::theme::palette::accent, 300, 361},
    };
    for (const auto& c : disabled) {
        draw([&](Knob& k) {
            k.dashed_ring = green;
            k.selected = c.selected;
            k.disabled = true;
            k.mod_range = KnobModRange{{green}, 0.0f, 1.0f};
        });
        EXPECT_GT(ring_pixels(c.ring), c.at_least) << c.selected;
        EXPECT_LT(ring_pixels(c.ring), c.below) << c.selected;
        EXPECT_FALSE(near(at(0.5f, 24), green)) << c.selected;
    }
    draw([&](Knob& k) {
        k.disabled = true;
        k.mod_range = KnobModRange{{green}, 0.0f, 1.0f};
    });
    EXPECT_EQ(ring_pixels(green), 0);
    EXPECT_FALSE(near(at(0.5f, 24), green));
}

TEST_F(RingPixels, HoveredRingThickensTheArc) {
    const Color blue = Color::hex(0x3dd6ff);
    const auto arc_width = [&] {
        int n = 0;  // pixels of the arc's colour along the radius at the top
        for (float l = 20.0f; l < 28.0f; l += 1.0f / scale)
            if (near(pixel(image, 30, 30 - l, scale), blue, 0.2f)) ++n;
        return static_cast<float>(n) / scale;
    };
    draw([&](Knob& k) {
        k.mod_range = KnobModRange{{blue}, 0.2f, 0.8f};
        k.ring_param = &amount;
    });
    const float thin = arc_width();
    move(30, 6);
    image = render(scale);
    const float thick = arc_width();
    EXPECT_NEAR(thin, 2.0f, 0.6f);
    EXPECT_NEAR(thick, 3.0f, 0.6f);
}

TEST_F(RingFixture, OverlayIsRecordedWithTheFaceAndTheLiveValueDrawnOverIt) {
    float live = 0.3f;
    setup = [&](Knob& k) {
        k.mod_range = KnobModRange{{Color::hex(0x3dd6ff)}, 0.4f, 0.8f};
        k.ring_param = &amount;
        k.live_value = live;
    };
    open({80, 80});
    render();
    for (float v : {0.35f, 0.6f, 0.9f}) {
        live = v;  // the modulation moves on every frame
        rebuild();
        render();
    }
    EXPECT_EQ(state().face_cache.builds(), 1u);
    move(30, 6);  // the ring is hovered: the arc grows wider
    render();
    EXPECT_EQ(state().face_cache.builds(), 2u);
    const auto image = render(2.0f);
    const float a = 1.25f * k_pi + 0.9f * 1.5f * k_pi;
    EXPECT_TRUE(near(pixel(image, 30 + 24 * std::sin(a), 30 - 24 * std::cos(a), 2.0f), Color::hex(0xe9ebee), 0.1f))
        << "live dot at 0.9";
}

}  // namespace
}  // namespace controls_test
