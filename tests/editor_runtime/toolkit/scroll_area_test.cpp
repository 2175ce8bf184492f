// Scroll area: wheel, clamping, offset kept across rebuilds and clamped when content shrinks,
// scrollbar drag, hidden rows out of reach.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/layout/scroll_area.h"
#include "editor_runtime/src/widgets/canvas.h"
#include "editor_runtime/src/widgets/mouse_area.h"
#include "tests/editor_runtime/toolkit/fixture.h"

namespace {

using namespace toolkit_test;

constexpr float k_row = 20.0f;
constexpr float k_view = 100.0f;  // the scroll area's height, at the window's top

// A column of `rows` rows of 20 px, each a mouse area publishing "row:<i>" on a press.
Element rows_view(int rows) {
    auto c = column();
    for (int i = 0; i < rows; ++i) {
        auto a = mouse_area(box(200, k_row));
        a->on_press("row:" + std::to_string(i));
        c->push(std::move(a));
    }
    auto s = scroll_area(std::move(c));
    s->height(Length::fixed(k_view)).width(Length::fixed(200));
    auto page = column();
    page->push(std::move(s));
    page->push(box(200, 50));
    return page;
}

// The cursor moves to `at`, then the wheel turns there.
void wheel(UserInterface& ui, Point at, float lines) {
    ui.handle(Event::cursor_moved_to(at));
    Event e = Event::cursor_moved_to(at);
    e.kind = Event::Kind::wheel_scrolled;
    e.wheel_delta = {0.0f, lines};
    ui.handle(e);
}

// Presses at y inside the area and returns the row that answered ("" for none).
std::string row_at(UserInterface& ui, Fixture& f, float y) {
    f.take();
    ui.handle(Event::pressed(MouseButton::left, {50, y}));
    ui.handle(Event::released(MouseButton::left, {50, y}));
    auto m = f.take();
    return m.empty() ? std::string() : m.front();
}

TEST(ScrollArea, WheelScrollsAndClampsAtBothEnds) {
    Fixture f;
    f.build = [] { return rows_view(20); };  // 400 px of content in 100
    UserInterface ui(f, {400, 300});
    EXPECT_EQ(row_at(ui, f, 10), "row:0");
    wheel(ui, {50, 50}, -1.0f);  // one line down
    EXPECT_EQ(row_at(ui, f, 10), "row:" + std::to_string(int((10 + ScrollArea::line_pixels) / k_row)));
    wheel(ui, {50, 50}, -100.0f);  // far past the end: the last rows show
    EXPECT_EQ(row_at(ui, f, 95), "row:19");
    EXPECT_EQ(row_at(ui, f, 5), "row:15");
    wheel(ui, {50, 50}, 100.0f);
    EXPECT_EQ(row_at(ui, f, 5), "row:0");
    // Outside the area the wheel does nothing.
    wheel(ui, {50, 120}, -1.0f);
    EXPECT_EQ(f.listened.back(), std::make_pair(Event::Kind::wheel_scrolled, Status::ignored));
    EXPECT_EQ(row_at(ui, f, 5), "row:0");
}

TEST(ScrollArea, RowsScrolledOutOfViewCannotBePressed) {
    Fixture f;
    f.build = [] { return rows_view(20); };
    UserInterface ui(f, {400, 300});
    // Row 5 is laid out at 100..120, under the area's bottom edge: hidden, so not pressable.
    EXPECT_EQ(row_at(ui, f, 110), "");
    wheel(ui, {50, 50}, -1.0f);  // 40 px down: row 1 is now at -20..0, hidden above
    EXPECT_EQ(row_at(ui, f, 0), "row:2");
}

TEST(ScrollArea, OffsetSurvivesRebuildsAndIsClampedWhenContentShrinks) {
    Fixture f;
    int rows = 20;
    f.build = [&] { return rows_view(rows); };
    UserInterface ui(f, {400, 300});
    wheel(ui, {50, 50}, -100.0f);  // offset 300, the end
    // Every press publishes, so the view is rebuilt each time; the offset stays.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row_at(ui, f, 5), "row:15");
    rows = 7;                               // 140 px: the end is now at offset 40
    EXPECT_EQ(row_at(ui, f, 5), "row:15");  // this press rebuilds with 7 rows
    EXPECT_EQ(row_at(ui, f, 5), "row:2");
    EXPECT_EQ(row_at(ui, f, 95), "row:6");
    rows = 3;  // fits: no scrolling at all
    row_at(ui, f, 5);
    EXPECT_EQ(row_at(ui, f, 5), "row:0");
    wheel(ui, {50, 50}, -1.0f);
    EXPECT_EQ(row_at(ui, f, 5), "row:0");
}

TEST(ScrollArea, DraggingTheScrollbarMovesTheContent) {
    Fixture f;
    f.build = [] { return rows_view(20); };
    UserInterface ui(f, {400, 300});
    const ScrollbarStyle style;
    const Rect view{0, 0, 200, k_view};
    const auto bar = ScrollbarGeometry::of(view, 20 * k_row, 0.0f, style);
    ASSERT_TRUE(bar.visible);
    EXPECT_NEAR(bar.thumb.height, (k_view - 2 * style.margin) * k_view / (20 * k_row), 1e-3);
    const Point grab{bar.thumb.x + 1.0f, bar.thumb.y + 5.0f};
    ui.handle(Event::cursor_moved_to(grab));
    EXPECT_EQ(ui.interaction(), Interaction::idle);
    f.take();
    ui.handle(Event::pressed(MouseButton::left, grab));
    EXPECT_TRUE(f.take().empty());  // the row under the bar does not see the press
    const float travel = bar.track.height - bar.thumb.height;
    // Half the thumb's travel: half the scroll range (150 px).
    ui.handle(Event::cursor_moved_to({grab.x + 30.0f, grab.y + travel * 0.5f}));
    ui.handle(Event::released(MouseButton::left, {grab.x + 30.0f, grab.y + travel * 0.5f}));
    EXPECT_EQ(row_at(ui, f, 5), "row:7");  // 150 + 5 = 155 → row 7
    // After the release, moves no longer scroll.
    ui.handle(Event::cursor_moved_to({grab.x, 90}));
    EXPECT_EQ(row_at(ui, f, 5), "row:7");
    // Past the track's end the drag stops at the last row.
    const auto now = ScrollbarGeometry::of(view, 20 * k_row, 150.0f, style);
    ui.handle(Event::pressed(MouseButton::left, {now.thumb.x + 1.0f, now.thumb.y + 1.0f}));
    ui.handle(Event::cursor_moved_to({now.thumb.x, 1000.0f}));
    ui.handle(Event::released(MouseButton::left, {now.thumb.x, 1000.0f}));
    EXPECT_EQ(row_at(ui, f, 95), "row:19");
}

// The scrollbar drag's release was lost: the loss of the focus, or the next press, ends it.
// Later moves scroll nothing, and that press reaches the row under it.
TEST(ScrollArea, ALostReleaseEndsTheScrollbarDragAtFocusLossOrTheNextPress) {
    const struct {
        const char* way;
        Event event;
        std::string row;  // what the event itself reaches
    } ways[] = {
        {"focus lost", Event::focus_lost_now(), ""},
        {"press", Event::pressed(MouseButton::left, {50, 5}), "row:0"},
    };
    for (const auto& w : ways) {
        Fixture f;
        f.build = [] { return rows_view(20); };
        UserInterface ui(f, {400, 300});
        const auto bar = ScrollbarGeometry::of({0, 0, 200, k_view}, 20 * k_row, 0.0f, ScrollbarStyle{});
        const Point grab{bar.thumb.x + 1.0f, bar.thumb.y + 1.0f};
        ui.handle(Event::cursor_moved_to(grab));
        ui.handle(Event::pressed(MouseButton::left, grab));
        f.take();
        ui.handle(w.event);  // the release never came
        const auto reached = f.take();
        EXPECT_EQ(reached.empty() ? std::string() : reached.front(), w.row) << w.way;
        ui.handle(Event::cursor_moved_to({grab.x, 90}));  // would scroll 225 px if the drag went on
        ui.handle(Event::released(MouseButton::left, {grab.x, 90}));
        EXPECT_EQ(row_at(ui, f, 5), "row:0") << w.way;
    }
}

TEST(ScrollArea, PressOnTheTrackJumpsThere) {
    Fixture f;
    f.build = [] { return rows_view(20); };
    UserInterface ui(f, {400, 300});
    const auto bar = ScrollbarGeometry::of({0, 0, 200, k_view}, 20 * k_row, 0.0f, ScrollbarStyle{});
    // The thumb's middle goes to the cursor at the track's bottom: the end of the range.
    const Point at{bar.thumb.x + 1.0f, bar.track.y + bar.track.height - 1.0f};
    ui.handle(Event::pressed(MouseButton::left, at));
    ui.handle(Event::released(MouseButton::left, at));
    EXPECT_EQ(row_at(ui, f, 95), "row:19");
}

// Records the cursor it is given on every move.
class CursorRecorder : public Widget {
public:
    explicit CursorRecorder(std::vector<Point>& seen) : seen_(seen) {}
    SizeHint size() const override { return {Length::fixed(200), Length::fixed(400)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({200, 400});
        return {{0, 0, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics&, const LayoutNode&, const DrawContext&) const override {}
    Status on_event(Tree&, const Event& e, const LayoutNode&, Point cursor, Shell&) override {
        if (e.kind == Event::Kind::cursor_moved) seen_.push_back(cursor);
        return Status::ignored;
    }

private:
    std::vector<Point>& seen_;
};

TEST(ScrollArea, ContentSeesTheCursorOnlyInsideUnlessItsDragGoesOn) {
    Fixture f;
    std::vector<Point> seen;
    f.build = [&] {
        auto s = scroll_area(std::make_unique<CursorRecorder>(seen));
        s->height(Length::fixed(k_view)).width(Length::fixed(200));
        auto page = column();
        page->push(std::move(s));
        return Element(std::move(page));
    };
    UserInterface ui(f, {400, 300});
    ui.handle(Event::cursor_moved_to({50, 150}));  // below the area
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(cursor_available(seen.back()));
    ui.handle(Event::cursor_moved_to({50, 50}));
    EXPECT_EQ(seen.back(), (Point{50, 50}));
    ui.handle(Event::pressed(MouseButton::left, {50, 50}));
    ui.handle(Event::cursor_moved_to({50, 150}));  // a drag leaving the area keeps its cursor
    EXPECT_EQ(seen.back(), (Point{50, 150}));
    ui.handle(Event::released(MouseButton::left, {50, 150}));
    ui.handle(Event::cursor_moved_to({50, 160}));
    EXPECT_FALSE(cursor_available(seen.back()));
}

TEST(ScrollArea, NoScrollbarWhenContentFits) {
    const auto bar = ScrollbarGeometry::of({0, 0, 200, 100}, 100.0f, 0.0f, ScrollbarStyle{});
    EXPECT_FALSE(bar.visible);
    EXPECT_EQ(bar.max_offset, 0.0f);
    Fixture f;
    f.build = [] { return rows_view(5); };
    UserInterface ui(f, {400, 300});
    // Where the bar would be, the row takes the press.
    EXPECT_EQ(row_at(ui, f, 50), "row:2");
    ui.handle(Event::pressed(MouseButton::left, {197, 50}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"row:2"}));
}

}  // namespace

namespace {

TEST(ScrollAreaRender, ContentIsClippedAndTheThumbIsDrawn) {
    Fixture f;
    f.build = [] {
        auto tall = canvas(Length::fill(), Length::fixed(400), [](juce::Graphics& g, const Rect& b, const DrawContext&) {
            g.setColour(juce::Colours::red);
            g.fillRect(juce::Rectangle<float>(b.x, b.y, b.width, b.height));
        });
        auto s = scroll_area(std::move(tall));
        s->height(Length::fixed(k_view)).width(Length::fixed(200));
        auto page = column();
        page->push(std::move(s));
        return Element(std::move(page));
    };
    UserInterface ui(f, {300, 300});
    juce::Image image(juce::Image::ARGB, 300, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        ui.draw(g);
    }
    EXPECT_EQ(image.getPixelAt(100, 50), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(100, 150).getAlpha(), 0);  // below the area: clipped away
    const auto bar = ScrollbarGeometry::of({0, 0, 200, k_view}, 400, 0, ScrollbarStyle{});
    const auto thumb =
        image.getPixelAt(int(bar.thumb.x + bar.thumb.width * 0.5f), int(bar.thumb.y + bar.thumb.height * 0.5f));
    EXPECT_EQ(thumb.getRed(), to_juce(ScrollbarStyle{}.thumb).getRed());
}

}  // namespace
