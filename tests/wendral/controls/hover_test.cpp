// Every control's hover look follows the cursor and goes when the cursor leaves the window.
#include <functional>

#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/widgets/controls/knob.h"
#include "wendral/src/widgets/controls/param_slider.h"
#include "wendral/src/widgets/controls/param_toggle.h"
#include "wendral/src/widgets/controls/segmented.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"

namespace controls_test {
namespace {

using karvel::params::BoolParameter;
using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ValueRange;
using namespace wendral::widgets;

// Both points are in logical window coordinates and hold only while the control is laid out from
// the window's top left corner.
struct HoverCase {
    const char* name;
    std::function<Element()> build;
    Point over;   // where the cursor hovers the control
    Point probe;  // a pixel the hover look changes
};

// No button is pressed, so the parameters keep their values and a changed pixel can only come from
// the hover.
TEST_F(ControlFixture, HoverLookFollowsTheCursorAndGoesWhenItLeavesTheWindow) {
    FloatParameter f{"F", 0.5f, ValueRange::linear(0.0f, 1.0f)};
    IntParameter steps{"Steps", 0, IntValueRange::linear(0, 3)};
    BoolParameter on{"On", false};
    auto env = tarnel::params::QvEnvelopeParams::make_shaped("E", tarnel::params::QvEnvelopeKind::timbre, 99, 50, 70, 40);
    // Uses the window size opened below, so the point matches the drawn one: rate 50 and level 70
    // of 99 give about (126.7, 56.5).
    const Point step2 = tarnel::widgets::main_page::envelope_editor(env).points({0, 0, 464, 280})[1];
    const auto knob = [&]() -> Element {
        auto k = std::make_unique<Knob>(f);
        k->diameter = 40.0f;
        return k;
    };
    const auto segmented = [&]() -> Element {
        std::vector<SegmentItem> items;
        for (const char* t : {"a", "b", "c", "d"}) items.push_back(SegmentItem::label(t));
        return std::make_unique<Segmented>(steps, std::move(items));  // 4 segments over 464
    };
    const auto slider = [&]() -> Element {
        auto s = std::make_unique<ParamSlider>(f);
        // With the value at 0.5 the thumb sits halfway along, at x 56, where the case hovers.
        s->width = Length::fixed(112);
        return s;
    };
    // The segments are 116 wide, so x 120 and 125 both fall in the second one.
    const HoverCase cases[] = {
        {"knob", knob, {20, 20}, {14, 27}},             // the face lightens
        {"segmented", segmented, {120, 14}, {125, 5}},  // segment 1 lightens
        {"toggle", [&] { return std::make_unique<ParamToggle>(on, "On"); }, {20, 10}, {35, 5}},
        {"slider", slider, {56, 6}, {56, 2}},  // the thumb lightens
        {"envelope editor",
         [&] { return std::make_unique<QvEnvelopeEditor>(tarnel::widgets::main_page::envelope_editor(env)); },
         step2,
         {step2.x, step2.y + 4.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.build = c.build;
        open({464, 280});
        // Taken before any cursor event reaches this new UI, as the look to return to.
        const Color plain = pixel(render(2.0f), c.probe.x, c.probe.y, 2.0f);
        move(c.over.x, c.over.y);
        const Color hovered = pixel(render(2.0f), c.probe.x, c.probe.y, 2.0f);
        // One channel differing by more than 0.005, about two steps of 8-bit colour, is enough.
        EXPECT_FALSE(near(plain, hovered, 0.005f));
        Event left;
        left.kind = Event::Kind::cursor_left;
        // Below the 280 high window. No move comes first, so the leave event alone has to clear
        // the hover.
        left.position = {c.over.x, 500};
        ui->handle(left);
        // The tolerance is under one 8-bit step (about 0.0039), so an opaque pixel must return
        // exactly.
        EXPECT_TRUE(near(pixel(render(2.0f), c.probe.x, c.probe.y, 2.0f), plain, 0.002f));
        // Drops the UI before the next control's is built, and before the locals captured by
        // reference go away.
        ui.reset();
    }
}

}  // namespace
}  // namespace controls_test
