// The pick list and its open menu drawn headless, with a few pixels checked at 1x and 2x.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/pick_list.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

const Color k_window = Color::hex(0x08090a);
const Color k_field_open = Color::hex(0x1b1e22);
const Color k_field_idle = Color::hex(0x262a30);

Element picker_page() {
    std::vector<std::string> labels{"50%", "75%", "90%", "100%", "125%"};
    auto p = std::make_unique<PickList>(labels, std::size_t{2}, [](std::size_t i) { return std::any(std::to_string(i)); });
    p->width(Length::fixed(120)).text_size(11).padding(Padding::symmetric(8, 10)).font({FontFamily::geist_mono});
    p->style([](PickListStatus s) {
        PickListStyle st;
        st.background = Background::solid(s == PickListStatus::opened ? k_field_open : k_field_idle);
        st.border = Color::hex(0xff8a3d);
        return st;
    });
    auto c = container(std::move(p));
    c->padding(Padding::all(10)).width(Length::fill()).height(Length::fill());
    ContainerStyle bg;
    bg.background = Background::solid(k_window);
    c->style(bg);
    return c;
}

juce::Colour expected(Color c) { return to_juce(c); }

void expect_pixel(const juce::Image& img, float x, float y, float scale, Color want) {
    const auto got = img.getPixelAt(juce::roundToInt(x * scale), juce::roundToInt(y * scale));
    const auto w = expected(want);
    EXPECT_NEAR(got.getRed(), w.getRed(), 2) << "at " << x << "," << y << " x" << scale;
    EXPECT_NEAR(got.getGreen(), w.getGreen(), 2) << "at " << x << "," << y << " x" << scale;
    EXPECT_NEAR(got.getBlue(), w.getBlue(), 2) << "at " << x << "," << y << " x" << scale;
}

juce::Image draw(UserInterface& ui, float scale) {
    juce::Image image(juce::Image::ARGB, juce::roundToInt(300 * scale), juce::roundToInt(250 * scale), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    ui.draw(g);
    return image;
}

TEST(PickListRender, ClosedFieldThenOpenMenuWithSelectedRowLit) {
    Fixture f;
    f.build = picker_page;
    UserInterface ui(f, {300, 250});
    // Field: (10, 10), 120 x 31. Menu: from y 43 (2 px gap), rows of 31 px inside a 1 px border.
    for (float scale : {1.0f, 2.0f}) {
        const auto closed = draw(ui, scale);
        expect_pixel(closed, 14, 25, scale, k_field_idle);
        expect_pixel(closed, 60, 100, scale, k_window);  // no menu yet
    }
    ui.handle(Event::pressed(MouseButton::left, {20, 20}));
    ui.handle(Event::released(MouseButton::left, {20, 20}));
    ui.handle(Event::cursor_moved_to({250, 200}));  // away from the menu: the opening row stays lit
    const MenuStyle menu;
    for (float scale : {1.0f, 2.0f}) {
        const auto open = draw(ui, scale);
        expect_pixel(open, 14, 25, scale, k_field_open);
        expect_pixel(open, 120, 60, scale, menu.background.stops.front().color);     // row 0
        expect_pixel(open, 120, 44 + 31 * 2 + 15, scale, menu.selected_background);  // row 2, the selected one
        expect_pixel(open, 120, 44 + 31 * 3 + 15, scale, menu.background.stops.front().color);
        expect_pixel(open, 250, 200, scale, k_window);
        if (scale == 2.0f) {
            const auto path = ::testing::TempDir() + "pick_list_menu.png";
            EXPECT_TRUE(write_png(open, path)) << path;
        }
    }
    // The row under the pointer takes the highlight.
    ui.handle(Event::cursor_moved_to({60, 44 + 31 * 4 + 15}));
    const auto hovered = draw(ui, 1.0f);
    expect_pixel(hovered, 120, 44 + 31 * 2 + 15, 1.0f, menu.background.stops.front().color);
    expect_pixel(hovered, 120, 44 + 31 * 4 + 15, 1.0f, menu.selected_background);
}

// The closed field: the view's shorter text in place of the selected label, and a label too
// long for the field ending in an ellipsis (a dot on the baseline), not in a glyph cut short.
TEST(PickListRender, FieldShowsItsOwnTextAndEndsALongLabelInAnEllipsis) {
    const auto field = [](std::string selected, std::string shown) {
        return [selected, shown]() -> Element {
            auto p = std::make_unique<PickList>(std::vector<std::string>{selected}, std::size_t{0},
                                                [](std::size_t) { return std::any(std::string()); });
            p->width(Length::fixed(80)).text_size(11).padding(Padding::symmetric(2, 6));
            p->style([](PickListStatus) {
                PickListStyle st;
                st.handle = Color::hex(0x1b1e22);  // the arrow in the field's colour: only text is light
                return st;
            });
            if (!shown.empty()) p->field_label(shown);
            return p;
        };
    };
    Fixture f;
    const auto image = [&](std::function<Element()> build) {
        f.build = std::move(build);
        UserInterface ui(f, {100, 20});
        return draw(ui, 1.0f);
    };
    const auto same = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(same(image(field("A much longer name", "Short")), image(field("Short", ""))));
    EXPECT_FALSE(same(image(field("A much longer name", "Short")), image(field("A much longer name", ""))));

    // Text pixels are light on the dark field; the text line spans rows 2..17.
    const auto long_label = image(field("MMMMMMMMMMMMMMMMMMMM", ""));
    const auto lit = [&](int x, int y) { return long_label.getPixelAt(x, y).getRed() > 0x70; };
    int right = -1;
    for (int x = 0; x < 100; ++x)
        for (int y = 2; y < 18; ++y)
            if (lit(x, y)) right = x;
    ASSERT_GT(right, 40);
    for (int x = right - 1; x <= right; ++x)
        for (int y = 2; y < 10; ++y) EXPECT_FALSE(lit(x, y)) << x << "," << y << ": a glyph cut short, no ellipsis";
}

}  // namespace
