// Buttons: status from hover, press and message; publishing on release inside; capture.
#include <gtest/gtest.h>

#include <algorithm>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/widgets/button.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

// Each status in its own colour, so a pixel tells the status drawn.
Color face(ButtonStatus s) {
    switch (s) {
        case ButtonStatus::active: return Color::hex(0x101010);
        case ButtonStatus::hovered: return Color::hex(0x202020);
        case ButtonStatus::pressed: return Color::hex(0x303030);
        case ButtonStatus::disabled: return Color::hex(0x404040);
    }
    return {};
}

struct Page {
    bool enabled = true;
    // A 60 x 20 button at (20, 20) (40 x 10 content, padding 5 / 10) inside a mouse area that
    // fills the window and reports presses and releases it sees uncaptured.
    Element operator()() const {
        auto b = button(box(40, 10));
        b->padding(Padding::symmetric(5, 10)).style([](ButtonStatus s) {
            ButtonStyle st;
            st.background = Background::solid(face(s));
            return st;
        });
        if (enabled) b->on_press(std::string("press"));
        auto c = container(std::move(b));
        c->padding(Padding::all(20)).width(Length::fill()).height(Length::fill());
        auto area = mouse_area(std::move(c));
        area->on_press(std::string("area press")).on_release(std::string("area release"));
        return area;
    }
};

juce::Colour drawn(UserInterface& ui) {
    juce::Image image(juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        ui.draw(g);
    }
    return image.getPixelAt(25, 25);
}

Status listened_status(const Fixture& f, Event::Kind kind) {
    for (auto it = f.listened.rbegin(); it != f.listened.rend(); ++it)
        if (it->first == kind) return it->second;
    return Status::ignored;
}

TEST(Button, StatusFollowsHoverAndHeldPress) {
    Fixture f;
    Page page;
    f.build = page;
    UserInterface ui(f, {200, 100});
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::active)));
    ui.handle(Event::cursor_moved_to({30, 30}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::hovered)));
    EXPECT_EQ(ui.interaction(), Interaction::pointer);
    ui.handle(Event::pressed(MouseButton::left, {30, 30}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::pressed)));
    // Held and moved off: the face goes back to active; back on: pressed again.
    ui.handle(Event::cursor_moved_to({150, 80}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::active)));
    EXPECT_EQ(ui.interaction(), Interaction::none);
    ui.handle(Event::cursor_moved_to({70, 35}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::pressed)));
    ui.handle(Event::released(MouseButton::left, {70, 35}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::hovered)));
    EXPECT_EQ(f.take(), std::vector<std::string>{"press"});
}

TEST(Button, PublishesOnReleaseInsideOnlyAndCaptures) {
    Fixture f;
    Page page;
    f.build = page;
    UserInterface ui(f, {200, 100});

    // Press and release inside: one message on the release, both events captured, so the
    // mouse area around publishes nothing.
    ui.handle(Event::cursor_moved_to({30, 30}));
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, {30, 30})), Status::captured);
    EXPECT_EQ(listened_status(f, Event::Kind::button_pressed), Status::captured);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(ui.handle(Event::released(MouseButton::left, {30, 30})), Status::captured);
    EXPECT_EQ(listened_status(f, Event::Kind::button_released), Status::captured);
    EXPECT_EQ(f.take(), std::vector<std::string>{"press"});

    // Released outside: no message; the release is not the button's to capture.
    ui.handle(Event::pressed(MouseButton::left, {30, 30}));
    ui.handle(Event::cursor_moved_to({150, 80}));
    ui.handle(Event::released(MouseButton::left, {150, 80}));
    EXPECT_EQ(f.take(), std::vector<std::string>{"area release"});

    // A press that began outside and is released on the button publishes nothing from it.
    ui.handle(Event::pressed(MouseButton::left, {150, 80}));
    ui.handle(Event::released(MouseButton::left, {30, 30}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"area press", "area release"}));

    // Right button: not a button press.
    ui.handle(Event::pressed(MouseButton::right, {30, 30}));
    ui.handle(Event::released(MouseButton::right, {30, 30}));
    EXPECT_TRUE(f.take().empty());

    // A touch is a left press and release.
    Event down = Event::pressed(MouseButton::left, {30, 30});
    down.touch = true;
    Event up = Event::released(MouseButton::left, {30, 30});
    up.touch = true;
    ui.handle(down);
    ui.handle(up);
    EXPECT_EQ(f.take(), std::vector<std::string>{"press"});
}

// The button's release was lost: after the loss of the focus, or after a press elsewhere, a
// release on the button is no click of it, and its face is no longer pressed.
TEST(Button, ALostReleaseEndsThePressAtFocusLossOrThePressElsewhere) {
    const struct {
        const char* way;
        Event event;
    } ways[] = {
        {"focus lost", Event::focus_lost_now()},
        {"press elsewhere", Event::pressed(MouseButton::left, {150, 80})},
    };
    for (const auto& w : ways) {
        Fixture f;
        Page page;
        f.build = page;
        UserInterface ui(f, {200, 100});
        ui.handle(Event::cursor_moved_to({30, 30}));
        ui.handle(Event::pressed(MouseButton::left, {30, 30}));
        ui.handle(w.event);
        ui.handle(Event::cursor_moved_to({30, 30}));
        EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::hovered))) << w.way;
        ui.handle(Event::released(MouseButton::left, {30, 30}));
        const auto heard = f.take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "press"), 0) << w.way;
    }
}

TEST(Button, WithoutMessageIsDisabled) {
    Fixture f;
    Page page;
    page.enabled = false;
    f.build = [&page] { return page(); };
    UserInterface ui(f, {200, 100});
    ui.handle(Event::cursor_moved_to({30, 30}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::disabled)));
    EXPECT_EQ(ui.interaction(), Interaction::none);
    ui.handle(Event::pressed(MouseButton::left, {30, 30}));
    EXPECT_EQ(drawn(ui), to_juce(face(ButtonStatus::disabled)));
    ui.handle(Event::released(MouseButton::left, {30, 30}));
    // The press passes through to the area around it.
    EXPECT_EQ(f.take(), (std::vector<std::string>{"area press", "area release"}));

    // Disabled while held (the view rebuilt without its message): the release publishes nothing.
    page.enabled = true;
    ui.resize({201, 100});  // rebuild
    ui.handle(Event::pressed(MouseButton::left, {30, 30}));
    page.enabled = false;
    ui.resize({200, 100});
    ui.handle(Event::released(MouseButton::left, {30, 30}));
    EXPECT_EQ(f.take(), std::vector<std::string>{"area release"});
}

TEST(Button, LayoutIsContentPlusPadding) {
    Tree tree;
    Shell shell;
    auto b = button(box(40, 10));
    b->padding({1, 2, 3, 4});
    b->diff(tree, shell);
    const LayoutNode n = b->layout(tree, Limits::loose({200, 100}));
    EXPECT_EQ(n.bounds, (Rect{0, 0, 46, 14}));
    EXPECT_EQ(n.children[0].bounds, (Rect{4, 1, 40, 10}));
    auto wide = button(box(40, 10));
    wide->width(Length::fill()).height(Length::fixed(24));
    Tree t2;
    wide->diff(t2, shell);
    EXPECT_EQ(wide->layout(t2, Limits::loose({200, 100})).bounds, (Rect{0, 0, 200, 24}));
}

}  // namespace
