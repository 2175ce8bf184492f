// A clipping container draws nothing of its child outside its bounds; the drag ghost sits at
// its anchor point, centred or by its top-left corner, and the view under it keeps its state.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/canvas.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

const Color k_back = Color::hex(0x000000);
const Color k_child = Color::hex(0xff0000);

// A 40 x 20 container at (10, 10) whose child draws 100 px wide (as a text too long for its
// box does).
juce::Image render_clip(bool clip) {
    auto wide = canvas(Length::fill(), Length::fill(), [](juce::Graphics& g, const Rect& b, const DrawContext&) {
        g.setColour(to_juce(k_child));
        g.fillRect(juce::Rectangle<float>(b.x, b.y, 100.0f, b.height));
    });
    auto inner = container(std::move(wide));
    inner->width(Length::fixed(40)).height(Length::fixed(20)).clip(clip);
    ContainerStyle back;
    back.background = Background::solid(k_back);
    auto outer = container(std::move(inner));
    outer->padding(Padding::all(10)).width(Length::fill()).height(Length::fill()).style(back);
    return render_element(std::move(outer), {200, 40}, 1.0f);
}

TEST(ContainerClip, DrawsNothingOfTheChildOutsideItsBounds) {
    const auto clipped = render_clip(true);
    EXPECT_EQ(clipped.getPixelAt(20, 20).getRed(), 255);  // inside
    EXPECT_GT(clipped.getPixelAt(48, 20).getRed(), 250);  // last columns inside
    EXPECT_EQ(clipped.getPixelAt(50, 20).getRed(), 0);    // first column outside
    EXPECT_EQ(clipped.getPixelAt(100, 20).getRed(), 0);
    const auto open = render_clip(false);
    EXPECT_EQ(open.getPixelAt(100, 20).getRed(), 255);  // without clipping the child spills over
}

// The ghost's laid-out bounds for a 30 x 10 ghost over a 200 x 100 view.
Rect ghost_bounds(Point at, GhostAnchor anchor) {
    auto view = drag_ghost(box(200, 100), box(30, 10), at, anchor);
    Tree tree;
    Shell shell;
    tree.tag = view->tag();
    view->diff(tree, shell);
    const LayoutNode layout = view->layout(tree, Limits::loose({200, 100}));
    auto overlay = view->overlay(tree, layout);
    EXPECT_TRUE(overlay);
    return overlay ? overlay->layout({200, 100}).bounds : Rect{};
}

TEST(DragGhost, SitsCentredOrByItsTopLeftCorner) {
    EXPECT_EQ(ghost_bounds({50, 40}, GhostAnchor::center), (Rect{35, 35, 30, 10}));
    EXPECT_EQ(ghost_bounds({50 + 12, 40 + 8}, GhostAnchor::top_left), (Rect{62, 48, 30, 10}));
    // Past the window's edge it is still laid out where the cursor puts it.
    EXPECT_EQ(ghost_bounds({190, 95}, GhostAnchor::top_left), (Rect{190, 95, 30, 10}));
    // A point that is not finite puts it at the window's corner.
    EXPECT_EQ(ghost_bounds({std::nanf(""), 5}, GhostAnchor::top_left), (Rect{0, 5, 30, 10}));
}

TEST(DragGhost, ViewUnderneathKeepsItsStateWhenTheGhostComesAndGoes) {
    Fixture f;
    bool dragging = false;
    f.build = [&] {
        auto probe = std::make_unique<DropProbe>("view");
        return drag_ghost(std::move(probe), dragging ? box(30, 10) : nullptr, {20, 20}, GhostAnchor::top_left);
    };
    UserInterface ui(f, {200, 100});
    for (int i = 0; i < 4; ++i) {
        dragging = !dragging;
        ui.resize({200.0f + static_cast<float>(i + 1), 100});  // rebuilds the view
    }
    EXPECT_TRUE(f.take().empty());  // the probe's state was never dropped
}

}  // namespace
