// The panel kit (cards, strips, the segmented row, the button and container looks), the amount
// bar and tooltip bubble, and the window-wide filters of the modulation UI and the rack.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/platform/headless.h"
#include "tests/editor_runtime/gui_session_environment.h"
#include "wendral/src/fx_rack/fx_rack_state.h"
#include "wendral/src/modulation/amount_bar.h"
#include "wendral/src/modulation/mod_ui_state.h"
#include "wendral/src/panels/panel_kit.h"
#include "wendral/src/panels/panel_styles.h"
#include "wendral/src/theme/scaling.h"

namespace {

using namespace wendral::panels;
using runtime::ButtonStatus;
using runtime::Color;
using runtime::Event;
using runtime::Length;

// Runs the two steps a layout needs, in this order: diff fills the tree with the element's state,
// and layout then reads that tree. The element is taken by reference, so the caller still owns it
// afterwards. Bounds come back as the element chooses them within the room, since the limits are
// loose.
runtime::LayoutNode lay_out(runtime::Element& e, runtime::Size room) {
    static runtime::Tree tree;
    static runtime::Shell shell;
    // The static tree outlives the call, so it is replaced first; otherwise the element would be
    // diffed against state left by the previous card.
    tree = runtime::Tree{};
    e->diff(tree, shell);
    return e->layout(tree, runtime::Limits::loose(room));
}

// An invisible content of known size, so that whatever a card measures beyond it comes from the
// card's own strip and padding.
runtime::Element box(float w, float h) { return runtime::space(Length::fixed(w), Length::fixed(h)); }

// Expected heights add up from 24 for the strip with its rule, 50 for the content and 16 for the
// padding of 8 above and below. Title and header share one strip, so having both costs the same 24
// as having either.
TEST(PanelCard, TitleOrHeaderAddTheStripAndItsRule) {
    const struct {
        bool title, header;
        float height;
    } cases[] = {
        {false, false, 50 + 16}, {true, false, 24 + 50 + 16}, {false, true, 24 + 50 + 16}, {true, true, 24 + 50 + 16}};
    for (const auto& c : cases) {
        runtime::Element card = panel_card(c.title ? std::optional<std::string_view>("Mix") : std::nullopt,
                                           c.header ? box(30, 10) : nullptr, box(200, 50));
        const auto node = lay_out(card, {400, 400});
        EXPECT_FLOAT_EQ(node.bounds.height, c.height) << c.title << c.header;
        // The content sits inset by unit8 below the strip.
        const auto& body = node.children[0];
        // With a strip the body is a column of strip and padded content, so the content is its
        // second child. Without one the body is the padded content itself, with no column around
        // it.
        const auto& inner = (c.title || c.header) ? body.children[1] : body;
        EXPECT_FLOAT_EQ(inner.children[0].bounds.x, 8.0f);
    }
    // The header element sits at the right end of the strip, the title at its left.
    auto card = panel_card("Mix", box(30, 10), box(200, 50));
    // The width is fixed while the card still has its own type, before it is moved into a plain
    // element. At 300 wide the strip's right end is known: the header, 30 wide, must start at 260
    // to stop 10 short of the edge.
    card->width(Length::fixed(300));
    runtime::Element e = std::move(card);
    const auto node = lay_out(e, {400, 400});
    // Each index steps one wrapper inwards. The first two lead to the strip together with its
    // rule, the box measured as 24 high below, and the next two to the row holding title and
    // header. A wrapper added to or removed from the card shifts this path.
    const auto& strip_row = node.children[0].children[0].children[0].children[0];
    EXPECT_FLOAT_EQ(strip_row.bounds.x, 10.0f) << "the strip's side padding";
    EXPECT_FLOAT_EQ(strip_row.children.front().bounds.x, 10.0f);
    EXPECT_FLOAT_EQ(strip_row.children.back().bounds.x + 30.0f, 300.0f - 10.0f);
    EXPECT_FLOAT_EQ(node.children[0].children[0].bounds.height, 24.0f) << "23-pixel strip and its rule";
}

TEST(PanelCard, UnitsFollowTheUiScaleWhileFontsAndStripsDoNot) {
    float units[3] = {};
    float height = 0.0f;
    // A 1100 x 700 design in a 1925 x 1225 window gives a scale of 1.75, so the units become 6 *
    // 1.75 = 10.5, rounded to 11, then 14 and 21. Units and card are measured inside the builder,
    // where that scale applies, and carried out through the captures.
    wendral::theme::scaled_root_view(
        [&] {
            units[0] = wendral::theme::unit6(), units[1] = wendral::theme::unit8(), units[2] = wendral::theme::unit12();
            runtime::Element card = panel_card("Mix", nullptr, box(100, 50));
            height = lay_out(card, {400, 400}).bounds.height;
            return runtime::Element{};
        },
        {1100, 700}, {1925, 1225});
    EXPECT_EQ(units[0], 11.0f);
    EXPECT_EQ(units[1], 14.0f);
    EXPECT_EQ(units[2], 21.0f);
    // Only the padding grew, to 14 on both sides; the strip keeps its 24.
    EXPECT_FLOAT_EQ(height, 24 + 50 + 28);
}

// A segmented row alone; presses publish "segment N".
struct SegmentsApp : runtime::Application {
    // Set by the test and read at each view build. A press does not change it, because update only
    // records the message.
    std::size_t selected = 1;
    std::vector<std::string> messages;
    runtime::Element view(runtime::Size) override {
        static const std::string_view labels[] = {"Main", "Mod", "FX"};
        auto r = segmented_row(labels, selected, [](std::size_t i) { return std::any("segment " + std::to_string(i)); });
        r->width(Length::fixed(200));
        return runtime::container(std::move(r));
    }
    void update(std::any m) override { messages.push_back(std::any_cast<std::string>(m)); }
};

TEST(SegmentedRow, MarksOnlyTheSelectedIndexAndEveryPressPublishes) {
    SegmentsApp app;
    // Buttons (200 - 4 - 2 * 2) / 3 = 64 wide from x 2; the raised face is lighter than the well.
    auto face = [&](std::size_t selected, int segment) {
        app.selected = selected;
        const auto img = runtime::render_view(app, {200, 30}, 1.0f);
        // Samples 5 pixels inside each button's left edge: x is 7, 73 and 139, as each button and
        // its gap take 66.
        return img.getPixelAt(2 + 66 * segment + 5, 6).getBrightness();
    };
    EXPECT_GT(face(1, 1), face(1, 0) + 0.05f);
    EXPECT_NEAR(face(1, 0), face(1, 2), 0.01f);
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(face(3, s), face(1, 0), 0.01f) << "none selected past the end";
    app.selected = 1;
    runtime::UserInterface ui(app, {200, 30});
    // x 100 lies in the middle button (68 to 132) and 170 in the last (134 to 198). Segment 1 is
    // already selected, so its two presses show that choosing the current segment still publishes.
    for (float x : {100.0f, 100.0f, 170.0f}) {
        ui.handle(Event::pressed(runtime::MouseButton::left, {x, 12}));
        ui.handle(Event::released(runtime::MouseButton::left, {x, 12}));
    }
    EXPECT_EQ(app.messages, (std::vector<std::string>{"segment 1", "segment 1", "segment 2"}));
}

// A button that can be disabled shows it: its look flattened and faded, its text faint; its
// other statuses keep the look it wraps.
TEST(ButtonStyles, FadedWhenDisabledFlattensOnlyTheDisabledLook) {
    using S = ButtonStatus;
    // The wrapper takes a status-to-look function and returns another one. It is compared here
    // with the unselected tab's plain looks.
    const auto style = faded_when_disabled(tab_button(false));
    const auto active = style_tab_button(S::active, false), d = style(S::disabled);
    EXPECT_TRUE(active.shadow);
    EXPECT_FALSE(d.shadow);
    EXPECT_EQ(d.text_color, Color::hex(0x5a6068));
    // Must hold before the loop below indexes both lists by the same position.
    ASSERT_EQ(d.background.stops.size(), active.background.stops.size());
    for (std::size_t i = 0; i < d.background.stops.size(); ++i)
        EXPECT_NEAR(d.background.stops[i].color.a, 0.35f * active.background.stops[i].color.a, 1e-6f);
    for (S s : {S::active, S::hovered, S::pressed}) {
        EXPECT_EQ(style(s).text_color, style_tab_button(s, false).text_color);
        EXPECT_EQ(style(s).shadow.has_value(), style_tab_button(s, false).shadow.has_value());
    }
}

TEST(ButtonStyles, StatusesChooseTheirLooks) {
    using S = ButtonStatus;
    const auto light = Color::hex(0xe9ebee), dim = Color::hex(0x9aa0a8);
    // Disabled always looks active; every look draws unsnapped.
    for (bool flag : {false, true}) {
        // These four share one signature, status and flag, which lets one loop run them all. On
        // their own they give a disabled button its active look; the fading comes from
        // faded_when_disabled.
        for (auto fn : {style_button_gradient, style_button_selectable, style_button_toggle, style_tab_button}) {
            const auto a = fn(S::active, flag), d = fn(S::disabled, flag);
            EXPECT_EQ(a.text_color, d.text_color);
            EXPECT_EQ(a.background.stops.size(), d.background.stops.size());
            EXPECT_FALSE(a.snap);
        }
    }
    EXPECT_EQ(style_button_ghost(S::active).background.stops.size(), 0u);
    EXPECT_EQ(style_button_ghost(S::pressed).text_color, light);
    // Toggle: hovering the selected segment changes nothing; pressing it sinks it, no shadow.
    EXPECT_EQ(style_button_toggle(S::hovered, true).background.stops[0].color,
              style_button_toggle(S::active, true).background.stops[0].color);
    EXPECT_TRUE(style_button_toggle(S::active, true).shadow);
    EXPECT_FALSE(style_button_toggle(S::pressed, true).shadow);
    EXPECT_EQ(style_button_toggle(S::pressed, true).background.stops[0].color, Color::hex(0x1b1e22));
    EXPECT_EQ(style_button_toggle(S::hovered, false).text_color, light);
    EXPECT_EQ(style_button_toggle(S::active, false).text_color, dim);
    // Tab: a hovered selected tab stays sunken, lightened 8 % toward white.
    const auto tab = style_tab_button(S::hovered, true);
    EXPECT_FALSE(tab.shadow);
    // Channels run from 0 to 1, hence the factor 255; the tolerance of 0.6 absorbs rounding. As an
    // example of the lightening, a red of 27 becomes 27 + 0.08 * 228 = 45.2, which is 0x2d.
    EXPECT_NEAR(tab.background.stops[0].color.r * 255.0f, 0x2d, 0.6f);
    EXPECT_NEAR(tab.background.stops[1].color.r * 255.0f, 0x37, 0.6f);
    EXPECT_EQ(style_tab_button(S::pressed, false).text_color, dim) << "a pressed unselected tab keeps the dim text";
    // The flagged row runs left to right.
    EXPECT_FLOAT_EQ(style_button_gradient(S::active, true).background.angle, runtime::Background::k_left_to_right);
}

TEST(ContainerStyles, OnlyTheStripDrawsUnsnapped) {
    EXPECT_FALSE(row_container_style().snap);
    for (const auto& s :
         {route_card_style(true), mod_badge_style(std::nullopt, Color::hex(0xff8a3d), false),
          source_chip_style(std::nullopt), route_popover_style(), tooltip_style(), source_card_style(Color::hex(0x22c9dc))})
        EXPECT_TRUE(s.snap);
    // A badge's border: the highlight when lit, else the given colour, else none.
    EXPECT_EQ(mod_badge_style(Color::hex(0x22c9dc), Color::hex(0xff8a3d), true).border_color, Color::hex(0xff8a3d));
    EXPECT_EQ(mod_badge_style(Color::hex(0x22c9dc), Color::hex(0xff8a3d), false).border_color, Color::hex(0x22c9dc));
    // With neither a colour nor the highlight, the border is dropped through its width, not
    // through a transparent colour.
    EXPECT_EQ(mod_badge_style(std::nullopt, Color::hex(0xff8a3d), false).border_width, 0.0f);
}

TEST(AmountBar, LitPortionFromTheBottom) {
    // NaN needs its own case: it compares false with every bound, so an ordinary clamp can let it
    // through, and converting it to an integer is undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::optional<float> amount;
        unsigned lit;
    } cases[] = {{std::nullopt, 1000}, {0.0f, 0}, {1.7f, 1000}, {-3.0f, 1000}, {0.3333f, 333}, {-0.5f, 500}, {nan, 0}};
    // The portion is in thousandths of the bar's height and uses the amount's magnitude, capped at
    // 1: -0.5 gives 500, -3 gives 1000, and 0.3333 is cut to 333. No amount at all means a full
    // bar, unlike an amount of zero.
    for (const auto& c : cases) EXPECT_EQ(wendral::modulation::amount_bar_portion(c.amount), c.lit);

    const Color cyan = Color::hex(0x22c9dc);
    // At 100 pixels high, each row stands for one percent of the bar. A row counts as lit when its
    // green exceeds 150, which the cyan's 0xc9 (201) does.
    auto lit_rows = [&](std::optional<float> amount) {
        auto bar = runtime::container(wendral::modulation::amount_bar(cyan, amount, 4.0f));
        bar->height(Length::fixed(100));
        const auto img = runtime::render_element(std::move(bar), {4, 100}, 1.0f);
        int rows = 0;
        for (int y = 0; y < 100; ++y) rows += img.getPixelAt(2, y).getGreen() > 150 ? 1 : 0;
        return rows;
    };
    // One row of slack, because 33.3 rows do not end on a pixel edge.
    EXPECT_NEAR(lit_rows(0.3333f), 33, 1);
    EXPECT_EQ(lit_rows(std::nullopt), 100);
    EXPECT_EQ(lit_rows(nan), 0);
    EXPECT_EQ(lit_rows(0.0f), 0);
}

TEST(TooltipBubble, TextInTheTooltipFrame) {
    // The pixel is taken near the corner so that it reads the frame's fill and not the text.
    const auto img = runtime::render_element(wendral::modulation::tooltip_bubble("LFO 1"), {80, 30}, 1.0f);
    EXPECT_EQ(img.getPixelAt(3, 3).getARGB(), juce::Colour(0xff1c1f23).getARGB());
}

// Each filter turns a raw event into an optional message, and both are run on the same events to
// show where they differ: a moving cursor matters to modulation only, while a right-button release
// or Enter matters to neither. Leaving the window and losing focus produce the same modulation
// message, index 3.
TEST(EventFilters, ModulationAndRackFiltersSeeTheWholeWindow) {
    using wendral::fx_rack::rack_release_filter;
    using wendral::modulation::mod_event_filter;
    using wendral::modulation::ModMsg;
    Event left;
    left.kind = Event::Kind::cursor_left;
    const struct {
        Event event;
        // The index follows the order of the alternatives in ModMsg, so inserting or reordering
        // them changes these numbers.
        int mod;    // ModMsg variant index, -1 none
        bool rack;  // the rack hears it (a release, a press, or a drag given up)
    } cases[] = {
        {Event::cursor_moved_to({3, 4}), 1, false},
        {left, 3, true},
        {Event::released(runtime::MouseButton::left, {1, 1}), 2, true},
        {Event::released(runtime::MouseButton::right, {1, 1}), -1, false},
        {Event::pressed(runtime::MouseButton::left, {1, 1}), 16, true},
        {Event::focus_lost_now(), 3, true},
        {Event::key_down(runtime::NamedKey::escape), 4, true},
        {Event::key_down(runtime::NamedKey::enter), -1, false},
    };
    for (const auto& c : cases) {
        const auto m = mod_event_filter(c.event);
        EXPECT_EQ(m ? static_cast<int>(m->value.index()) : -1, c.mod) << static_cast<int>(c.event.kind);
        EXPECT_EQ(rack_release_filter(c.event).has_value(), c.rack) << static_cast<int>(c.event.kind);
    }
    // The position must pass through the filter unchanged; std::get throws if the message is of
    // another alternative.
    EXPECT_EQ(std::get<ModMsg::CursorMoved>(mod_event_filter(Event::cursor_moved_to({3, 4}))->value).position,
              (runtime::Point{3, 4}));
}

}  // namespace
