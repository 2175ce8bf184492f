// Responsive element: built from the size it gets, rebuilt on resize, child states kept while
// the shape stays, dropped (with their hooks) when it changes.
#include <gtest/gtest.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/layout/responsive.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

TEST(Responsive, BuildsForTheGivenSizeAndFollowsResizes) {
    Fixture f;
    std::vector<Size> sizes;
    f.build = [&] {
        return responsive([&](Size s) -> Element {
            sizes.push_back(s);
            auto r = row();
            if (s.width >= 500) r->push(std::make_unique<DropProbe>("wide"));
            auto a = mouse_area(box(s.width * 0.5f, 20));  // half the width
            a->on_press(std::string("half"));
            r->push(std::move(a));
            return r;
        });
    };
    UserInterface ui(f, {600, 300});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), (Size{600, 300}));
    // The half-width area is laid out after the 50 px probe.
    ui.handle(Event::pressed(MouseButton::left, {340, 10}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"half"}));
    ui.handle(Event::pressed(MouseButton::left, {360, 10}));
    EXPECT_TRUE(f.take().empty());

    // A narrower window: the probe leaves the view and its drop hook reaches the update.
    ui.resize({400, 300});
    EXPECT_EQ(sizes.back(), (Size{400, 300}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"dropped:wide"}));
    ui.handle(Event::pressed(MouseButton::left, {190, 10}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"half"}));
}

TEST(Responsive, ChildStateSurvivesRebuildsAtTheSameSize) {
    Fixture f;
    int builds = 0;
    f.build = [&] {
        return responsive([&](Size) -> Element {
            ++builds;
            auto r = row();
            r->push(std::make_unique<DropProbe>("kept"));
            auto a = mouse_area(box(100, 20));
            a->on_press(std::string("press"));
            r->push(std::move(a));
            return r;
        });
    };
    UserInterface ui(f, {600, 300});
    for (int i = 0; i < 4; ++i) ui.handle(Event::pressed(MouseButton::left, {60, 10}));
    // Each message rebuilds the view once, for the known size; nothing is dropped.
    EXPECT_EQ(f.take(), std::vector<std::string>(4, "press"));
    EXPECT_EQ(builds, 5);
    ui.close();
    EXPECT_EQ(f.take(), (std::vector<std::string>{"dropped:kept"}));
}

}  // namespace
