// Frames and the geometry cache: recorded once per square, drawn again from the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "editor_runtime/src/widgets/geometry_cache.h"
#include "tests/editor_runtime/geometry_cache/picture_fixture.h"

namespace {

using namespace runtime;

class GeometryCacheTest : public picture_test::GuiSessionTest {};
using picture_test::canvas;
using picture_test::max_channel_difference;

// A knob-like face: a stroked arc with round caps, a gradient disc and a dashed ring.
void face(Frame& f) {
    const Point c = f.center();
    const float r = f.bounds().width * 0.5f;
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, r - 3, r - 3, 0.0f, -2.356f, 2.356f, true);
    f.stroke(arc, {3.0f, LineCap::round, LineJoin::round, {}}, Color::hex(0xff8a3d));
    f.fill_circle(
        c, r - 8.5f,
        LinearGradient{
            {c.x, c.y - (r - 8.5f)}, {c.x, c.y + (r - 8.5f)}, {{0.0f, Color::hex(0x262a30)}, {1.0f, Color::hex(0x1b1e22)}}});
    juce::Path ring;
    ring.addEllipse(c.x - r + 1, c.y - r + 1, 2 * r - 2, 2 * r - 2);
    f.stroke(ring, {1.0f, LineCap::butt, LineJoin::miter, {2.0f, 2.0f}}, Color::hex(0xe9ebee, 0.5f));
}

TEST_F(GeometryCacheTest, SameSquareReusesTheGeometryAndAMovedOneRebuildsIt) {
    GeometryCache cache;
    int built = 0;
    auto build = [&](Frame& f) {
        ++built;
        face(f);
    };
    auto img = canvas(200, 100);
    juce::Graphics g(img);
    const Rect square{10, 10, 48, 48};
    cache.draw(g, square, build);
    cache.draw(g, square, build);
    cache.draw(g, square, build);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(cache.builds(), 1u);
    EXPECT_EQ(cache.rasterisations(), 1u);
    EXPECT_TRUE(cache.holds(square));

    const Rect moved{11, 10, 48, 48};
    cache.draw(g, moved, build);
    EXPECT_EQ(built, 2);
    EXPECT_FALSE(cache.holds(square));
    const Rect resized{11, 10, 50, 50};
    cache.draw(g, resized, build);
    EXPECT_EQ(built, 3);

    // An explicit clear (new inputs) records again for the same square; identity stays.
    const auto id = cache.id();
    cache.clear();
    EXPECT_FALSE(cache.holds(resized));
    cache.draw(g, resized, build);
    EXPECT_EQ(built, 4);
    EXPECT_EQ(cache.id(), id);
}

TEST_F(GeometryCacheTest, EveryCacheHasItsOwnIdentityWhichMovesWithIt) {
    GeometryCache a, b;
    EXPECT_NE(a.id(), b.id());
    const auto id = a.id();
    GeometryCache moved(std::move(a));
    EXPECT_EQ(moved.id(), id);
}

TEST_F(GeometryCacheTest, CachedDrawMatchesDirectDrawingAtFractionalScaleAndPosition) {
    for (const float scale : {1.0f, 1.25f, 1.75f}) {
        SCOPED_TRACE(scale);
        const Rect square{10.3f, 7.6f, 52.0f, 52.0f};
        auto direct = canvas(120, 120), cached = canvas(120, 120);
        {
            juce::Graphics g(direct);
            g.addTransform(juce::AffineTransform::scale(scale));
            Frame f(square);
            face(f);
            std::move(f).into_geometry().draw(g);
        }
        GeometryCache cache;
        for (int i = 0; i < 2; ++i) {  // the second time from the raster
            cached.clear(cached.getBounds());
            juce::Graphics g(cached);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.setColour(juce::Colours::white.withAlpha(0.2f));  // the caller's colour must not dim the blit
            cache.draw(g, square, face);
        }
        EXPECT_LE(max_channel_difference(direct, cached), 2);
        // Something was drawn at all: the arc's orange.
        EXPECT_GT(direct.getPixelAt(static_cast<int>(35 * scale), static_cast<int>(10.8f * scale)).getAlpha(), 0);
    }
}

TEST_F(GeometryCacheTest, ANewDeviceScaleRasterisesAgainWithoutRecording) {
    GeometryCache cache;
    auto img = canvas(200, 200);
    for (float s : {1.0f, 1.0f, 2.0f, 2.0f, 1.0f}) {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(s));
        cache.draw(g, {0, 0, 40, 40}, face);
    }
    EXPECT_EQ(cache.builds(), 1u);
    EXPECT_EQ(cache.rasterisations(), 3u);
}

TEST_F(GeometryCacheTest, StrokesGetTheirCapsJoinsAndDashes) {
    juce::Path line;
    line.startNewSubPath(10, 10);
    line.lineTo(50, 10);
    auto outline_of = [&](const StrokeStyle& s) {
        Frame f({0, 0, 60, 20});
        f.stroke(line, s, Color::hex(0xffffff));
        auto geometry = std::move(f).into_geometry();
        return geometry.empty() ? juce::Path() : geometry.layers().front().outline;
    };
    // Round and square caps reach half the width past the ends; butt caps stop there.
    EXPECT_NEAR(outline_of({4, LineCap::butt, LineJoin::miter, {}}).getBounds().getX(), 10.0f, 0.01f);
    EXPECT_NEAR(outline_of({4, LineCap::round, LineJoin::round, {}}).getBounds().getX(), 8.0f, 0.05f);
    EXPECT_NEAR(outline_of({4, LineCap::square, LineJoin::miter, {}}).getBounds().getRight(), 52.0f, 0.01f);
    // Dashes cut the line into pieces; an odd pattern repeats (dash 5, gap 5, dash 5, ...).
    // Visible pieces: runs of covered pixels along the line.
    auto count_pieces = [](const juce::Path& p) {
        auto img = canvas(60, 20);
        {
            juce::Graphics g(img);
            g.setColour(juce::Colours::white);
            g.fillPath(p);
        }
        int n = 0;
        bool inside = false;
        for (int x = 0; x < 60; ++x) {
            const bool covered = img.getPixelAt(x, 10).getAlpha() > 128;
            if (covered && !inside) ++n;
            inside = covered;
        }
        return n;
    };
    EXPECT_EQ(count_pieces(outline_of({2, LineCap::butt, LineJoin::miter, {5.0f}})), 4);
    EXPECT_EQ(count_pieces(outline_of({2, LineCap::butt, LineJoin::miter, {5.0f, 15.0f}})), 2);
    // Degenerate patterns draw a solid line instead of dust; no width draws nothing.
    EXPECT_EQ(count_pieces(outline_of({2, LineCap::butt, LineJoin::miter, {1e-20f, 1e-20f}})), 1);
    EXPECT_EQ(count_pieces(outline_of({2, LineCap::butt, LineJoin::miter, {-1.0f, std::nanf("")}})), 1);
    EXPECT_TRUE(outline_of({0, LineCap::round, LineJoin::round, {}}).isEmpty());
    EXPECT_TRUE(outline_of({std::nanf(""), LineCap::round, LineJoin::round, {}}).isEmpty());
}

TEST_F(GeometryCacheTest, GradientPaintRunsBetweenItsPointsAndFallsBackWhenItCannot) {
    const LinearGradient lg{{0, 0}, {0, 10}, {{0.0f, Color::hex(0x000000)}, {1.0f, Color::hex(0xffffff)}}};
    const auto ft = fill_type_of(lg);
    ASSERT_TRUE(ft.isGradient());
    EXPECT_EQ(ft.gradient->point2.y, 10.0f);
    LinearGradient broken = lg;
    broken.end = {std::nanf(""), 0};
    EXPECT_TRUE(fill_type_of(broken).isColour());
    EXPECT_TRUE(fill_type_of(LinearGradient{}).isColour());
    LinearGradient wild = lg;
    wild.stops = {{-3.0f, Color::hex(0x000000)}, {std::nanf(""), Color::hex(0xffffff)}};
    EXPECT_TRUE(fill_type_of(wild).isGradient());  // offsets clamped, no assertion in the renderer
}

}  // namespace
