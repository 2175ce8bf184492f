// The waveform display and the envelope editor: trace scaling and its guards, the editor's
// geometry, sustain and end clicks, point drags with their two gestures, drags without a
// cursor, rebinding and lost releases mid-drag, the live marker and a few pixels.
#include <cmath>
#include <limits>

#include "tarnel/src/params/qv_envelope_params.h"
#include "tarnel/src/widgets/main_page/envelope_editor.h"
#include "tests/wendral/controls/controls_fixture.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/envelope_lfo_views/qv_envelope_editor.h"
#include "wendral/src/widgets/signal_views/waveform_display.h"

namespace controls_test {
namespace {

using tarnel::params::QvEnvelopeKind;
using tarnel::params::QvEnvelopeParams;
using wendral::widgets::QvEnvelopeEditor;
using wendral::widgets::QvEnvelopeGeometry;
using wendral::widgets::QvEnvelopeLive;
using wendral::widgets::WaveformDisplay;

// ---- waveform display ----

// Bounds 216 x 40 at the origin: a 200 x 24 plot from (8, 8), centre line at y 20.
const Rect k_wave_bounds{0, 0, 216, 40};

TEST(WaveformDisplay, PeakAtLeastMinPeakFillsThePlotHeight) {
    std::vector<float> samples(201, 0.0f);  // one sample per column
    samples[50] = 3.0f;
    samples[150] = -3.0f;
    WaveformDisplay w(samples);
    const auto pts = w.trace(k_wave_bounds);
    ASSERT_EQ(pts.size(), 201u);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : pts) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    EXPECT_FLOAT_EQ(lo, 8.0f);
    EXPECT_FLOAT_EQ(hi, 32.0f);
    EXPECT_FLOAT_EQ(pts.front().x, 8.0f);
    EXPECT_FLOAT_EQ(pts.back().x, 208.0f);
    // A signal below min_peak keeps its size relative to it.
    WaveformDisplay small({0.5f, 0.5f});
    EXPECT_FLOAT_EQ(small.trace(k_wave_bounds).front().y, 20.0f - 6.0f);
}

TEST(WaveformDisplay, GuardsAgainstBadInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(WaveformDisplay({}).trace(k_wave_bounds).empty());
    EXPECT_TRUE(WaveformDisplay({1.0f}).trace(k_wave_bounds).empty());
    const struct {
        const char* name;
        std::vector<float> samples;
        float min_peak;
    } cases[] = {
        {"zeros with min_peak 0", {0.0f, 0.0f, 0.0f}, 0.0f},
        {"negative min_peak", {0.2f, -0.2f}, -1.0f},
        {"NaN min_peak", {0.2f, -0.2f}, nan},
        {"NaN and infinite samples", {nan, 1.0f, inf, -inf, 0.5f}, 1.0f},
    };
    for (const auto& c : cases) {
        WaveformDisplay w(c.samples);
        w.min_peak = c.min_peak;
        for (const auto& p : w.trace(k_wave_bounds)) {
            ASSERT_TRUE(std::isfinite(p.y)) << c.name;
            ASSERT_GE(p.y, 8.0f) << c.name;
            ASSERT_LE(p.y, 32.0f) << c.name;
        }
    }
    // A bounds narrower than the insets still plots one column pair.
    EXPECT_EQ(WaveformDisplay({0.0f, 1.0f}).trace({0, 0, 10, 40}).size(), 2u);
}

// A non-finite sample draws on the centre line and counts nothing towards the peak: the finite
// rest keeps its scale (2.0 reaches the top) instead of collapsing onto the centre line.
TEST(WaveformDisplay, NonFiniteSamplesLeaveThePeakToTheFiniteOnes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {inf, -inf, nan}) {
        std::vector<float> samples(201, 0.0f);  // one sample per column
        samples[50] = 2.0f;
        samples[150] = -1.0f;
        samples[100] = bad;
        const auto pts = WaveformDisplay(samples).trace(k_wave_bounds);
        ASSERT_EQ(pts.size(), 201u) << bad;
        EXPECT_FLOAT_EQ(pts[50].y, 8.0f) << bad;
        EXPECT_FLOAT_EQ(pts[150].y, 26.0f) << bad;
        EXPECT_FLOAT_EQ(pts[100].y, 20.0f) << bad;
    }
}

TEST_F(ControlFixture, WaveformDisplayDrawsGridFillAndTrace) {
    std::vector<float> samples(160, 0.0f);
    std::uint32_t divisions = 4;
    host.build = [&] {
        auto w = std::make_unique<WaveformDisplay>(samples);
        w->width = Length::fixed(216);
        w->divisions = divisions;
        return w;
    };
    open({216, 40});
    auto image = render(2.0f);
    const Color accent = wendral::theme::palette::accent;
    const Color strong_grid{0.141f, 0.157f, 0.176f, 1.0f};
    for (float x : {58.0f, 108.0f, 158.0f}) EXPECT_TRUE(near(pixel(image, x, 12, 2.0f), strong_grid, 0.02f)) << x;
    EXPECT_TRUE(near(pixel(image, 100, 20, 2.0f), accent, 0.1f)) << "flat trace on the centre line";
    EXPECT_FALSE(near(pixel(image, 100, 15, 2.0f), accent.with_alpha(1.0f), 0.3f)) << "no fill";
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(6.2831853f * static_cast<float>(i) / 159.0f);
    divisions = 0;  // counts as 1: no grid lines
    rebuild();
    image = render(2.0f);
    EXPECT_FALSE(near(pixel(image, 58, 12, 2.0f), strong_grid, 0.02f));
    EXPECT_TRUE(near(pixel(image, 58, 8.2f, 2.0f), accent, 0.15f)) << "peak of the sine at the top";
    // Between the trace and the centre line the fill: the accent at alpha 0.12 over the panel.
    const Color f = pixel(image, 58, 14, 2.0f);
    EXPECT_GT(f.r, f.b + 0.05f);
}

// ---- envelope editor ----

struct EnvelopeFixture : ControlFixture {
    // Timbre envelope (rates and levels 0..99): stage 0 (99, 99), 1 (50, 70), 2 (10, 70),
    // 3 (40, 0), 4..7 (50, 0); sustain step 2, end step 3.
    QvEnvelopeParams env = QvEnvelopeParams::make_shaped("W", QvEnvelopeKind::timbre, 99, 50, 70, 40);
    QvEnvelopeParams other = QvEnvelopeParams::make_shaped("X", QvEnvelopeKind::timbre, 99, 50, 70, 40);
    const QvEnvelopeParams* bound = &env;
    std::optional<QvEnvelopeLive> live;
    void SetUp() override {
        ControlFixture::SetUp();
        host.build = [this] {
            auto e = std::make_unique<QvEnvelopeEditor>(tarnel::widgets::main_page::envelope_editor(*bound));
            e->live = live;
            return e;
        };
    }
    // 464 x 280: graph from x 52, 400 wide (columns of 50), from y 12, 152 high.
    void open_editor() { open({464, 280}); }
    const Rect bounds{0, 0, 464, 280};
    Point point(int i) const {
        return tarnel::widgets::main_page::envelope_editor(*bound).points(bounds)[static_cast<std::size_t>(i)];
    }
};

TEST(EnvelopeGeometry, PanelRowsAndColumns) {
    auto g = QvEnvelopeGeometry::of({0, 0, 464, 280});
    EXPECT_FLOAT_EQ(g.panel.height, 176.0f);
    EXPECT_FLOAT_EQ(g.gh, 152.0f);
    EXPECT_FLOAT_EQ(g.cw, 50.0f);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(g.row(k).y, 186.0f + 24.0f * static_cast<float>(k));
    EXPECT_EQ(g.cell(2, 3), (Rect{52 + 150 + 1, 234, 48, 22}));
    g = QvEnvelopeGeometry::of({0, 0, 200, 100});
    EXPECT_FLOAT_EQ(g.panel.height, 40.0f);
    EXPECT_FLOAT_EQ(g.gh, 16.0f);
    g = QvEnvelopeGeometry::of({0, 0, 64, 280});
    EXPECT_FLOAT_EQ(g.gw, 0.0f);
    EXPECT_EQ(g.column_in_row(0, {52, 190}), std::nullopt);
}

TEST_F(EnvelopeFixture, PointsFollowRatesAndLevels) {
    // Step 1: rate 99 of 99 puts it on its column's left edge, level 99 at the top.
    EXPECT_FLOAT_EQ(point(0).x, 52.0f);
    EXPECT_FLOAT_EQ(point(0).y, 12.0f);
    // Step 4: rate 40, level 0: in column 3, at the bottom.
    EXPECT_NEAR(point(3).x, 52.0f + 50.0f * (4.0f - 40.0f / 99.0f), 1e-3f);
    EXPECT_FLOAT_EQ(point(3).y, 164.0f);
}

TEST_F(EnvelopeFixture, SustainAndEndClicksKeepTheEndAtOrAfterTheSustain) {
    open_editor();
    press(52 + 50 * 6 + 10, 190);  // sustain cell "7" while the end step is 3
    release(52 + 50 * 6 + 10, 190);
    EXPECT_EQ(describe(host.take()),
              "B W Sustain Step, S W Sustain Step 0.8571, E W Sustain Step, "
              "B W End Step, S W End Step 0.8571, E W End Step");
    env.sustain_step.set_plain(4.0f);
    press(52 + 50 * 1 + 10, 214);  // end cell "2" while the sustain step is 4
    EXPECT_EQ(describe(host.take()), "B W End Step, S W End Step 0.5714, E W End Step");
    press(52 + 50 * 4 + 10, 190);  // the sustain step again
    EXPECT_EQ(describe(host.take()), "B W Sustain Step, E W Sustain Step");
    press(30, 190);            // the row title
    press(52 + 400 + 2, 190);  // right of the last cell
    EXPECT_TRUE(host.take().empty());
}

TEST_F(EnvelopeFixture, DraggingAPointEditsItsRateAndLevelThroughTwoGestures) {
    open_editor();
    const Point p = point(1);  // rate 50, level 70
    press(p.x, p.y);
    move(p.x, p.y);
    EXPECT_EQ(describe(host.take()), "B W S1 Rate, B W S1 Level");
    move(p.x + 0.2f, p.y - 0.5f);  // less than one integer either way
    EXPECT_TRUE(host.take().empty());
    move(p.x + 5.0f, p.y - 15.2f);  // a tenth of a column right, a tenth of the graph up
    EXPECT_EQ(env.rates[1].value(), 40);
    EXPECT_EQ(env.levels[1].value(), 80);
    move(p.x - 400.0f, p.y + 400.0f);  // far outside: clamped to the ranges
    EXPECT_EQ(env.rates[1].value(), 99);
    EXPECT_EQ(env.levels[1].value(), 0);
    EXPECT_EQ(ui->interaction(), Interaction::grabbing);
    release(900, 900);
    const auto gs = host.take();
    ASSERT_GE(gs.size(), 2u);
    EXPECT_EQ(describe({gs.end() - 2, gs.end()}), "E W S1 Rate, E W S1 Level");
}

TEST_F(EnvelopeFixture, MovesWithoutACursorLeaveThePointAndAReleaseEndsBoth) {
    open_editor();
    const Point p = point(1);
    press(p.x, p.y);
    host.link.blind = true;
    move(p.x, p.y);
    move(0, 0);
    EXPECT_EQ(env.rates[1].value(), 50);
    EXPECT_EQ(env.levels[1].value(), 70);
    release(0, 0);
    EXPECT_EQ(describe(host.take()), "B W S1 Rate, B W S1 Level, E W S1 Rate, E W S1 Level");
}

TEST_F(EnvelopeFixture, SwitchingTheGroupOrALostReleaseEndsBothGesturesFirst) {
    open_editor();
    Point p = point(1);
    press(p.x, p.y);
    bound = &other;  // the line mode switched the envelope the card shows
    rebuild();
    EXPECT_EQ(describe(host.take()), "B W S1 Rate, B W S1 Level, E W S1 Rate, E W S1 Level");
    move(p.x + 10, p.y);
    EXPECT_TRUE(host.take().empty());
    p = point(2);
    press(p.x, p.y);
    press(p.x, p.y);  // the release was lost
    release(p.x, p.y);
    EXPECT_EQ(describe(host.take()),
              "B X S2 Rate, B X S2 Level, E X S2 Rate, E X S2 Level, "
              "B X S2 Rate, B X S2 Level, E X S2 Rate, E X S2 Level");
}

// A press within 10 px of a point takes it, in any direction; one farther away takes nothing.
TEST_F(EnvelopeFixture, APointIsWithinReachUpToTenPixels) {
    open_editor();
    const Point p = point(1);
    const Point directions[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0.6f, -0.8f}, {-0.8f, 0.6f}};
    for (const Point d : directions) {
        for (const float r : {0.0f, 5.5f, 9.5f, 10.5f, 14.0f}) {
            SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << " at " << r);
            move(p.x + d.x * r, p.y + d.y * r);
            EXPECT_EQ(ui->interaction() == Interaction::crosshair, r <= 10.0f);
            press(p.x + d.x * r, p.y + d.y * r);
            release(p.x + d.x * r, p.y + d.y * r);
            const std::string took = r <= 10.0f ? "B W S1 Rate, B W S1 Level, E W S1 Rate, E W S1 Level" : "";
            EXPECT_EQ(describe(host.take()), took);
        }
    }
}

TEST_F(EnvelopeFixture, CursorShapes) {
    open_editor();
    move(point(2).x + 3, point(2).y);
    EXPECT_EQ(ui->interaction(), Interaction::crosshair);
    move(60, 214);
    EXPECT_EQ(ui->interaction(), Interaction::pointer);
    move(60, 240);  // rate row: not clickable
    EXPECT_EQ(ui->interaction(), Interaction::none);
    host.link.blind = true;
    move(point(2).x, point(2).y);
    EXPECT_EQ(ui->interaction(), Interaction::none);
}

TEST_F(EnvelopeFixture, EndStepZeroDrawsOnlyTheFirstSegmentInTheAccent) {
    env.end_step.set_plain(0.0f);
    env.sustain_step.set_plain(0.0f);
    open_editor();
    const auto image = render(2.0f);
    const Color accent = wendral::theme::palette::accent;
    const Color dim{0.227f, 0.247f, 0.275f, 1.0f};
    // Step 1 is the end: a ring around the well colour.
    EXPECT_TRUE(near(pixel(image, point(0).x, point(0).y, 2.0f), {0.039f, 0.043f, 0.051f, 1.0f}, 0.03f));
    // The segment from step 2 to step 3 is dim, and so are later points.
    const Point a = point(1), b = point(2);
    EXPECT_TRUE(near(pixel(image, (a.x + b.x) / 2, (a.y + b.y) / 2, 2.0f), dim, 0.05f));
    EXPECT_TRUE(near(pixel(image, point(5).x, point(5).y, 2.0f), dim, 0.05f));
    // The first segment, from the start at (12, 164) to step 1, is in the accent.
    EXPECT_TRUE(near(pixel(image, 32, 164 - 152.0f * 20.0f / 40.0f, 2.0f), accent, 0.15f));
    // Rate cells after the first are unfilled: the row's background shows.
    const Rect c1 = QvEnvelopeGeometry::of(bounds).cell(2, 1);
    EXPECT_LT(pixel(image, c1.x + 3, c1.y + 3, 2.0f).r, 0.02f);
    const Rect c0 = QvEnvelopeGeometry::of(bounds).cell(2, 0);
    EXPECT_TRUE(near(pixel(image, c0.x + 3, c0.y + 11, 2.0f), {0.110f, 0.122f, 0.137f, 1.0f}, 0.02f));
}

TEST_F(EnvelopeFixture, LiveMarkerSitsAlongTheSegmentItHasReached) {
    const Color light{0.914f, 0.922f, 0.933f, 1.0f};
    env.end_step.set_plain(7.0f);
    open_editor();
    const struct {
        QvEnvelopeLive live;
        int from, to;  // the segment's points
        float along;   // where on it the marker sits
    } cases[] = {
        {{2.6f, 35.0f / 99.0f}, 2, 3, 0.5f},  // step 3 at level 70/99, step 4 at 0: halfway is 35/99
        {{2.0f, 70.0f / 99.0f}, 1, 2, 1.0f},  // steps 2 and 3 both at 70/99: a flat step is reached at its end
    };
    for (const auto& c : cases) {
        live = c.live;
        rebuild();
        const auto image = render(2.0f);
        const Point a = point(c.from), b = point(c.to);
        const Point at{a.x + (b.x - a.x) * c.along, 12.0f + 152.0f * (1.0f - c.live.level)};
        EXPECT_NEAR(at.y, a.y + (b.y - a.y) * c.along, 0.01f);
        EXPECT_TRUE(near(pixel(image, at.x, at.y, 2.0f), light, 0.05f)) << c.live.position;
        EXPECT_FALSE(near(pixel(image, a.x, a.y, 2.0f), light, 0.2f)) << c.live.position << ": not at the start";
    }
}

}  // namespace
}  // namespace controls_test
