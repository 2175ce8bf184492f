// The segmented control: geometry of rows and grids, the selected segment of each kind,
// presses, disabled and empty controls, hover without a cursor, and a few pixels.
#include <cmath>

#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/controls/segmented.h"

namespace controls_test {
namespace {

using karvel::params::BoolParameter;
using karvel::params::EnumParameter;
using karvel::params::IntParameter;
using karvel::params::IntValueRange;
using wendral::widgets::Segmented;
using wendral::widgets::SegmentItem;

// Eight values put neighbouring choices 1/7 apart on the normalized scale, so segment 3 is
// published as 3/7 = 0.4286. The tests below count on that spacing.
constexpr std::array<std::string_view, 8> k_waves{"Saw",       "Square", "Pulse",  "Double Sine",
                                                  "Saw-Pulse", "Reso 1", "Reso 2", "Reso 3"};
constexpr std::array<std::string_view, 3> k_mods{"none", "ring", "noise"};

std::vector<SegmentItem> labels(std::initializer_list<const char*> texts) {
    std::vector<SegmentItem> out;
    for (const char* t : texts) out.push_back(SegmentItem::label(t));
    return out;
}
// Each icon is a curve over t from 0 to 1, here one full sine cycle. The amplitude of 1 lets it
// use the whole height of its box.
std::vector<SegmentItem> icons(std::size_t n) {
    std::vector<SegmentItem> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(SegmentItem::icon([](float t) { return std::sin(6.2831853f * t); }));
    return out;
}

TEST(SegmentedGeometry, RowSegmentsAreInsetAndTwoPixelsApart) {
    EnumParameter mod("Mod", 0, k_mods, k_mods);
    Segmented s(mod, labels({"Off", "Ring", "Noise"}));
    EXPECT_FLOAT_EQ(s.height(), 28.0f);
    const auto r = s.segment_rects({10, 5, 200, 28});
    ASSERT_EQ(r.size(), 3u);
    // A row is inset by 2 px on each side and has 2-px gaps: (200 - 4 - 2 * 2) / 3 = 64 wide, so
    // segments repeat every 66 px from x = 12. Vertically the inset leaves 28 - 4 = 24.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r[i].x, 10.0f + 2.0f + 66.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(r[i].width, 64.0f);
        EXPECT_FLOAT_EQ(r[i].y, 7.0f);
        EXPECT_FLOAT_EQ(r[i].height, 24.0f);
    }
    // Left and top edges belong to a segment, right and bottom edges do not.
    EXPECT_EQ(s.segment_at({10, 5, 200, 28}, {78, 7}), 1u);
    // Segment 1 covers 78 up to but not including 142, and segment 2 starts at 144, so a press in
    // between selects neither.
    EXPECT_EQ(s.segment_at({10, 5, 200, 28}, {78 + 64, 7}), std::nullopt);  // the 2-px gap
    // y = 31 is 7 + 24, the excluded bottom edge, although the control itself reaches down to 33.
    EXPECT_EQ(s.segment_at({10, 5, 200, 28}, {80, 31}), std::nullopt);
}

TEST(SegmentedGeometry, GridRowsColumnsAndGaps) {
    EnumParameter wave("Wave", 0, k_waves, k_waves);
    // Only the number of items shapes the grid; the parameter's eight values play no part, so six
    // icons give six cells.
    Segmented lfo(wave, icons(6));
    lfo.columns = 3;
    lfo.row_height = 20.0f;
    // A grid has no outer inset. Six items in three columns make two rows: 2 * 20 plus a 4-px gap
    // is 44, and each column is (180 - 2 * 4) / 3 = 57.333 wide.
    EXPECT_FLOAT_EQ(lfo.height(), 44.0f);
    const auto r = lfo.segment_rects({0, 0, 180, 44});
    ASSERT_EQ(r.size(), 6u);
    EXPECT_NEAR(r[1].x, (180.0f - 8.0f) / 3.0f + 4.0f, 1e-4f);
    EXPECT_NEAR(r[4].y, 24.0f, 1e-4f);
    EXPECT_NEAR(r[5].width, 57.333f, 1e-3f);

    Segmented five(wave, labels({"a", "b", "c", "d", "e"}));
    five.columns = 3;
    // Five items still need two rows, the last one partly filled. With the default row height
    // these are 40 high and 6 apart: 2 * 40 + 6 = 86, and item 3 opens the second row at 46.
    EXPECT_FLOAT_EQ(five.height(), 86.0f);
    EXPECT_FLOAT_EQ(five.segment_rects({0, 0, 300, 86})[3].y, 46.0f);
}

TEST(SegmentedSelection, IndexFromTheNormalizedValueOfEachKind) {
    EnumParameter wave("Wave", 0, k_waves, k_waves);
    BoolParameter on("On", false);
    IntParameter voices("Voices", 1, IntValueRange::linear(1, 4));
    Segmented w(wave, icons(8));
    Segmented b(on, labels({"Off", "On"}));
    Segmented v(voices, labels({"1", "2", "3", "4"}));
    const struct {
        Segmented* s;
        karvel::params::ParamRef p;
        float normalized;
        std::size_t index;
    } cases[] = {
        {&w, wave, 1.0f, 7}, {&w, wave, 0.93f, 7},  {&w, wave, 0.92f, 6},  {&w, wave, 0.0f, 0},   {&b, on, 0.4f, 0},
        {&b, on, 0.5f, 1},   {&v, voices, 0.0f, 0}, {&v, voices, 0.5f, 2}, {&v, voices, 1.0f, 3},
    };
    for (const auto& c : cases) {
        // Host modulation shows: the selection reads the modulated value.
        c.p.set_normalized(0.0f);
        // The parameter's own value was just set to 0, so the offset alone is the modulated value.
        // A control reading the unmodulated value would report index 0 in every case.
        c.p.set_modulation_offset(c.normalized);
        EXPECT_EQ(c.s->selected_index(), c.index) << c.p.name() << " at " << c.normalized;
        c.p.set_modulation_offset(0.0f);
    }
}

// The build callback calls make each time the view is built, so a test swaps in another control by
// assigning make and then calling rebuild(). The disabled flag is applied after make and therefore
// reaches whichever control it returns.
struct SegmentedFixture : ControlFixture {
    EnumParameter wave{"Wave", 0, k_waves, k_waves};
    IntParameter voices{"Voices", 1, IntValueRange::linear(1, 4)};
    BoolParameter brake{"Brake", false};
    std::function<std::unique_ptr<Segmented>()> make = [this] {
        auto s = std::make_unique<Segmented>(wave, icons(8));
        s->width = Length::fixed(240);
        return s;
    };
    bool disabled = false;
    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this]() -> Element {
            auto s = make();
            s->disabled = disabled;
            return s;
        };
    }
};

TEST_F(SegmentedFixture, PressSelectsThroughOneGestureOfTheParametersKind) {
    open();
    // 8 segments in 240: each (236 - 14) / 8 = 27.75 wide from x = 2.
    EXPECT_EQ(ui->handle(Event::pressed(MouseButton::left, {2 + 29.75f * 3 + 5, 14})), Status::captured);
    // The End is already there before the release: a press is a complete gesture, and nothing
    // stays open while the button is held.
    EXPECT_EQ(describe(host.take()), "B Wave, S Wave 0.4286, E Wave");
    EXPECT_EQ(wave.value(), 3);
    release(100, 14);
    // The selected segment again: nothing published, the press still captured.
    EXPECT_EQ(ui->handle(Event::pressed(MouseButton::left, {2 + 29.75f * 3 + 5, 14})), Status::captured);
    EXPECT_TRUE(host.take().empty());

    make = [this] { return std::make_unique<Segmented>(voices, labels({"1", "2", "3", "4"})); };
    rebuild();
    press(200, 14);  // fill width 300: segment 2 of 4
    // Segment 2, counted from zero, is 2/3 of the way through the range 1 to 4, which is the plain
    // value 3.
    EXPECT_EQ(describe(host.take()), "B Voices, S Voices 0.6667, E Voices");
    EXPECT_EQ(voices.value(), 3);

    make = [this] { return std::make_unique<Segmented>(brake, labels({"Run", "Brake"})); };
    rebuild();
    press(250, 14);
    EXPECT_EQ(describe(host.take()), "B Brake, S Brake 1, E Brake");
    brake.set_normalized(0.0f);
    brake.set_modulation_offset(1.0f);  // shows "Brake" while its own value is off
    // The press is compared with the segment that is shown, so clicking the one already lit does
    // nothing, even though the parameter's own value differs.
    press(250, 14);
    EXPECT_TRUE(host.take().empty());
    // "Run" is not the segment shown, so a gesture opens; the own value is already 0, and a Set
    // that changes nothing is left out.
    press(10, 14);
    EXPECT_EQ(describe(host.take()), "B Brake, E Brake");  // already off: no Set
}

// The hovered unselected row segment is lightened over the well.
TEST_F(SegmentedFixture, HoverFollowsTheCursorAndClearsWithoutOneOrWhenDisabled) {
    make = [this] { return std::make_unique<Segmented>(voices, labels({"1", "2", "3", "4"})); };
    open();
    // Voices is 1, so segment 0 is selected and segment 1, from 76.5 to 149, can show the hover.
    // Each call renders anew, so the shade reflects the current state.
    const auto shade = [&] { return pixel(render(), 150 - 10, 6).r; };  // segment 1, away from its label
    const float plain = shade();
    move(140, 14);
    EXPECT_EQ(ui->interaction(), Interaction::pointer);
    const float hovered = shade();
    EXPECT_GT(hovered, plain + 0.01f);
    host.link.blind = true;  // the cursor went above an overlay
    // The position is the same as before, but without an available cursor it must not count as
    // hovering.
    move(140, 14);
    EXPECT_FLOAT_EQ(shade(), plain);
    host.link.blind = false;
    move(140, 14);
    EXPECT_FLOAT_EQ(shade(), hovered);
    disabled = true;
    rebuild();
    move(141, 14);
    EXPECT_EQ(ui->interaction(), Interaction::none);
    EXPECT_EQ(ui->handle(Event::pressed(MouseButton::left, {140, 14})), Status::ignored);
    EXPECT_TRUE(host.take().empty());
}

TEST_F(SegmentedFixture, GridWithoutColumnsOrItemsDrawsNothingAndTakesNoEvents) {
    // Variant 0 is a grid of six icons with zero columns, variant 1 a three-column grid without
    // items, and variant 2 a row whose items were cleared. Zero columns must not end up as a
    // divisor.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        make = [this, variant] {
            auto s = std::make_unique<Segmented>(wave, variant == 1 ? std::vector<SegmentItem>{} : icons(6));
            if (variant != 2) s->columns = variant == 0 ? 0 : 3;  // 2: an empty row
            if (variant == 2) s->items.clear();
            return s;
        };
        open();
        move(20, 20);
        EXPECT_EQ(ui->handle(Event::pressed(MouseButton::left, {20, 20})), Status::ignored);
        EXPECT_EQ(ui->interaction(), Interaction::none);
        const auto image = render();
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        bool blank = true;
        // Both loops stop at the first pixel that is not fully transparent.
        for (int y = 0; y < image.getHeight() && blank; ++y)
            for (int x = 0; x < image.getWidth() && blank; ++x) blank = data.getPixelColour(x, y).getAlpha() == 0;
        EXPECT_TRUE(blank);
        ui.reset();
    }
    EXPECT_TRUE(host.take().empty());
}

TEST_F(SegmentedFixture, SelectedSegmentIsRaisedWithItsIconInTheAccent) {
    // Plain value 2 selects the segment at index 2, the one measured below.
    wave.set_plain(2.0f);
    open();
    const auto image = render(2.0f);
    // Segment 2 spans x 61.5 .. 89.25; its icon is a sine 22 wide and 12 high around y 14.
    int accent_pixels = 0, muted_pixels = 0;
    // Half-pixel steps visit each device pixel of the area once at scale 2.
    for (float x = 62; x < 89; x += 0.5f)
        for (float y = 7; y < 21; y += 0.5f) {
            const Color c = pixel(image, x, y, 2.0f);
            if (near(c, wendral::theme::palette::accent, 0.12f)) ++accent_pixels;
            if (near(c, wendral::theme::palette::dim_text, 0.12f)) ++muted_pixels;
        }
    EXPECT_GT(accent_pixels, 20);
    // No pixel may keep the muted colour: the selected icon is drawn in the accent instead of over
    // a muted one.
    EXPECT_EQ(muted_pixels, 0);
    // The raised face is lighter than the well around the unselected segments.
    EXPECT_GT(pixel(image, 64, 24, 2.0f).r, pixel(image, 34, 24, 2.0f).r + 0.03f);
}

// The LFO panel's grid of rows 20 high: each icon keeps clear of its cell's frame at every
// scale the window may draw at. A square icon runs along the top of its box, then the bottom.
TEST_F(SegmentedFixture, IconsInShortGridRowsStayInsideTheirFrames) {
    make = [this] {
        std::vector<SegmentItem> squares;
        for (int i = 0; i < 6; ++i) squares.push_back(SegmentItem::icon([](float t) { return t < 0.5f ? 1.0f : -1.0f; }));
        auto s = std::make_unique<Segmented>(wave, std::move(squares));
        s->columns = 3;
        s->row_height = 20.0f;
        s->width = Length::fixed(180);
        return s;
    };
    open({200, 60});
    // This second control is never shown; it only supplies the cell rectangles. Its item count,
    // columns, row height and width must match those in make, or the pixels are searched in the
    // wrong places.
    Segmented geometry(wave, icons(6));
    geometry.columns = 3;
    geometry.row_height = 20.0f;
    const auto cells = geometry.segment_rects({0, 0, 180, 44});
    for (const float scale : {0.85f, 1.0f, 1.75f, 2.0f}) {
        const auto image = render(scale);
        // Wave is at its first value, so cell 0 is the selected one and is skipped.
        for (std::size_t i = 1; i < cells.size(); ++i) {  // the unselected cells, framed in the hairline
            const Rect& r = cells[i];
            const float r_bottom = r.y + r.height;
            // One column through each half of the icon: at 35% the curve is at the top of its box,
            // at 65% at the bottom.
            for (const float x : {r.x + 0.35f * r.width, r.x + 0.65f * r.width}) {
                // The extremes start swapped, so a column without any lit pixel leaves top below
                // bottom and fails the assertion instead of passing with a huge margin.
                float top = r_bottom, bottom = r.y;
                for (int py = 0; py < image.getHeight(); ++py) {
                    // Converts a device row to the logical position of its centre; at scale 2, row
                    // 9 is y = 4.75.
                    const float y = (static_cast<float>(py) + 0.5f) / scale;
                    if (y < r.y || y > r_bottom) continue;
                    // The threshold has to admit the icon but not the frame: a lit frame pixel
                    // would bring the measured margin close to zero.
                    if (pixel(image, x, y, scale).r > 0.3f) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
                ASSERT_LT(top, bottom) << "no icon in cell " << i << " at scale " << scale;
                EXPECT_GT(top - r.y, 1.5f) << "cell " << i << " at scale " << scale;
                EXPECT_GT(r_bottom - bottom, 1.5f) << "cell " << i << " at scale " << scale;
            }
        }
    }
}

}  // namespace
}  // namespace controls_test
