// Mouse area: press, release, right press, move, enter and leave, the child first, the cursor.
#include <gtest/gtest.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

// A box that captures left presses inside it when `grab` is set, and asks for a cursor.
class Grabber : public Widget {
public:
    Grabber(bool grab, Interaction cursor) : grab_(grab), cursor_(cursor) {}
    SizeHint size() const override { return {Length::fixed(100), Length::fixed(40)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({100, 40});
        return {{0, 0, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics&, const LayoutNode&, const DrawContext&) const override {}
    Status on_event(Tree&, const Event& e, const LayoutNode& layout, Point cursor, Shell& shell) override {
        if (grab_ && e.kind == Event::Kind::button_pressed && layout.bounds.contains(cursor)) {
            shell.capture_event();
            return Status::captured;
        }
        return Status::ignored;
    }
    Interaction mouse_interaction(const Tree&, const LayoutNode& layout, Point cursor) const override {
        return layout.bounds.contains(cursor) ? cursor_ : Interaction::none;
    }

private:
    bool grab_;
    Interaction cursor_;
};

Element area(bool child_grabs, Interaction child_cursor = Interaction::none) {
    auto r = row();
    r->push(box(50, 40));  // the area starts at x 50
    auto a = mouse_area(std::make_unique<Grabber>(child_grabs, child_cursor));
    a->on_press(std::string("press"))
        .on_release(std::string("release"))
        .on_right_press(std::string("right"))
        .on_enter(std::string("enter"))
        .on_exit(std::string("exit"))
        .on_move([](Point p) { return "move:" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); })
        .interaction(Interaction::grab);
    r->push(std::move(a));
    return r;
}

TEST(MouseArea, ReportsEnterMovePressReleaseRightPressAndExit) {
    Fixture f;
    f.build = [] { return area(false); };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({10, 10}));
    EXPECT_TRUE(f.take().empty());
    ui.handle(Event::cursor_moved_to({60, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"enter", "move:10,15"}));
    ui.handle(Event::pressed(MouseButton::left, {60, 15}));
    ui.handle(Event::released(MouseButton::left, {60, 15}));
    ui.handle(Event::pressed(MouseButton::right, {60, 15}));
    ui.handle(Event::pressed(MouseButton::middle, {60, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"press", "release", "right"}));
    EXPECT_EQ(f.listened[f.listened.size() - 2].second, Status::captured);  // the right press
    ui.handle(Event::cursor_moved_to({200, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"exit"}));
    ui.handle(Event::pressed(MouseButton::left, {200, 15}));
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::button_pressed, Status::ignored));
}

TEST(MouseArea, LeavingTheWindowIsAnExit) {
    Fixture f;
    f.build = [] { return area(false); };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({60, 15}));
    f.take();
    Event leave;
    leave.kind = Event::Kind::cursor_left;
    ui.handle(leave);
    EXPECT_EQ(f.take(), (std::vector<std::string>{"exit"}));
}

TEST(MouseArea, ChildCaptureSuppressesPressButNotHover) {
    Fixture f;
    f.build = [] { return area(true); };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({60, 15}));
    ui.handle(Event::pressed(MouseButton::left, {60, 15}));   // the child takes it
    ui.handle(Event::released(MouseButton::left, {60, 15}));  // the child ignores releases
    ui.handle(Event::cursor_moved_to({300, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"enter", "move:10,15", "release", "exit"}));
}

TEST(MouseArea, CursorKindWhereTheChildAsksForNone) {
    Fixture f;
    bool child_has_cursor = false;
    f.build = [&] { return area(false, child_has_cursor ? Interaction::text : Interaction::none); };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({60, 15}));
    EXPECT_EQ(ui.interaction(), Interaction::grab);
    ui.handle(Event::cursor_moved_to({10, 15}));
    EXPECT_EQ(ui.interaction(), Interaction::none);
    child_has_cursor = true;
    ui.handle(Event::cursor_moved_to({60, 15}));  // publishes: rebuilt with the new child
    EXPECT_EQ(ui.interaction(), Interaction::text);
}

// A hovered area that leaves the view publishes its exit; one that was not hovered does not.
TEST(MouseArea, LeavingTheViewWhileHoveredIsAnExit) {
    Fixture f;
    bool shown = true;
    f.build = [&] {
        auto r = row();
        auto hide = mouse_area(box(50, 40));
        hide->on_press(std::string("hide"));
        r->push(std::move(hide));
        if (shown) {
            auto a = mouse_area(box(100, 40));
            a->on_enter(std::string("enter")).on_exit(std::string("exit"));
            r->push(std::move(a));
        }
        return r;
    };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({60, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"enter"}));
    shown = false;
    ui.resize({401, 200});  // rebuilt without the area while the cursor is over it
    EXPECT_EQ(f.take(), (std::vector<std::string>{"exit"}));
    shown = true;
    ui.resize({402, 200});
    ui.handle(Event::cursor_moved_to({10, 15}));  // the new area was never entered
    shown = false;
    ui.resize({403, 200});
    EXPECT_TRUE(f.take().empty());
}

// Keyed areas: another key at the same place is another area, which must be entered anew;
// the same key keeps the hover across rebuilds.
TEST(MouseArea, AnotherKeyAtTheSamePlaceExitsTheOldArea) {
    Fixture f;
    std::uint64_t key = 1;
    f.build = [&] {
        auto a = mouse_area(box(100, 40));
        a->on_enter("enter:" + std::to_string(key)).on_exit("exit:" + std::to_string(key)).key(key);
        return a;
    };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({10, 15}));
    ui.resize({401, 200});  // same key: still hovered, nothing published
    EXPECT_EQ(f.take(), (std::vector<std::string>{"enter:1"}));
    key = 2;
    ui.resize({402, 200});
    EXPECT_EQ(f.take(), (std::vector<std::string>{"exit:1"}));
    ui.handle(Event::cursor_moved_to({11, 15}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"enter:2"}));
}

// An area that takes the press first: its message goes out and the child never sees the
// press (a control that must not act); releases, moves and other buttons still reach the child.
TEST(MouseArea, PressFirstKeepsThePressFromTheChild) {
    Fixture f;
    bool first = true;
    f.build = [&] {
        auto inner = mouse_area(box(100, 40));
        inner->on_press(std::string("child")).on_right_press(std::string("child right"));
        auto outer = mouse_area(std::move(inner));
        outer->on_press(std::string("area")).press_first(first);
        return outer;
    };
    UserInterface ui(f, {400, 200});
    ui.handle(Event::cursor_moved_to({10, 10}));
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    ui.handle(Event::pressed(MouseButton::right, {10, 10}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"area", "child right"}));
    EXPECT_EQ(f.listened[f.listened.size() - 2].second, Status::captured);
    first = false;
    ui.resize({401, 200});
    ui.handle(Event::pressed(MouseButton::left, {10, 10}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"child"}));  // the child first, as usual
}

}  // namespace
