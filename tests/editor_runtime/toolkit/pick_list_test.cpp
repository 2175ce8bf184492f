// Pick list and its menu: open, hover, choose, outside press, Escape, placement, mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_runtime/src/core/map.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

const std::vector<float> k_zooms{0.5f, 0.75f, 0.9f, 1.0f, 1.25f};

std::string zoom_label(float z) { return std::to_string(std::lround(z * 100)) + "%"; }

std::unique_ptr<PickList> zoom_picker(std::optional<float> selected) {
    auto p = pick_list(k_zooms, selected, zoom_label, [](float z) { return "zoom:" + zoom_label(z); });
    p->width(Length::fixed(100)).text_size(11).padding(Padding::symmetric(8, 10));
    return p;
}

// Geometry of the zoom picker's field and rows as laid out by the runtime.
struct Geometry {
    float field_h = std::ceil(11 * 1.3f) + 16;  // 31
    float row_h = field_h;                      // rows take the field's padding
    float gap = 2, border = 1;
    Point row_below(const Rect& field, int i) const {
        return {field.x + 20, field.y + field.height + gap + border + row_h * float(i) + row_h * 0.5f};
    }
};

// A page: a pick list at (x, y), a mouse area "beside" to its right (outside the menu) and a
// mouse area "under" below it (covered by the open menu).
Element page(std::optional<float> selected, float y) {
    auto col = column();
    col->push(box(10, y));
    auto top = row();
    top->push(zoom_picker(selected));
    auto beside = mouse_area(box(100, 31));
    beside->on_press(std::string("beside"));
    top->push(std::move(beside));
    col->push(std::move(top));
    auto under = mouse_area(box(300, 200));
    under->on_press(std::string("under"));
    col->push(std::move(under));
    return col;
}

class PickListTest : public ::testing::Test {
protected:
    Fixture f;
    std::optional<float> selected = 0.9f;
    float top = 0;
    Geometry geo;
    Rect field() const { return {0, top, 100, geo.field_h}; }
    void SetUp() override {
        f.build = [this] { return page(selected, top); };
    }
    void press(UserInterface& ui, Point p) {
        ui.handle(Event::cursor_moved_to(p));
        ui.handle(Event::pressed(MouseButton::left, p));
        ui.handle(Event::released(MouseButton::left, p));
    }
};

TEST_F(PickListTest, ChoosingARowPublishesItsMessageAndCloses) {
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    EXPECT_TRUE(f.take().empty());
    // The menu covers "under": pressing a row reaches only the menu.
    EXPECT_EQ(ui.interaction(), Interaction::pointer);
    press(ui, geo.row_below(field(), 4));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"zoom:125%"}));
    // Closed: the same place is "under" again.
    press(ui, geo.row_below(field(), 4));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"under"}));
}

TEST_F(PickListTest, PressOutsideOrEscapeClosesWithoutMessage) {
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    press(ui, {150, top + 10});  // on "beside": closes the menu, nothing else
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.listened[f.listened.size() - 2], std::make_pair(Event::Kind::button_pressed, Status::captured));
    press(ui, {150, top + 10});
    EXPECT_EQ(f.take(), (std::vector<std::string>{"beside"}));

    press(ui, field().center());
    ui.handle(Event::key_down(NamedKey::escape));
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::key_pressed, Status::captured));
    EXPECT_TRUE(f.take().empty());
    press(ui, geo.row_below(field(), 1));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"under"}));
    // Escape with no menu open is not the pick list's.
    ui.handle(Event::key_down(NamedKey::escape));
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::key_pressed, Status::ignored));
}

TEST_F(PickListTest, PressOnTheFieldTogglesTheMenu) {
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    press(ui, field().center());
    press(ui, geo.row_below(field(), 0));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"under"}));
}

TEST_F(PickListTest, MenuOpensAboveWhenThereIsNoRoomBelow) {
    top = 300;  // 5 rows of 31 px do not fit in the 69 px under the field
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    const float menu_h = 5 * geo.row_h + 2;
    const float menu_top = top - geo.gap - menu_h;
    press(ui, {20, menu_top + 1 + geo.row_h * 0.5f});
    EXPECT_EQ(f.take(), (std::vector<std::string>{"zoom:50%"}));
}

TEST_F(PickListTest, MessagesPassThroughTheMappingAroundThePickList) {
    f.build = [this] { return map<std::string>(page(selected, top), [](std::string s) { return "mapped:" + s; }); };
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    press(ui, geo.row_below(field(), 0));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"mapped:zoom:50%"}));
}

TEST_F(PickListTest, ViewUnderTheMenuSeesNoCursor) {
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    // Over the menu, "under" is neither hovered nor pressable; outside it, the menu is gone
    // after the press.
    ui.handle(Event::cursor_moved_to(geo.row_below(field(), 2)));
    EXPECT_EQ(ui.interaction(), Interaction::pointer);
    press(ui, {250, 150});  // on "under", but outside the menu: only closes
    EXPECT_TRUE(f.take().empty());
}

TEST_F(PickListTest, PickListLeavingTheViewWhileOpenDropsItsMenu) {
    bool shown = true;
    f.build = [&] {
        if (shown) return page(selected, top);
        auto under = mouse_area(box(300, 300));
        under->on_press(std::string("under"));
        return Element(std::move(under));
    };
    UserInterface ui(f, {400, 400});
    press(ui, field().center());
    shown = false;
    ui.resize({401, 400});  // rebuilt without the pick list: its state and menu go
    press(ui, {150, top + 10});
    EXPECT_EQ(f.take(), (std::vector<std::string>{"under"}));
}

// The menu overlay alone: hover, scroll of a menu taller than the window, reveal.
TEST(MenuOverlay, HoverHighlightsAndLongMenusScroll) {
    MenuSpec spec;
    for (int i = 0; i < 32; ++i) spec.labels.push_back("Destination " + std::to_string(i));
    spec.anchor = {10, 90, 120, 20};
    spec.text_size = 11;
    spec.row_padding = Padding::symmetric(2, 6);
    const float row_h = spec.row_height();
    EXPECT_EQ(row_h, std::ceil(11 * 1.3f) + 4);
    MenuState state;
    state.hovered = 30;
    state.reveal_hovered = true;
    int chosen = -1, closed = 0;
    MenuOverlay menu(
        spec, state, [&](std::size_t i, Shell&) { chosen = int(i); }, [&] { ++closed; });
    const Size window{300, 200};
    const LayoutNode node = menu.layout(window);
    // 32 rows need 578 px: neither side has room, so it takes the larger one (below, 88 px)
    // less a 4 px margin from the window's edge.
    EXPECT_EQ(node.bounds.y, 90 + 20 + 2);
    EXPECT_EQ(node.bounds.height, 200 - 112 - 4);
    EXPECT_GE(node.bounds.width, 120);
    // The hovered row was scrolled into view.
    const float visible = node.bounds.height - 2;
    EXPECT_NEAR(state.scroll, 31 * row_h - visible, 1e-3);
    Shell shell;
    const Point first_visible{50, node.bounds.y + 1 + 0.5f};
    EXPECT_EQ(menu.row_at(node, first_visible), std::size_t(int(std::floor(state.scroll / row_h))));
    // Wheel up to the top, then hover and choose row 2.
    Event w = Event::cursor_moved_to(first_visible);
    w.kind = Event::Kind::wheel_scrolled;
    w.wheel_delta = {0, 100};
    EXPECT_EQ(menu.on_event(w, node, first_visible, shell), Status::captured);
    EXPECT_EQ(state.scroll, 0.0f);
    const Point row2{50, node.bounds.y + 1 + row_h * 2.5f};
    menu.on_event(Event::cursor_moved_to(row2), node, row2, shell);
    EXPECT_EQ(state.hovered, std::size_t(2));
    EXPECT_EQ(menu.on_event(Event::pressed(MouseButton::left, row2), node, row2, shell), Status::captured);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(closed, 1);
    // A right press inside does not choose; outside, any press closes.
    chosen = -1;
    menu.on_event(Event::pressed(MouseButton::right, row2), node, row2, shell);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(closed, 1);
    menu.on_event(Event::pressed(MouseButton::right, {290, 10}), node, {290, 10}, shell);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(menu.is_over(node, row2));
    EXPECT_FALSE(menu.is_over(node, {290, 10}));
}

TEST(MenuOverlay, StaysInsideTheWindowSideways) {
    MenuSpec spec;
    spec.labels = {"a very long option label that is wide", "b"};
    spec.anchor = {250, 10, 40, 20};
    MenuState state;
    MenuOverlay menu(
        spec, state, [](std::size_t, Shell&) {}, [] {});
    const LayoutNode node = menu.layout({300, 300});
    EXPECT_GT(node.bounds.width, 40);
    EXPECT_LE(node.bounds.x + node.bounds.width, 300.0f + 1e-3f);
    EXPECT_GE(node.bounds.x, 0.0f);
}

}  // namespace
