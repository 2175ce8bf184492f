// Every control that holds a gesture open, under random event sequences: presses (some with
// Ctrl, some by finger, some after a lost release), moves inside and outside the window,
// moves without a cursor position, releases anywhere, wheel steps, Shift, the control being
// disabled, rebound to another parameter, given other modulation inputs or dropped from the
// view, and the editor closing at the end. Whatever happens: every Begin gets exactly one End
// on the same parameter, Sets only inside, every Set changes its parameter, a left release
// leaves nothing open and the cursor visible, and closing leaves the cursor visible.
#include <array>
#include <functional>

#include "karvel/src/util/xorshift32.h"
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_slider.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"
#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"

namespace controls_test {
namespace {

using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ParamEdit;
using karvel::params::ValueRange;
using wendral::widgets::Knob;

// What the random sequence toggles; each scenario reads what applies to it.
struct Inputs {
    bool present = true;
    bool disabled = false;
    bool rebound = false;  // bound to the second parameter (or group)
    bool variant = false;  // other inputs: modulation ring, armed routes
};

struct Scenario {
    const char* name;
    Size window;
    Rect area;  // where presses mostly land
    std::function<Element(const Inputs&)> build;
    bool can_disable = true;
};

struct Params {
    tarnel::params::QvEnvelopeParams env1 =
        tarnel::params::QvEnvelopeParams::make_shaped("E1", tarnel::params::QvEnvelopeKind::amplitude, 99, 50, 70, 40);
    tarnel::params::QvEnvelopeParams env2 =
        tarnel::params::QvEnvelopeParams::make_shaped("E2", tarnel::params::QvEnvelopeKind::pitch, 80, 30, 90, 20);
    FloatParameter a{"A", 0.3f, ValueRange::linear(0.0f, 1.0f)};
    IntParameter b{"B", 4, IntValueRange::linear(0, 9)};
    FloatParameter amount{"Amount", 0.0f, ValueRange::linear(-1.0f, 1.0f)};
    IntParameter route_src{"Route Src", 0, IntValueRange::linear(0, 12)};
    IntParameter route_dst{"Route Dst", 0, IntValueRange::linear(0, 32)};
};

Scenario knob_scenario(Params& p) {
    return {"knob", {120, 120}, {0, 0, 60, 60}, [&p](const Inputs& in) -> Element {
                std::unique_ptr<Knob> k = in.rebound ? std::make_unique<Knob>(p.b) : std::make_unique<Knob>(p.a);
                k->diameter = 48.0f;
                k->show_value = true;
                k->disabled = in.disabled;
                k->mod_range = wendral::widgets::KnobModRange{{Color::hex(0x3dd6ff)}, 0.2f, 0.7f};
                if (in.variant)
                    k->armed = wendral::widgets::KnobArmedRoute{
                        {{p.route_src, 0.5f}, {p.route_dst, 0.25f}}, {{p.route_dst, 0.0f}}, p.amount};
                else
                    k->ring_param = &p.amount;
                return k;
            }};
}

Scenario slider_scenario(Params& p) {
    return {"slider", {120, 40}, {0, 0, 112, 12}, [&p](const Inputs& in) -> Element {
                auto s = std::make_unique<wendral::widgets::ParamSlider>(in.rebound ? p.amount : p.a);
                s->width = Length::fixed(in.variant ? 52.0f : 112.0f);
                s->disabled = in.disabled;
                return s;
            }};
}

Scenario envelope_scenario(Params& p) {
    // Presses land on the graph (where the points are) and the sustain and end rows.
    return {"envelope editor",
            {464, 280},
            {40, 0, 420, 240},
            [&p](const Inputs& in) -> Element {
                auto e = std::make_unique<wendral::widgets::QvEnvelopeEditor>(
                    tarnel::widgets::main_page::envelope_editor(in.rebound ? p.env2 : p.env1));
                if (in.variant) e->live = wendral::widgets::QvEnvelopeLive{2.6f, 0.4f};
                return e;
            },
            false};
}

struct Stats {
    int begins = 0, sets = 0, one_shots = 0, releases_checked = 0;
};

void run_random(const std::function<Scenario(Params&)>& make, std::uint32_t seed, Stats& stats) {
    FakeCursor fake;
    cursor::set_backend(&fake);
    karvel::Xorshift32 rng(seed);
    Params params;
    const Scenario scenario = make(params);
    Host host;
    Inputs in;
    host.build = [&] { return in.present ? scenario.build(in) : space(Length::fixed(10), Length::fixed(10)); };
    // Leaving the view, being disabled or rebound ends everything the control held.
    const auto expect_all_ended = [&](const char* what, int run) {
        EXPECT_EQ(host.pairing.open_count(), 0) << scenario.name << " run " << run << ": " << what;
        EXPECT_EQ(fake.display, 0) << scenario.name << " run " << run << ": " << what;
    };
    const auto coord = [&](float lo, float span) { return lo + span * static_cast<float>(rng.next() % 1000u) / 1000.0f; };
    const auto point = [&]() -> Point {
        switch (rng.next() % 4u) {
            case 0: return {coord(-200.0f, scenario.window.width + 400.0f), coord(-200.0f, scenario.window.height + 400.0f)};
            default: return {coord(scenario.area.x, scenario.area.width), coord(scenario.area.y, scenario.area.height)};
        }
    };
    for (int run = 0; run < 300; ++run) {
        in = Inputs{};
        host.link.blind = false;
        {
            UserInterface ui(host, scenario.window);
            Modifiers mods;
            // A resize rebuilds the view from the current inputs (as any message round does).
            const auto rebuild = [&] {
                const float w =
                    ui.window_size().width == scenario.window.width ? scenario.window.width + 1.0f : scenario.window.width;
                ui.resize({w, scenario.window.height});
            };
            for (int step = 0; step < 100; ++step) {
                const auto r = rng.next() % 20u;
                if (r < 3) {
                    const Point at = point();
                    Event e = Event::pressed(MouseButton::left, at);
                    e.touch = rng.next() % 8u == 0;
                    e.modifiers = mods;
                    ui.handle(e);
                } else if (r < 5) {
                    Event e = Event::released(rng.next() % 6u == 0 ? MouseButton::right : MouseButton::left, point());
                    ui.handle(e);
                    if (e.button == MouseButton::left) {
                        ++stats.releases_checked;
                        expect_all_ended("release", run);
                    }
                } else if (r < 11) {
                    // Small steps around the last position, or a jump.
                    const Point c = ui.cursor();
                    const bool jump = !cursor_available(c) || rng.next() % 4u == 0;
                    ui.handle(Event::cursor_moved_to(jump ? point()
                                                          : Point{c.x + coord(-6.0f, 12.0f), c.y + coord(-6.0f, 12.0f)}));
                } else if (r == 11) {
                    host.link.blind = !host.link.blind;
                } else if (r == 12) {
                    in.present = !in.present;
                    rebuild();
                    if (!in.present) expect_all_ended("dropped", run);
                } else if (r == 13) {
                    in.disabled = !in.disabled;
                    rebuild();
                    if (in.disabled && scenario.can_disable) expect_all_ended("disabled", run);
                } else if (r == 14) {
                    in.rebound = !in.rebound;
                    rebuild();
                    expect_all_ended("rebound", run);
                } else if (r == 15) {
                    in.variant = !in.variant;
                    rebuild();
                } else if (r == 16) {
                    Event e;
                    e.kind = Event::Kind::wheel_scrolled;
                    e.position = ui.cursor();
                    e.wheel_delta = {0.0f, coord(-2.0f, 4.0f)};
                    ui.handle(e);
                } else if (r == 17) {
                    mods.shift = !mods.shift;
                    ui.handle(Event::modifiers_changed_to(mods));
                } else if (r == 18) {
                    mods.ctrl = rng.next() % 4u == 0;
                    ui.handle(Event::modifiers_changed_to(mods));
                } else {
                    ui.handle(Event::cursor_moved_to(point()));
                }
                ASSERT_TRUE(host.pairing.faults.empty())
                    << scenario.name << " run " << run << ": " << host.pairing.faults.front();
            }
        }  // the editor closes: whatever is still open ends
        ASSERT_TRUE(host.pairing.faults.empty()) << scenario.name << " run " << run << ": " << host.pairing.faults.front();
        ASSERT_EQ(host.pairing.open_count(), 0) << scenario.name << " run " << run;
        ASSERT_EQ(fake.display, 0) << scenario.name << " run " << run;
        ASSERT_TRUE(host.unchanged_sets.empty()) << scenario.name << ": " << host.unchanged_sets.front();
        stats.begins += host.pairing.begins;
        stats.sets += host.pairing.sets;
        stats.one_shots += host.pairing.one_shots;
        host.pairing = PairingCheck{};
        host.gestures.clear();
    }
    cursor::set_backend(nullptr);
}

// The sequences really drive the control: gestures begin, values move, releases are checked.
void expect_driven(const Stats& s, int begins, int sets) {
    EXPECT_GT(s.begins, begins);
    EXPECT_GT(s.sets, sets);
    EXPECT_GT(s.releases_checked, 2000);
}

TEST(RandomPairing, Knob) {
    Stats s;
    run_random(knob_scenario, 20240611u, s);
    expect_driven(s, 300, 300);
    EXPECT_GT(s.one_shots, 50);  // armed clicks and drags
}

TEST(RandomPairing, EnvelopeEditor) {
    Stats s;
    run_random(envelope_scenario, 4242u, s);
    expect_driven(s, 150, 100);  // points are small targets: fewer presses start a drag
}

TEST(RandomPairing, Slider) {
    Stats s;
    run_random(slider_scenario, 77u, s);
    expect_driven(s, 300, 300);
}

}  // namespace
}  // namespace controls_test
