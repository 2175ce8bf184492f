// Drags whose release never comes (the host or another window took the mouse): the loss of the
// keyboard focus, or the next press anywhere, ends every drag a control holds. Its gestures
// end, a hidden cursor shows again, and later moves and releases publish nothing.
#include <functional>
#include <string>

#include "karvel/src/params/env/adsr_params.h"
#include "karvel/src/params/lfo/lfo_params.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_slider.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"
#include "wendral/src/widgets/envelope_lfo_views/adsr_editor.h"
#include "wendral/src/widgets/envelope_lfo_views/lfo_shape_view.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"

namespace controls_test {
namespace {

using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ValueRange;

// One control to drag. The control is made by a function instead of being stored, so each run gets
// a new one bound to the parameters of that run.
struct LostReleaseCase {
    const char* name;
    std::function<Element()> build;
    Point press;
    Point elsewhere;  // in the window, on nothing that a press starts
    // Held from before the press until after the late release, so the whole drag runs with it.
    bool shift = false;
};

// Every case drags from the parameters' first values: each run starts from fresh ones.
struct LostReleaseParams {
    // Starts mid-range, so a drag has room to change it in either direction.
    FloatParameter f{"F", 0.5f, ValueRange::linear(0.0f, 1.0f)};
    FloatParameter amount{"Amount", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    IntParameter route_dst{"Route Dst", 0, IntValueRange::linear(0, 32)};
    FloatParameter x{"X", 0.5f, ValueRange::linear(0.0f, 1.0f)}, y{"Y", 0.5f, ValueRange::linear(0.0f, 1.0f)};
    tarnel::params::QvEnvelopeParams env =
        tarnel::params::QvEnvelopeParams::make_shaped("E", tarnel::params::QvEnvelopeKind::timbre, 99, 50, 70, 40);
    karvel::params::env::AdsrParams adsr = karvel::params::env::AdsrParams::make("Env", 0.5f, 0.5f, 0.5f, 0.5f);
    karvel::params::lfo::LfoParams lfo =
        karvel::params::lfo::LfoParams::make("LFO", 1.0f, karvel::params::lfo::LfoShape::sine);
};

TEST_F(ControlFixture, FocusLossOrThePressAfterALostReleaseEndsEveryDrag) {
    auto fresh = std::make_unique<LostReleaseParams>();
    // The builders below capture this pointer by reference. Reassigning it after a run makes the
    // next build bind to the new parameters.
    LostReleaseParams* p = fresh.get();
    // Computed once for the full 464 by 280 window. It stays valid for later runs because each
    // fresh set starts from the same envelope values.
    const Point step2 = tarnel::widgets::main_page::envelope_editor(p->env).points({0, 0, 464, 280})[1];

    // A 48 px knob: centre (30, 24), ring radius 18.
    const auto knob = [&](bool ring, bool armed) {
        // ring and armed are copied because they are parameters of the outer call, which has
        // returned by the time the element is built.
        return [&, ring, armed]() -> Element {
            auto k = std::make_unique<wendral::widgets::Knob>(p->f);
            k->diameter = 48.0f;
            // The value line widens the knob by 12 px, from 48 to 60, which puts the centre at x =
            // 30 instead of 24.
            k->show_value = true;
            k->mod_range = wendral::widgets::KnobModRange{{Color::hex(0x3dd6ff)}, 0.2f, 0.7f};
            if (ring) k->ring_param = &p->amount;
            if (armed) k->armed = wendral::widgets::KnobArmedRoute{{{p->route_dst, 0.25f}}, {}, p->amount};
            return k;
        };
    };
    const auto slider = [&]() -> Element {
        auto s = std::make_unique<wendral::widgets::ParamSlider>(p->f);
        s->width = Length::fixed(112.0f);
        return s;
    };
    const auto adsr_editor = [&]() -> Element {
        const auto& a = p->adsr;
        auto e = std::make_unique<wendral::widgets::AdsrEditor>(a.attack, a.decay, a.sustain, a.release);
        e->width = Length::fixed(224.0f);
        e->height = Length::fixed(44.0f);
        return e;
    };
    const auto lfo_view = [&]() -> Element {
        auto v = std::make_unique<wendral::widgets::LfoShapeView>();
        v->width = Length::fixed(200.0f);
        v->height = Length::fixed(44.0f);
        v->rate_param = &p->lfo.rate;
        return v;
    };
    const auto pad = [&]() -> Element {
        using karvel::params::ParamRef;
        return wendral::widgets::xy_pad({.x_param = ParamRef(p->x), .y_param = ParamRef(p->y)});
    };
    // Press points follow from the sizes above: the ring is taken at its top, 24 - 18 = 6, and the
    // 112 px slider at its middle, x = 56.
    const LostReleaseCase cases[] = {
        {"knob value", knob(false, false), {30, 24}, {400, 250}},
        {"knob ring", knob(true, false), {30, 6}, {400, 250}},
        {"knob armed drag", knob(false, true), {30, 24}, {400, 250}},
        {"slider", slider, {56, 6}, {400, 250}},
        {"slider fine", slider, {56, 6}, {400, 250}, true},
        {"envelope editor",
         [&] {
             return std::make_unique<wendral::widgets::QvEnvelopeEditor>(
                 tarnel::widgets::main_page::envelope_editor(p->env));
         },
         step2,
         {step2.x + 30, step2.y + 20}},
        {"adsr editor", adsr_editor, {38, 12}, {400, 250}},
        {"lfo view", lfo_view, {100, 20}, {400, 250}},
        {"xy pad", pad, {100, 100}, {300, 20}},
    };
    // Both ways share one signature; the focus loss ignores the point.
    const struct {
        const char* name;
        std::function<void(ControlFixture&, Point)> lose;
    } ways[] = {
        {"focus lost", [](ControlFixture& t, Point) { t.ui->handle(Event::focus_lost_now()); }},
        {"press elsewhere", [](ControlFixture& t, Point at) { t.press(at.x, at.y); }},
    };
    for (const auto& c : cases)
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            host.build = c.build;
            open({464, 280});
            Modifiers m;
            m.shift = c.shift;
            // Set before the press so that the drag already starts with shift held.
            modifiers(m);
            move(c.press.x, c.press.y);
            press(c.press.x, c.press.y);
            // Travels on both axes, so one move serves controls that follow either: a knob, which
            // turns by vertical travel only, gets 20 px up.
            move(c.press.x + 8, c.press.y - 20);
            // Without an open gesture here, the checks for an ended one would pass with nothing
            // tested.
            ASSERT_GT(host.pairing.open_count(), 0);  // the drag runs
            // Read before the loss, which brings the counter back to 0. It only words the last
            // failure message.
            const bool was_hidden = fake.display < 0;
            w.lose(*this, c.elsewhere);  // the release never comes
            // For the second way this also shows that the new press began no gesture of its own,
            // hence a point where nothing starts.
            EXPECT_EQ(host.pairing.open_count(), 0);
            EXPECT_EQ(fake.display, 0);
            // Taking the gestures also empties the list, so the later check sees only what the
            // late move and release publish.
            const auto ended = host.take();
            ASSERT_FALSE(ended.empty());
            EXPECT_EQ(ended.back().kind, GKind::end);
            // Whatever comes later belongs to no drag.
            move(c.press.x + 8, c.press.y - 60);
            release(c.press.x + 8, c.press.y - 60);
            EXPECT_EQ(describe(host.take()), "");
            EXPECT_EQ(fake.display, 0) << (was_hidden ? "hidden during the drag" : "");
            modifiers({});
            // The interface goes before the parameters: its controls hold references and pointers
            // to them, and replacing the parameters first would leave those dangling.
            ui.reset();
            // Drops whatever the teardown published, so that it can't count towards the next run.
            host.take();
            fresh = std::make_unique<LostReleaseParams>();
            p = fresh.get();
        }
}

}  // namespace
}  // namespace controls_test
