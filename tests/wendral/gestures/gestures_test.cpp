// Parameter gestures: publish only on change, resets, applying, and pairing under random
// event sequences (also when the control leaves the view mid-drag).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "karvel/src/util/xorshift32.h"
#include "wendral/src/gestures/apply.h"
#include "wendral/src/gestures/open_gesture.h"

namespace {

using namespace wendral::gestures;
using karvel::params::EnumParameter;
using karvel::params::FloatParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using karvel::params::ParamEdit;
using karvel::params::ValueRange;
using Kind = ParamGesture::Kind;

// Four choices put the plain values 0 to 3 at normalized 0, 1/3, 2/3 and 1, which is where the 1/3
// expected for a reset to plain 1 comes from.
constexpr std::array<std::string_view, 4> k_names{"A", "B", "C", "D"};
constexpr std::array<std::string_view, 4> k_ids{"a", "b", "c", "d"};

TEST(Gestures, SteppedFloatPublishesOnlyRealChanges) {
    FloatParameter p = FloatParameter("x", 0.0f, ValueRange::linear(0.0f, 10.0f)).with_step_size(1.0f);
    // The setters compare a request with what the parameter holds now, here 3 of 10 or normalized
    // 0.3, so this start value decides which of the two requests below counts as a change.
    p.set_plain(3.0f);
    GestureList out;
    set_float_param(out, p, 0.34f);  // 3.4 snaps to 3
    EXPECT_TRUE(out.empty());
    set_float_param(out, p, 0.36f);  // 3.6 snaps to 4
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, Kind::set);
    EXPECT_FLOAT_EQ(out[0].value, 0.4f);  // the snapped value, not 0.36
}

TEST(Gestures, IntAndEnumPublishOnlyRealChanges) {
    IntParameter i("i", 0, IntValueRange::linear(0, 7));
    i.set_plain(2.0f);
    GestureList out;
    set_int_param(out, i, 0.30f);  // 2.1 rounds to 2
    EXPECT_TRUE(out.empty());
    set_int_param(out, i, 0.36f);  // 2.52 rounds to 3
    ASSERT_EQ(out.size(), 1u);
    // Whole steps of a 0 to 7 range are 1/7 apart, so the request 0.36 goes out as 3/7, about
    // 0.4286.
    EXPECT_FLOAT_EQ(out[0].value, 3.0f / 7.0f);

    EnumParameter e("e", 1, k_names, k_ids);
    // The enum has to be moved off its default of 1 first, as a reset at the default would publish
    // no set.
    e.set_plain(3.0f);
    out.clear();
    reset_enum_param(out, e);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, Kind::begin);
    EXPECT_EQ(out[1].kind, Kind::set);
    EXPECT_FLOAT_EQ(out[1].value, 1.0f / 3.0f);
    EXPECT_EQ(out[2].kind, Kind::end);
}

// The position a parameter holds, asked for again, publishes nothing, on ranges whose mapping
// does not carry every plain value there and back exactly (2 kHz comes back as 2000.0011 Hz).
TEST(Gestures, TheHeldPositionAskedForAgainPublishesNothing) {
    const struct {
        FloatParameter param;
        std::vector<float> plains;
    } cases[] = {
        {FloatParameter("skewed", 2000.0f, ValueRange::skewed(20.0f, 20000.0f, 0.25f)),
         {2000.0f, 440.0f, 1234.5f, 37.3f, 777.7f, 15000.0f}},
        {FloatParameter("symmetric", 0.0f, ValueRange::symmetric_skewed(-48.0f, 48.0f, 0.3f, 0.0f)),
         {-47.1f, -3.3f, 0.7f, 12.5f}},
        {FloatParameter("linear", 0.02f, ValueRange::linear(0.02f, 2.0f)), {0.02f, 0.35f, 1.234f, 1.999f}},
    };
    int round_trips_off = 0;
    for (const auto& c : cases) {
        for (const float plain : c.plains) {
            c.param.set_plain(plain);
            // This is the exact float the parameter reports for itself; passing it back unchanged
            // is what a control does when it is redrawn or clicked without moving.
            const float held = c.param.unmodulated_normalized_value();
            // The exact comparison is intended: it adds one for each plain value that does not
            // survive the trip through normalized and back.
            round_trips_off += c.param.to_plain(held) != plain;
            GestureList out;
            set_float_param(out, c.param, held);
            EXPECT_TRUE(out.empty()) << c.param.name() << " at " << plain;
            // The nudge goes towards the middle so that it stays inside 0 to 1. Plain 0.02 on the
            // linear range is held at 0 and asks for 0.01, while 1.999 is held near 0.9995 and
            // asks for about 0.9895. A nudge past an end could be clamped back and publish
            // nothing.
            set_float_param(out, c.param, held < 0.5f ? held + 0.01f : held - 0.01f);
            EXPECT_EQ(out.size(), 1u) << c.param.name() << " at " << plain;
        }
    }
    // Guards the test itself: if nearly all values came back exactly, the empty lists above would
    // prove little.
    EXPECT_GT(round_trips_off, 3) << "the cases no longer hold values that come back inexactly";
}

TEST(Gestures, NonFiniteControlValuesPublishNothing) {
    // The three parameters rest away from the ends of their ranges, so an infinity clamped to 0 or
    // 1 would show up as a published change.
    FloatParameter f("f", 2.5f, ValueRange::linear(0.0f, 10.0f));
    IntParameter i("i", 4, IntValueRange::linear(0, 7));
    EnumParameter e("e", 2, k_names, k_ids);
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        GestureList out;
        set_float_param(out, f, bad);
        set_int_param(out, i, bad);
        set_enum_param(out, e, bad);
        EXPECT_TRUE(out.empty()) << bad;
    }
}

// A new parameter already holds its default, so there is no value to set, but the begin and end
// are still sent as a pair.
TEST(Gestures, ResetAtDefaultIsBeginAndEndOnly) {
    FloatParameter p("x", 2.5f, ValueRange::linear(0.0f, 10.0f));
    GestureList out;
    reset_float_param(out, p);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, Kind::begin);
    EXPECT_EQ(out[1].kind, Kind::end);
    IntParameter i("i", 4, IntValueRange::linear(0, 7));
    out.clear();
    reset_int_param(out, i);
    EXPECT_EQ(out.size(), 2u);
    EnumParameter e("e", 2, k_names, k_ids);
    out.clear();
    reset_enum_param(out, e);
    EXPECT_EQ(out.size(), 2u);
}

// Logs each host call as one line of text in call order. std::to_string prints six decimals, hence
// "0.250000" in the expected lines.
struct Recorder : HostGui {
    std::vector<std::string> calls;
    void begin_change(ParamRef p) override { calls.push_back("begin " + p.name()); }
    void set_normalized(ParamRef p, float v) override { calls.push_back("set " + p.name() + " " + std::to_string(v)); }
    void end_change(ParamRef p) override { calls.push_back("end " + p.name()); }
};

TEST(Gestures, ApplyingOneShotsAndEditListsKeepsEachParameterWhole) {
    FloatParameter a("a", 0.0f, ValueRange::linear(0.0f, 1.0f));
    FloatParameter b("b", 0.0f, ValueRange::linear(0.0f, 1.0f));
    FloatParameter c("c", 0.0f, ValueRange::linear(0.0f, 1.0f));
    Recorder r;
    // A one-shot is a single message that carries a whole gesture; applying it has to unfold into
    // three host calls.
    apply_param_gesture(r, ParamGesture::one_shot(a, 0.25f));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin a", "set a 0.250000", "end a"}));
    r.calls.clear();
    // Three parameters show that each one is begun, set and ended before the next begins, in list
    // order.
    apply_param_edits(r, std::vector<ParamEdit>{{a, 0.1f}, {b, 0.2f}, {c, 0.3f}});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin a", "set a 0.100000", "end a", "begin b", "set b 0.200000", "end b",
                                                 "begin c", "set c 0.300000", "end c"}));
    r.calls.clear();
    apply_param_edits(r, {});
    EXPECT_TRUE(r.calls.empty());
}

// A drag control: Begin on press, Sets while moving, End on release; its state ends an open
// gesture when it is dropped.
struct DragState : runtime::WidgetState {
    // Kept in the widget state and not in the control, because view builds a new control each time
    // and an open drag has to outlive it.
    OpenGesture gesture;
    // Also runs for a control that was never pressed, so ending must publish nothing when no
    // gesture is open.
    void dropped(runtime::Shell& shell) override { gesture.end(shell); }
};

class DragControl : public runtime::Widget {
public:
    // Only a reference to the parameter is kept, so the parameter must outlive the control; here
    // the application owns it.
    DragControl(const FloatParameter& p, bool disabled) : p_(p), disabled_(disabled) {}
    runtime::SizeHint size() const override { return {runtime::Length::fixed(50), runtime::Length::fixed(50)}; }
    runtime::LayoutNode layout(runtime::Tree&, const runtime::Limits&) override { return {{0, 0, 50, 50}, {}}; }
    void draw(const runtime::Tree&, juce::Graphics&, const runtime::LayoutNode&,
              const runtime::DrawContext&) const override {}
    runtime::Tag tag() const override { return runtime::Tag::of<DragControl>(); }
    std::unique_ptr<runtime::WidgetState> state() const override { return std::make_unique<DragState>(); }
    runtime::Status on_event(runtime::Tree& tree, const runtime::Event& e, const runtime::LayoutNode& l,
                             runtime::Point cursor, runtime::Shell& shell) override {
        auto& st = tree.state_as<DragState>();
        using K = runtime::Event::Kind;
        // Checked before the event kind, so the first event of any kind to reach the disabled
        // control closes the drag.
        if (disabled_) {  // becoming disabled ends a drag
            st.gesture.end(shell);
            return runtime::Status::ignored;
        }
        if (e.kind == K::button_pressed && l.bounds.contains(cursor)) {
            // Two presses can arrive with no release between them, so begin must cope with a
            // gesture that is already open; a second bare begin would fail the pairing check.
            st.gesture.begin(shell, p_);
            shell.capture_event();
            return runtime::Status::captured;
        }
        // Tests the open gesture and not the bounds, so a drag goes on outside the 50 by 50
        // square.
        if (e.kind == K::cursor_moved && st.gesture.active()) {
            // The value follows the absolute height in the window: y 30 gives 0.3, and the clamp
            // holds positions above 0 or beyond 100 at the ends.
            set_float_param(shell, p_, std::clamp(cursor.y / 100.0f, 0.0f, 1.0f));
            return runtime::Status::captured;
        }
        // A release ends the drag wherever the cursor is; with no drag open it is left to others.
        if (e.kind == K::button_released && st.gesture.active()) {
            st.gesture.end(shell);
            return runtime::Status::captured;
        }
        return runtime::Status::ignored;
    }

private:
    const FloatParameter& p_;
    bool disabled_;
};

struct DragApp : runtime::Application {
    FloatParameter param{"p", 0.0f, ValueRange::linear(0.0f, 1.0f)};
    std::vector<ParamGesture> gestures;
    bool present = true;
    bool disabled = false;
    runtime::Element view(runtime::Size) override {
        auto r = runtime::row();
        if (present) r->push(std::make_unique<DragControl>(param, disabled));
        return r;
    }
    void update(std::any m) override {
        if (auto* g = std::any_cast<ParamGesture>(&m)) {
            gestures.push_back(*g);
            // Writing the value back keeps the change test honest: after a drag to 0.3, a move
            // back to 0 would be dropped as unchanged if the parameter still held 0.
            if (g->kind == Kind::set) param.set_normalized(g->value);
        }
    }
};

TEST(Gestures, EveryBeginGetsExactlyOneEndUnderRandomEvents) {
    // The fixed seed makes a failing run repeatable, and one generator shared by all runs gives
    // each its own sequence.
    karvel::Xorshift32 rng(12345u);
    int begins = 0;
    int sets = 0;
    for (int run = 0; run < 200; ++run) {
        // The application is declared outside the inner block because the window sends its last
        // ends to it while closing, and the log is read only after that.
        DragApp app;
        {
            runtime::UserInterface ui(app, {200, 200});
            for (int step = 0; step < 60; ++step) {
                const auto r = rng.next() % 7u;
                // Points fall in 0 to 79 on both axes, so some presses miss the control and some
                // drags leave it.
                const runtime::Point at{static_cast<float>(rng.next() % 80u), static_cast<float>(rng.next() % 80u)};
                if (r == 0) ui.handle(runtime::Event::pressed(runtime::MouseButton::left, at));
                if (r == 1) ui.handle(runtime::Event::released(runtime::MouseButton::left, at));
                if (r == 2 || r == 3) ui.handle(runtime::Event::cursor_moved_to(at));
                if (r == 4) {
                    app.present = !app.present;  // the control leaves or returns with the next rebuild
                    // The width is 200 on even steps and 201 on odd ones, so toggles on
                    // neighbouring steps ask for different sizes.
                    ui.resize({200.0f + static_cast<float>(step % 2), 200});
                }
                // No resize follows, so the flag reaches the control only when view next runs,
                // possibly some events into a drag.
                if (r == 5) app.disabled = !app.disabled;
                if (r == 6) ui.handle(runtime::Event::cursor_moved_to({at.x, at.y + 1}));
            }
        }  // closing the window drops whatever is still open
        // One counter is enough because the application has a single parameter; it only takes the
        // values 0 and 1.
        int open = 0;
        for (const auto& g : app.gestures) {
            if (g.kind == Kind::begin) {
                ASSERT_EQ(open, 0) << "run " << run << ": begin inside an open gesture";
                open = 1;
                ++begins;
            } else if (g.kind == Kind::end) {
                ASSERT_EQ(open, 1) << "run " << run << ": end without begin";
                open = 0;
            } else if (g.kind == Kind::set) {
                ASSERT_EQ(open, 1) << "run " << run << ": set outside a gesture";
                ++sets;
            }
        }
        // Catches a gesture left open by a drop, a disabled control or the closing window.
        EXPECT_EQ(open, 0) << "run " << run;
    }
    // The random events really drag: gestures begin and set values.
    EXPECT_GT(begins, 50);
    EXPECT_GT(sets, 50);
}

}  // namespace
