// Element tooltips: placement on each side and inside the window, shown while hovered,
// drawn above the view and never taking its events.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

struct PlacementCase {
    const char* name;
    TooltipPosition position;
    Rect content;
    Point cursor;
    float gap;
    Rect want;
};

TEST(TooltipPlacement, SidesGapsAndWindowEdges) {
    const Size window{400, 300};
    const Size frame{60, 20};
    const PlacementCase cases[] = {
        {"above, centred", TooltipPosition::top, {100, 100, 40, 30}, {}, 4, {90, 76, 60, 20}},
        {"above, gap 0", TooltipPosition::top, {100, 100, 40, 30}, {}, 0, {90, 80, 60, 20}},
        {"below", TooltipPosition::bottom, {100, 100, 40, 30}, {}, 4, {90, 134, 60, 20}},
        {"left", TooltipPosition::left, {100, 100, 40, 30}, {}, 4, {36, 105, 60, 20}},
        {"right", TooltipPosition::right, {100, 100, 40, 30}, {}, 4, {144, 105, 60, 20}},
        {"cursor", TooltipPosition::follow_cursor, {100, 100, 40, 30}, {120, 110}, 4, {120, 86, 60, 20}},
        // Shifted, never clipped: each window edge.
        {"top edge", TooltipPosition::top, {100, 5, 40, 30}, {}, 4, {90, 0, 60, 20}},
        {"left edge", TooltipPosition::top, {0, 100, 20, 30}, {}, 4, {0, 76, 60, 20}},
        {"right edge", TooltipPosition::top, {380, 100, 20, 30}, {}, 4, {340, 76, 60, 20}},
        {"bottom edge", TooltipPosition::bottom, {100, 270, 40, 30}, {}, 4, {90, 280, 60, 20}},
        {"cursor at right", TooltipPosition::follow_cursor, {}, {390, 150}, 0, {340, 130, 60, 20}},
        {"left past edge", TooltipPosition::left, {20, 100, 40, 30}, {}, 4, {0, 105, 60, 20}},
    };
    for (const auto& c : cases) {
        const Rect got = place_tooltip(c.position, frame, c.content, c.cursor, window, c.gap);
        EXPECT_EQ(got, c.want) << c.name << ": got " << got.x << "," << got.y;
    }
    // A frame wider and taller than the window keeps its top-left corner in view.
    EXPECT_EQ(place_tooltip(TooltipPosition::top, {500, 400}, {100, 100, 40, 30}, {}, window, 4), (Rect{0, 0, 500, 400}));
    // A NaN gap counts as none.
    EXPECT_EQ(place_tooltip(TooltipPosition::top, frame, {100, 100, 40, 30}, {}, window, std::nanf("")),
              (Rect{90, 80, 60, 20}));
}

const Color k_window = Color::hex(0x08090a);
const Color k_tip = Color::hex(0x1c1f23);
const Color k_frame = Color::hex(0x3355aa);

ContainerStyle solid_style(Color c) {
    ContainerStyle style;
    style.background = Background::solid(c);
    return style;
}

// A 40 x 30 target at (100, 100) with a 50 x 20 tip above it: gap 4, padding 5, the tip in
// tooltip colours and its frame in a colour of its own. A mouse area fills the window under it.
Element page(TooltipPosition position, float x = 100, float y = 100) {
    auto tip = container(box(50, 20));
    tip->style(solid_style(k_tip));
    auto target = tooltip(box(40, 30), std::move(tip), position);
    target->gap(4).padding(5).style(solid_style(k_frame));
    auto placed = container(std::move(target));
    placed->padding({y, 0, 0, x}).width(Length::fill()).height(Length::fill());
    placed->style(solid_style(k_window));
    auto area = mouse_area(std::move(placed));
    area->on_press(std::string("pressed"));
    return area;
}

juce::Colour pixel(UserInterface& ui, float x, float y) {
    juce::Image image(juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        ui.draw(g);
    }
    return image.getPixelAt(static_cast<int>(x), static_cast<int>(y));
}

TEST(ElementTooltip, ShownAboveWhileHoveredAndPassesEvents) {
    Fixture f;
    f.build = [] { return page(TooltipPosition::top); };
    UserInterface ui(f, {400, 300});
    // Frame 60 x 30 centred over the target, ending 4 px above it: (90, 66)..(150, 96); the
    // tip inside from (95, 71) to (145, 91).
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_window));
    ui.handle(Event::cursor_moved_to({120, 115}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_tip));
    EXPECT_EQ(pixel(ui, 92, 68), to_juce(k_frame));
    EXPECT_EQ(pixel(ui, 120, 98), to_juce(k_window));  // the gap
    // Moving within the target keeps it where it is; leaving hides it.
    ui.handle(Event::cursor_moved_to({102, 128}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_tip));
    ui.handle(Event::cursor_moved_to({200, 200}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_window));

    // The tooltip takes no events: with it shown, a press on it reaches the view underneath.
    ui.handle(Event::cursor_moved_to({120, 115}));
    ui.handle(Event::cursor_moved_to({120, 80}));  // now over the drawn tip, off the target: it hides
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_window));
    ui.handle(Event::cursor_moved_to({120, 115}));
    ui.handle(Event::pressed(MouseButton::left, {120, 115}));
    EXPECT_EQ(f.take(), std::vector<std::string>{"pressed"});
    EXPECT_EQ(ui.interaction(), Interaction::none);
    // Leaving the window hides it.
    ui.handle(Event::cursor_moved_to({500, 115}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_window));
}

// Over a pick list: the tip shows while the field is hovered, but not over the list's open
// menu, and comes back once the menu is closed.
TEST(ElementTooltip, HiddenWhileItsContentShowsAMenu) {
    Fixture f;
    f.build = [] {
        auto list = std::make_unique<PickList>(std::vector<std::string>{"a", "b", "c"}, std::size_t{0},
                                               [](std::size_t) { return std::any(std::string("chosen")); });
        list->width(Length::fixed(40));
        auto tip = container(box(50, 20));
        tip->style(solid_style(k_tip));
        auto target = tooltip(std::move(list), std::move(tip), TooltipPosition::top);
        target->gap(4).padding(5);
        auto placed = container(std::move(target));
        placed->padding({100, 0, 0, 100}).width(Length::fill()).height(Length::fill());
        placed->style(solid_style(k_window));
        return placed;
    };
    UserInterface ui(f, {400, 300});
    ui.handle(Event::cursor_moved_to({120, 110}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_tip));
    ui.handle(Event::pressed(MouseButton::left, {120, 110}));
    ui.handle(Event::released(MouseButton::left, {120, 110}));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_window)) << "the tip over the open menu";
    ui.handle(Event::key_down(NamedKey::escape));
    EXPECT_EQ(pixel(ui, 120, 80), to_juce(k_tip));
}

TEST(ElementTooltip, KeptInsideTheWindowNearItsTopLeftCorner) {
    Fixture f;
    f.build = [] { return page(TooltipPosition::top, 0, 10); };
    UserInterface ui(f, {400, 300});
    ui.handle(Event::cursor_moved_to({5, 15}));
    // Wanted at (-10, -24); shifted to (0, 0): the tip spans (5, 5)..(55, 25), over the target.
    EXPECT_EQ(pixel(ui, 6, 6), to_juce(k_tip));
    EXPECT_EQ(pixel(ui, 54, 24), to_juce(k_tip));
    EXPECT_EQ(pixel(ui, 2, 2), to_juce(k_frame));
    EXPECT_EQ(pixel(ui, 57, 28), to_juce(k_frame));
}

TEST(ElementTooltip, TextTooltipStillFollowsTheCursor) {
    Fixture f;
    f.build = [] {
        auto c = container(tooltip(box(100, 100), "Hello"));
        c->width(Length::fill()).height(Length::fill());
        c->style(solid_style(k_window));
        return c;
    };
    UserInterface ui(f, {400, 300});
    ui.handle(Event::cursor_moved_to({20, 20}));
    // The bubble starts 12 px right and 18 px below the cursor, with a #15171a face.
    EXPECT_EQ(pixel(ui, 36, 42), to_juce(Color::hex(0x15171a)));
    ui.handle(Event::cursor_moved_to({50, 50}));
    EXPECT_EQ(pixel(ui, 66, 72), to_juce(Color::hex(0x15171a)));
    EXPECT_EQ(pixel(ui, 36, 42), to_juce(k_window));
}

}  // namespace
