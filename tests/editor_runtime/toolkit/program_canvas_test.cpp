// The stateful canvas: a program's state outlives view rebuilds, a new variant or program type
// drops it (running its drop hook), events and cursor reach the program with its bounds, and a
// draw may ask for a redraw at a later frame.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

// Counts presses inside its bounds in its state, publishes the count, and holds a "gesture"
// from press to release that its drop hook ends.
struct Counter {
    struct State : WidgetState {
        int presses = 0;
        bool holding = false;
        mutable int draws = 0;
        void dropped(Shell& shell) override {
            if (holding) shell.publish(std::string("dropped while holding"));
        }
    };
    std::uint64_t variant = 0;
    float width = 100;
    bool draw_asks_for_later = false;

    SizeHint size_hint() const { return {Length::fixed(width), Length::fixed(40)}; }
    std::uint64_t state_variant() const { return variant; }
    void draw(const State& s, juce::Graphics&, const Rect&, const DrawContext& context) const {
        ++s.draws;
        if (draw_asks_for_later) context.request_redraw_at(RedrawLater::Clock::time_point{} + std::chrono::seconds(5));
    }
    Status update(State& s, const Event& e, const Rect& bounds, Point cursor, Shell& shell) const {
        if (e.kind == Event::Kind::button_pressed && bounds.contains(cursor)) {
            s.holding = true;
            shell.publish("press " + std::to_string(++s.presses));
            shell.capture_event();
            return Status::captured;
        }
        if (e.kind == Event::Kind::button_released) s.holding = false;
        return Status::ignored;
    }
    Interaction mouse_interaction(const State& s, const Rect& bounds, Point cursor) const {
        return s.holding ? Interaction::grabbing : bounds.contains(cursor) ? Interaction::grab : Interaction::none;
    }
};

// Draws only; no update, cursor or state factory of its own.
struct Still {
    struct State : WidgetState {};
    SizeHint size_hint() const { return {Length::fill(), Length::fixed(10)}; }
    void draw(const State&, juce::Graphics&, const Rect&, const DrawContext&) const {}
};

Element view(const Counter& c) {
    auto r = row();
    r->push(box(50, 40));  // the canvas starts at x 50
    r->push(program_canvas(c));
    r->push(program_canvas(Still{}));
    return r;
}

TEST(ProgramCanvas, StateOutlivesRebuildsAndEventsSeeTheBounds) {
    Fixture f;
    Counter c;
    f.build = [&] { return view(c); };
    UserInterface ui(f, {400, 100});
    ui.handle(Event::pressed(MouseButton::left, {20, 10}));  // left of the canvas
    ui.handle(Event::released(MouseButton::left, {20, 10}));
    ui.handle(Event::pressed(MouseButton::left, {60, 10}));
    EXPECT_EQ(ui.interaction(), Interaction::grabbing);
    ui.handle(Event::released(MouseButton::left, {60, 10}));
    EXPECT_EQ(ui.interaction(), Interaction::grab);
    ui.handle(Event::pressed(MouseButton::left, {149, 39}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"press 1", "press 2"}));
    ui.handle(Event::released(MouseButton::left, {149, 39}));
    ui.handle(Event::cursor_moved_to({300, 90}));
    EXPECT_EQ(ui.interaction(), Interaction::none);
}

TEST(ProgramCanvas, NewVariantDropsTheStateThroughItsHook) {
    Fixture f;
    Counter c;
    f.build = [&] { return view(c); };
    UserInterface ui(f, {400, 100});
    ui.handle(Event::pressed(MouseButton::left, {60, 10}));
    EXPECT_EQ(f.take(), std::vector<std::string>{"press 1"});
    c.variant = 7;  // the next rebuild keys the canvas anew
    ui.handle(Event::cursor_moved_to({61, 10}));
    ui.handle(Event::window_moved_to({0, 0}));  // any event: no message, so no rebuild yet
    EXPECT_TRUE(f.take().empty());
    ui.resize({401, 100});  // rebuilds the view
    EXPECT_EQ(f.take(), std::vector<std::string>{"dropped while holding"});
    ui.handle(Event::pressed(MouseButton::left, {60, 10}));
    EXPECT_EQ(f.take(), std::vector<std::string>{"press 1"});  // a fresh count
    ui.close();
    EXPECT_EQ(f.take(), std::vector<std::string>{"dropped while holding"});
}

TEST(ProgramCanvas, DrawMayAskForALaterFrame) {
    Fixture f;
    Counter c;
    c.draw_asks_for_later = true;
    f.build = [&] { return view(c); };
    UserInterface ui(f, {400, 100});
    const auto t0 = RedrawLater::Clock::time_point{};
    EXPECT_TRUE(ui.frame(nullptr, t0));  // the first frame
    EXPECT_FALSE(ui.frame(nullptr, t0));
    juce::Image img(juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
    juce::Graphics g(img);
    ui.draw(g);
    EXPECT_FALSE(ui.frame(nullptr, t0 + std::chrono::seconds(4)));
    EXPECT_TRUE(ui.frame(nullptr, t0 + std::chrono::seconds(5)));
    EXPECT_FALSE(ui.frame(nullptr, t0 + std::chrono::seconds(6)));  // used up
}

TEST(RedrawLater, KeepsTheEarliestRequest) {
    RedrawLater later;
    const auto t0 = RedrawLater::Clock::time_point{};
    later.request(t0 + std::chrono::milliseconds(300));
    later.request(t0 + std::chrono::milliseconds(100));
    later.request(t0 + std::chrono::milliseconds(200));
    EXPECT_FALSE(later.take_due(t0 + std::chrono::milliseconds(99)));
    EXPECT_TRUE(later.take_due(t0 + std::chrono::milliseconds(100)));
    EXPECT_FALSE(later.due().has_value());
}

}  // namespace
