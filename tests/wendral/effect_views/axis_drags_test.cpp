// Handle drags along one axis, on every display edited through handles: a drag straight up or
// straight across publishes nothing on the parameter of the axis it did not move along, at any
// value that parameter holds (carried to a pixel and back it would come out a hair off, 2 kHz as
// 2000.0011 Hz), while the axis it moved along is still edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "karvel/src/params/fx/fx_params.h"
#include "tests/wendral/effect_views/view_harness.h"
#include "wendral/src/widgets/effect_views/delay_taps.h"
#include "wendral/src/widgets/effect_views/eq_curve.h"
#include "wendral/src/widgets/effect_views/filter_curve.h"
#include "wendral/src/widgets/effect_views/reverb_echo.h"
#include "wendral/src/widgets/effect_views/xy_pad.h"

namespace {

using namespace effect_views_test;
using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;

// One handle: how to build its display, where the handle is, and the parameters on its axes.
struct AxisHandle {
    const char* what;
    // Must agree with the fixed width and height set in build and with the bounds used in handle,
    // or the press would miss the handle.
    runtime::Size size;
    // Runs whenever the host builds its view and reads the parameters at that moment, so the
    // display follows the edits of a drag.
    std::function<runtime::Element()> build;
    // Worked out afresh from the current parameter values on each call, so ask for it after
    // setting a parameter and not before.
    std::function<Point()> handle;
    // Both pointers lead into the scene's parameters and own nothing.
    const karvel::params::FloatParameter* x_param;  // the horizontal one
    const karvel::params::FloatParameter* y_param;  // the vertical one; null for a handle that moves only across
    bool shift = false;                             // the pad's fine drag, which does not jump at the press
};

// The effect parameters and every handle on them; kept in one place, as the handles point into it.
struct AxisScene {
    // The lambdas made below capture this object and the handles hold addresses of its members, so
    // a scene has to stay alive and in place while its handles are used.
    karvel::params::fx::FxParams fx;

    // Gives twelve handles: one for the filter, five for the equaliser, three for the delay, one
    // for the reverb and the pad twice. Position in the list is how the test picks the same handle
    // out of a new scene.
    std::vector<AxisHandle> handles() {
        std::vector<AxisHandle> out;
        out.push_back({"filter",
                       {500, 316},
                       [this] {
                           FilterCurve f;
                           f.width = runtime::Length::fixed(500);
                           f.height = runtime::Length::fixed(316);
                           // The references let the display edit the parameters; the plain values
                           // beside them are what places the curve and its handle.
                           f.cutoff_param = ParamRef(fx.filter.cutoff);
                           f.resonance_param = ParamRef(fx.filter.res);
                           f.cutoff = fx.filter.cutoff.value();
                           f.resonance = fx.filter.res.value();
                           return filter_curve(f);
                       },
                       [this] {
                           // Only the two values are needed to place the handle, so this record
                           // leaves out the size and the references.
                           FilterCurve f;
                           f.cutoff = fx.filter.cutoff.value();
                           f.resonance = fx.filter.res.value();
                           return f.handle(plot_inset({0, 0, 500, 316}, 8.0f));
                       },
                       &fx.filter.cutoff,
                       &fx.filter.res});
        auto eq_view = [this] {
            EqCurve c;
            c.width = runtime::Length::fixed(500);
            c.height = runtime::Length::fixed(300);
            c.eq = &fx.eq;
            return eq_curve(c);
        };
        // In the order of the points from eq_handle_points, since one index picks both. The two
        // cuts have no vertical parameter.
        const std::pair<const karvel::params::FloatParameter*, const karvel::params::FloatParameter*> bands[] = {
            {&fx.eq.lcut, nullptr},
            {&fx.eq.lfreq, &fx.eq.lgain},
            {&fx.eq.mfreq, &fx.eq.mgain},
            {&fx.eq.hfreq, &fx.eq.hgain},
            {&fx.eq.hcut, nullptr}};
        for (std::size_t i = 0; i < std::size(bands); ++i)
            out.push_back({"eq",
                           {500, 300},
                           eq_view,
                           [this, i] {
                               // The 500 x 300 view less 8 pixels on each side, which leaves 484 x
                               // 284.
                               return eq_handle_points(eq_current_values(fx.eq), Plot{8, 8, 484, 284})[i];
                           },
                           bands[i].first,
                           bands[i].second});
        // Returns a new record on each call, and the entries below keep their own copy of this
        // lambda, so nothing refers to a local once handles() returns.
        auto taps = [this] {
            DelayTaps t;
            t.width = runtime::Length::fixed(416);
            t.height = runtime::Length::fixed(316);
            // With both pairs set the display has three handles: the echo point at 0, then the low
            // and high cut at 1 and 2. The array below relies on that order.
            t.echo_params = DelayTaps::ParamPair{ParamRef(fx.delay.time), ParamRef(fx.delay.fb)};
            t.loop_params = DelayTaps::ParamPair{ParamRef(fx.delay.lcut), ParamRef(fx.delay.hcut)};
            t.time = fx.delay.time.value();
            t.feedback = fx.delay.fb.value();
            return t;
        };
        const karvel::params::FloatParameter* tap_x[] = {&fx.delay.time, &fx.delay.lcut, &fx.delay.hcut};
        for (std::size_t i = 0; i < 3; ++i)
            out.push_back({"delay",
                           {416, 316},
                           [taps] { return delay_taps(taps()); },
                           [taps, i] {
                               return taps().handles({0, 0, 416, 316})[i];
                           },
                           tap_x[i],
                           i == 0 ? &fx.delay.fb : nullptr});
        auto echo = [this] {
            ReverbEcho v;
            v.width = runtime::Length::fixed(416);
            v.height = runtime::Length::fixed(316);
            v.predelay_param = ParamRef(fx.reverb.pre);
            v.predelay = fx.reverb.pre.value();
            return v;
        };
        out.push_back({"reverb",
                       {416, 316},
                       [echo] { return reverb_echo(echo()); },
                       [echo] {
                           return echo().handle(plot_inset({0, 0, 416, 316}, 8.0f));
                       },
                       &fx.reverb.pre,
                       nullptr});
        auto pad = [this] {
            return XyPad{.x_param = ParamRef(fx.filter.cutoff),
                         .y_param = ParamRef(fx.filter.res),
                         .x_name = "Cutoff",
                         .y_name = "Resonance"};
        };
        // The same pad goes in twice, once for the plain drag and once with shift held.
        for (bool shift : {false, true})
            out.push_back({"pad",
                           {280, 280},
                           [pad] { return xy_pad(pad()); },
                           [this] {
                               // Placed from the unmodulated normalized values, the ones a drag
                               // edits.
                               return XyPad::point_of({fx.filter.cutoff.unmodulated_normalized_value(),
                                                       fx.filter.res.unmodulated_normalized_value()},
                                                      XyPad::plot({0, 0, 280, 280}));
                           },
                           &fx.filter.cutoff,
                           &fx.filter.res,
                           shift});
        return out;
    }
};

// The Sets of a drag from the handle by (dx, dy) in three steps, by parameter name.
std::vector<std::string> axis_drag_sets(const AxisHandle& h, float dx, float dy) {
    Host host;
    host.build = h.build;
    runtime::UserInterface ui(host, h.size);
    runtime::Modifiers m;
    m.shift = h.shift;
    // Sent before the press, so that the drag already starts with shift in effect.
    ui.handle(Event::modifiers_changed_to(m));
    // Read once, before the press: the edits move the handle, but the pointer's path is measured
    // from where it started.
    const Point at = h.handle();
    ui.handle(Event::cursor_moved_to(at));
    ui.handle(Event::pressed(MouseButton::left, at));
    // For dy = -24 the steps are -8, -16 and -24. The axis with a zero offset adds exactly 0 each
    // time, so its coordinate is the pressed one to the last bit and any Set on it comes from the
    // display.
    for (int i = 1; i <= 3; ++i) ui.handle(Event::cursor_moved_to({at.x + dx * i / 3, at.y + dy * i / 3}));
    ui.handle(Event::released(MouseButton::left, {at.x + dx, at.y + dy}));
    std::vector<std::string> sets;
    // Begins and ends are left out, because a press may open a gesture on both parameters of a
    // handle even when only one is then edited.
    for (const auto& g : host.take())
        if (g.kind == Kind::set) sets.push_back(g.param.name());
    return sets;
}

TEST(AxisDrags, ADragAlongOneAxisLeavesTheOtherAxisParameterAlone) {
    // Only the count is taken from this temporary scene; its handles are gone with it by the end
    // of the statement.
    const std::size_t handle_count = AxisScene().handles().size();
    // The defaults, then values between them, on the horizontal parameters.
    for (float x : {-1.0f, 0.173f, 0.37f, 0.5f, 0.615f, 0.77f}) {
        for (std::size_t i = 0; i < handle_count; ++i) {
            // A new scene for each handle and value, so edits made by one drag cannot shift the
            // starting point of the next case.
            const auto scene = std::make_unique<AxisScene>();
            const AxisHandle h = scene->handles()[i];
            SCOPED_TRACE(testing::Message()
                         << h.what << " " << h.x_param->name() << (h.shift ? " shift" : "") << " at " << x);
            // The -1 entry stands for leaving the parameter at its default.
            if (x >= 0.0f) h.x_param->set_normalized(x);
            auto count = [](const std::vector<std::string>& sets, const std::string& name) {
                return std::count(sets.begin(), sets.end(), name);
            };
            const float x_before = h.x_param->unmodulated_value();
            const auto up = axis_drag_sets(h, 0.0f, -24.0f);
            EXPECT_EQ(count(up, h.x_param->name()), 0) << "straight up";
            // Compared exactly, as a value carried to a pixel and back would differ by too little
            // for a tolerance to notice.
            EXPECT_EQ(h.x_param->unmodulated_value(), x_before);
            // A handle that moves only across has no second parameter to protect, so the drag
            // across is skipped for it.
            if (!h.y_param) continue;
            EXPECT_GT(count(up, h.y_param->name()), 0) << "straight up";
            // Taken after the first drag, so the vertical parameter is tested at whatever value
            // that drag left, which is seldom a round one.
            const float y_before = h.y_param->unmodulated_value();
            // Works on the same scene, and the press lands right because the handle's place is
            // read again from the edited parameters.
            const auto across = axis_drag_sets(h, 18.0f, 0.0f);
            EXPECT_EQ(count(across, h.y_param->name()), 0) << "straight across";
            EXPECT_EQ(h.y_param->unmodulated_value(), y_before);
            // Guards against a pass for the wrong reason: a drag that missed the handle would
            // leave the other axis alone too.
            EXPECT_GT(count(across, h.x_param->name()), 0) << "straight across";
        }
    }
}

}  // namespace
