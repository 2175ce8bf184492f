// Layout of rows, columns, containers and lengths.
#include <gtest/gtest.h>

#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/flex.h"

namespace {

using namespace runtime;

Element box(Length w, Length h) { return std::make_unique<Space>(w, h); }

// The window is only an upper limit, so a widget that does not fill ends up smaller than it. The
// tree and shell last for one call, so no state passes between tests.
LayoutNode lay(Widget& w, Size window) {
    Tree tree;
    Shell shell;
    tree.tag = w.tag();
    w.diff(tree, shell);
    // Layout takes the tree that diff has just been given, so diff has to run first.
    return w.layout(tree, Limits::loose(window));
}

TEST(Layout, RowSharesRoomByFixedFillAndPortion) {
    auto r = row();
    r->spacing(10).padding(Padding::all(5)).width(Length::fill());
    r->push(box(Length::fixed(100), Length::fixed(20)))
        .push(box(Length::fill(), Length::fixed(20)))
        .push(box(Length::portion(3), Length::fixed(20)));
    const auto n = lay(*r, {530, 100});
    ASSERT_EQ(n.children.size(), 3u);
    // 530 - 10 padding - 20 spacing - 100 fixed = 400 left: 100 and 300.
    EXPECT_FLOAT_EQ(n.children[0].bounds.x, 5);
    EXPECT_FLOAT_EQ(n.children[0].bounds.width, 100);
    // Fill weighs as one portion against the three of the last box: 400 / 4 = 100. It starts at 5
    // + 100 + 10 = 115.
    EXPECT_FLOAT_EQ(n.children[1].bounds.x, 115);
    EXPECT_FLOAT_EQ(n.children[1].bounds.width, 100);
    EXPECT_FLOAT_EQ(n.children[2].bounds.x, 225);
    EXPECT_FLOAT_EQ(n.children[2].bounds.width, 300);
    EXPECT_FLOAT_EQ(n.bounds.width, 530);
}

TEST(Layout, ShrinkingColumnWrapsItsContentAndAlignsAcross) {
    auto c = column();
    c->spacing(4).align_items(Alignment::center);
    c->push(box(Length::fixed(40), Length::fixed(10))).push(box(Length::fixed(80), Length::fixed(10)));
    const auto n = lay(*c, {500, 500});
    // The widest child sets the width, and the height is 10 + 4 + 10 = 24.
    EXPECT_FLOAT_EQ(n.bounds.width, 80);
    EXPECT_FLOAT_EQ(n.bounds.height, 24);
    // Centred across the column: (80 - 40) / 2 = 20.
    EXPECT_FLOAT_EQ(n.children[0].bounds.x, 20);
    EXPECT_FLOAT_EQ(n.children[1].bounds.y, 14);
}

TEST(Layout, ContainerPadsAndCentresItsChild) {
    auto c = container(box(Length::fixed(20), Length::fixed(10)));
    c->width(Length::fixed(100)).height(Length::fixed(50)).padding(Padding::all(5)).center();
    const auto n = lay(*c, {500, 500});
    EXPECT_EQ(n.bounds, (Rect{0, 0, 100, 50}));
    // Padding leaves 90 x 40 starting at (5, 5), so x = 5 + (90 - 20) / 2 = 40 and y = 5 + (40 -
    // 10) / 2 = 20.
    EXPECT_EQ(n.children[0].bounds, (Rect{40, 20, 20, 10}));
}

TEST(Layout, NestedPositionsAreAbsolute) {
    auto inner = row();
    inner->padding(Padding::all(3));
    inner->push(box(Length::fixed(10), Length::fixed(10)));
    auto outer = column();
    outer->padding(Padding::all(7)).spacing(2);
    outer->push(box(Length::fixed(10), Length::fixed(10))).push(std::move(inner));
    const auto n = lay(*outer, {500, 500});
    // x = 7 + 3 and y = 7 + 10 + 2 + 3; bounds relative to the inner row would give (3, 3)
    // instead.
    EXPECT_EQ(n.children[1].children[0].bounds, (Rect{10, 22, 10, 10}));
}

}  // namespace
