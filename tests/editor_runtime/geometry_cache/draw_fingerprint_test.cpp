// The fingerprint canvas: draws that differ in anything that reaches pixels leave different
// numbers, the same draw the same number; it answers scale and clip as the software canvas
// does (or more generously); and the picture caches fold in what they would put on the canvas
// without painting, recording or counting anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/geometry_cache.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "tests/editor_runtime/geometry_cache/picture_fixture.h"

namespace {

using namespace runtime;

class DrawFingerprintTest : public picture_test::GuiSessionTest {};

using Draw = std::function<void(juce::Graphics&)>;

// Each call draws into a fresh fingerprint, so two numbers compare just the two draws. The area is
// in logical units, before `scale`. `print` is declared ahead of the Graphics that refers to it,
// so it outlives it.
std::uint64_t print_of(const Draw& draw, float scale = 1.75f) {
    DrawFingerprint print(scale, {0, 0, 200, 100});
    juce::Graphics g(print);
    draw(g);
    return print.value();
}

// A small scene with one input changed by `v` (0: as is).
struct Case {
    std::string name;
    std::function<void(juce::Graphics&, int v)> draw;
};

std::vector<Case> cases() {
    // Fills with whatever colour or gradient is current, so a case sets its fill, transform and
    // clip before calling this.
    auto rect = [](juce::Graphics& g) { g.fillRect(juce::Rectangle<float>(10.0f, 10.0f, 50.5f, 20.0f)); };
    auto text = [](juce::Graphics& g, const char* s, float height) {
        g.setColour(juce::Colours::white);
        g.setFont(font({}, height));
        g.drawText(s, juce::Rectangle<float>(5.0f, 5.0f, 120.0f, 20.0f), juce::Justification::centredLeft);
    };
    // The result of `of(g)` is dereferenced unchecked, so a case using this has to be drawn on a
    // fingerprint canvas, as print_of does.
    auto stand_in = [](juce::Graphics& g, std::uint64_t inputs, float width) {
        DrawFingerprint::of(g)->stands_for(inputs, juce::Rectangle<float>(10.0f, 10.0f, width, 20.0f));
    };
    // The end colours stay fixed; a case varies either the end point or the middle stop at 0.4, so
    // each of the two is tested alone.
    auto gradient = [](float y1, juce::uint32 middle) {
        juce::ColourGradient gr(juce::Colour(0xff262a30), 0.0f, 0.0f, juce::Colour(0xff1b1e22), 0.0f, y1, false);
        gr.addColour(0.4, juce::Colour(middle));
        return gr;
    };
    return {
        {"colour", [=](juce::Graphics& g, int v) { g.setColour(juce::Colour(v ? 0xff202124u : 0xff202123u)), rect(g); }},
        {"gradient stop",
         [=](juce::Graphics& g, int v) { g.setGradientFill(gradient(40.0f, v ? 0xff303031u : 0xff303030u)), rect(g); }},
        {"gradient point",
         [=](juce::Graphics& g, int v) { g.setGradientFill(gradient(v ? 41.0f : 40.0f, 0xff303030u)), rect(g); }},
        {"rectangle",
         [=](juce::Graphics& g, int v) {
             g.setColour(juce::Colours::red);
             // At scale 1.75 the right edge falls at 105.875 or 105.4375 device pixels: the same
             // pixel column, covered to a different degree. Rounding to whole pixels would lose
             // this change.
             g.fillRect(juce::Rectangle<float>(10.0f, 10.0f, v ? 50.25f : 50.5f, 20.0f));
         }},
        {"path point",
         [=](juce::Graphics& g, int v) {
             juce::Path p;
             p.startNewSubPath(0.0f, 0.0f);
             // The point moves by 0.01 units, about 0.0175 of a device pixel, so path coordinates
             // have to count at full precision.
             p.lineTo(30.0f, v ? 20.01f : 20.0f);
             p.lineTo(0.0f, 40.0f);
             g.setColour(juce::Colours::red);
             g.strokePath(p, juce::PathStrokeType(1.5f));
         }},
        {"glyph", [=](juce::Graphics& g, int v) { text(g, v ? "Cutoff 1.1k" : "Cutoff 1.2k", 11.0f); }},
        {"font height", [=](juce::Graphics& g, int v) { text(g, "Cutoff", v ? 11.5f : 11.0f); }},
        {"transform",
         [=](juce::Graphics& g, int v) {
             g.addTransform(juce::AffineTransform::translation(v ? 0.5f : 0.0f, 0.0f));
             g.setColour(juce::Colours::red), rect(g);
         }},
        {"clip",
         [=](juce::Graphics& g, int v) {
             // The rectangle spans x 10 to 60.5, so both clips cut it, at 40 or at 41. A clip
             // beyond 60.5 would leave the same pixels in either variant.
             g.reduceClipRegion(0, 0, v ? 40 : 41, 100);
             g.setColour(juce::Colours::red), rect(g);
         }},
        {"opacity",
         [=](juce::Graphics& g, int v) { g.setColour(juce::Colours::red), g.setOpacity(v ? 0.5f : 0.6f), rect(g); }},
        {"save and restore",
         [=](juce::Graphics& g, int v) {
             g.setColour(juce::Colours::red);
             {
                 // Both variants save, clip and restore alike; what differs is whether the fill
                 // comes before or after the restore. Inside the block it is cut at x 30, after it
                 // the full width to 60.5 shows, so the restored clip has to reach the number.
                 juce::Graphics::ScopedSaveState saved(g);
                 g.reduceClipRegion(0, 0, 30, 100);
                 if (v) rect(g);
             }
             if (!v) rect(g);
         }},
        {"image",
         [=](juce::Graphics& g, int v) {
             // Every draw makes a new image object, yet two draws with the same `v` must give
             // equal numbers. The number therefore has to come from the pixels, not from the
             // identity of the image.
             juce::Image image(juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
             image.setPixelAt(2, 3, juce::Colour(v ? 0xff000002u : 0xff000001u));
             g.drawImageAt(image, 3, 3);
         }},
        // A drawing standing in by its inputs still differs by where the canvas puts it.
        {"stand-in inputs", [=](juce::Graphics& g, int v) { stand_in(g, v ? 8u : 7u, 50.0f); }},
        {"stand-in bounds", [=](juce::Graphics& g, int v) { stand_in(g, 7u, v ? 50.5f : 50.0f); }},
        {"stand-in place",
         [=](juce::Graphics& g, int v) {
             // Inputs and bounds are the same in both variants; half a unit of translation, 0.875
             // device pixels at 1.75, is the whole difference.
             g.addTransform(juce::AffineTransform::translation(v ? 0.5f : 0.0f, 0.0f));
             stand_in(g, 7u, 50.0f);
         }},
        {"stand-in clip",
         [=](juce::Graphics& g, int v) {
             g.reduceClipRegion(0, 0, v ? 40 : 41, 100);
             stand_in(g, 7u, 50.0f);
         }},
    };
}

TEST_F(DrawFingerprintTest, DrawsThatDifferInOneThingLeaveDifferentNumbers) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // `v` is copied into the inner lambda because the parameter is gone once the outer lambda
        // returns; the case itself outlives both and is held by reference.
        const auto draw = [&](int v) { return [&, v](juce::Graphics& g) { c.draw(g, v); }; };
        EXPECT_EQ(print_of(draw(0)), print_of(draw(0)));
        EXPECT_NE(print_of(draw(0)), print_of(draw(1)));
        // The device scale reaches every pixel.
        EXPECT_NE(print_of(draw(0), 1.75f), print_of(draw(0), 1.5f));
    }
}

TEST_F(DrawFingerprintTest, AStandInMarksItsBoundsPaintedOnTheDevice) {
    // What changed is repainted where the stand-in said it paints: all of it, little more.
    DrawFingerprint print(1.75f, {0, 0, 200, 100});
    {
        juce::Graphics g(print);
        g.setOrigin(4, 2);
        DrawFingerprint::of(g)->stands_for(1, juce::Rectangle<float>(10.0f, 10.0f, 50.0f, 20.0f));
    }
    // The origin shift turns (10, 10) into (14, 12). Scaled by 1.75 the box runs from (24.5, 21)
    // to (112, 56), and the integer container starts at (24, 21).
    const juce::Rectangle<int> device = juce::Rectangle<float>(14.0f, 12.0f, 50.0f, 20.0f)
                                            .transformedBy(juce::AffineTransform::scale(1.75f))
                                            .getSmallestIntegerContainer();
    EXPECT_TRUE(print.painted().contains(device));
    EXPECT_TRUE(device.expanded(2).contains(print.painted()));
}

TEST_F(DrawFingerprintTest, AnswersScaleAndClipAsTheSoftwareCanvasOrMoreGenerously) {
    struct Step {
        const char* name;
        std::function<void(juce::Graphics&)> apply;
    };
    // Each step runs on both canvases from the same starting state. The last one intersects two
    // areas that don't meet, which leaves the clip empty.
    const std::vector<Step> steps = {
        {"nothing", [](juce::Graphics&) {}},
        {"rectangle", [](juce::Graphics& g) { g.reduceClipRegion(13, 7, 40, 30); }},
        {"translation", [](juce::Graphics& g) { g.setOrigin(5, 9), g.reduceClipRegion(0, 0, 20, 20); }},
        {"fractional transform", [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.3f, 2.6f)); }},
        {"path",
         [](juce::Graphics& g) {
             juce::Path p;
             p.addEllipse(20.0f, 10.0f, 33.0f, 21.0f);
             g.reduceClipRegion(p);
         }},
        {"empty", [](juce::Graphics& g) { g.reduceClipRegion(150, 10, 20, 20), g.reduceClipRegion(10, 10, 20, 20); }},
    };
    for (float scale : {1.0f, 1.25f, 1.75f, 2.0f})
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(scale));
            // At the largest scale, 2, the 150 x 80 clip covers 300 x 160 pixels, so the clip and
            // not the image's edge limits the real canvas.
            auto image = picture_test::canvas(400, 200);
            juce::Graphics real(image);
            real.addTransform(juce::AffineTransform::scale(scale));
            real.reduceClipRegion(0, 0, 150, 80);
            // The fingerprint takes scale and clip in its constructor where the real canvas gets
            // them by calls; from here on both should answer alike.
            DrawFingerprint print(scale, {0, 0, 150, 80});
            juce::Graphics fake(print);
            s.apply(real);
            s.apply(fake);
            // Scale has to agree exactly, while the clip checks below run one way: the fingerprint
            // may report more than the real clip but not less. Drawing code that skips what is
            // clipped would otherwise leave out of the number something that does reach pixels.
            EXPECT_EQ(fake.getInternalContext().getPhysicalPixelScaleFactor(),
                      real.getInternalContext().getPhysicalPixelScaleFactor());
            EXPECT_TRUE(fake.getClipBounds().contains(real.getClipBounds()))
                << fake.getClipBounds().toString() << " / " << real.getClipBounds().toString();
            EXPECT_TRUE(real.isClipEmpty() || !fake.isClipEmpty());
            // The probes cover a corner, the middle, an area reaching past the bottom edge, and
            // the last unit inside the 150 x 80 clip.
            for (const auto& r : {juce::Rectangle<int>(0, 0, 5, 5), juce::Rectangle<int>(30, 20, 3, 3),
                                  juce::Rectangle<int>(60, 40, 50, 50), juce::Rectangle<int>(149, 79, 1, 1)})
                EXPECT_TRUE(!real.clipRegionIntersects(r) || fake.clipRegionIntersects(r)) << r.toString();
        }
}

TEST_F(DrawFingerprintTest, PictureCachesFoldInTheirContentWithoutPaintingOrCounting) {
    const Rect b{10.3f, 6.6f, 80.0f, 30.0f};
    // `shift` moves the painted content while the square given to the cache stays `b`, so a cache
    // can't tell from its square that the content is new.
    const auto scope = [&](float shift) {
        return [=](juce::Graphics& g) { picture_test::scope_picture(g, {b.x + shift, b.y, b.width, b.height}); };
    };
    auto image = picture_test::canvas(200, 100);
    // Draws at 1.75, the default scale of print_of, so a picture made here suits the fingerprints
    // taken after it.
    const auto real = [&](const std::function<void(juce::Graphics&)>& draw) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(1.75f));
        draw(g);
    };

    // A plain cache: nothing held paints the painter's content into the print, a held picture
    // the same number; a repaint with new content another.
    RasterCache cache;
    const auto cached = [&](float shift) { return [&, shift](juce::Graphics& g) { cache.draw(g, b, scope(shift)); }; };
    const auto before = print_of(cached(0.0f));
    EXPECT_EQ(cache.paints(), 0u);
    EXPECT_FALSE(cache.holds(b));
    real(cached(0.0f));
    EXPECT_EQ(cache.paints(), 1u);
    // Gaining a picture must not change the number, or the first real draw would look like a
    // change of content.
    EXPECT_EQ(print_of(cached(0.0f)), before);
    EXPECT_EQ(print_of(cached(0.0f)), print_of(cached(1.0f)));  // held: the painter is not run
    // Without the clear, the picture of shift 0 would be drawn again. The paint count survives it,
    // hence 2 below.
    cache.clear();
    real(cached(1.0f));
    EXPECT_NE(print_of(cached(1.0f)), before);
    EXPECT_EQ(cache.paints(), 2u);

    // A keyed cache: a fingerprint pass with a new key changes neither its key nor whether the
    // next real draw paints straight onto the canvas.
    KeyedRasterCache<int> keyed(WhileMoving::paint_directly);
    const auto with = [&](int key) {
        // The key doubles as the shift, so every key has content of its own.
        return [&, key](juce::Graphics& g) { keyed.draw(g, b, key, scope(static_cast<float>(key))); };
    };
    real(with(1));
    const auto held = print_of(with(1));
    EXPECT_NE(print_of(with(2)), held);
    EXPECT_EQ(keyed.paints(), 1u);
    // Had the fingerprint of key 2 replaced the held key, this draw would have to paint again and
    // the count would be 2.
    real(with(1));
    EXPECT_EQ(keyed.paints(), 1u);  // still the picture of key 1
    EXPECT_EQ(print_of(with(1)), held);
    // Moving: key 2 paints a picture, key 3 straight onto the canvas; that differs from a picture.
    real(with(2));
    // Taken before the real draw of key 3, because that draw makes the next one with the same key
    // settle into a picture.
    const auto direct = print_of(with(3));
    real(with(3));
    EXPECT_EQ(keyed.paints(), 3u);
    real(with(3));  // settles: a picture again
    EXPECT_NE(print_of(with(3)), direct);

    // The geometry cache folds its geometry whether recorded, rasterised or neither.
    GeometryCache geometry;
    // The corner radius `r` is an input the cache doesn't see: the square stays `b` whatever its
    // value.
    const auto build = [&](float r) {
        return [&, r](juce::Graphics& g) {
            geometry.draw(g, b, [r](Frame& f) {
                juce::Path p;
                p.addRoundedRectangle(12.0f, 8.0f, 60.0f, 20.0f, r);
                f.fill(p, Color::hex(0xc82828));
            });
        };
    };
    const auto unbuilt = print_of(build(4.0f));
    EXPECT_EQ(geometry.builds(), 0u);
    real(build(4.0f));
    EXPECT_EQ(geometry.builds(), 1u);
    EXPECT_EQ(geometry.rasterisations(), 1u);
    // The number from the recorded geometry equals the one taken before anything was recorded.
    EXPECT_EQ(print_of(build(4.0f)), unbuilt);
    EXPECT_EQ(print_of(build(4.0f), 1.5f), print_of(build(4.0f), 1.5f));
    // The raster held is for 1.75. A fingerprint at 1.5 has to differ from it, yet the check below
    // shows that it makes no new raster, as a real draw at a new scale would.
    EXPECT_NE(print_of(build(4.0f), 1.5f), unbuilt);
    EXPECT_EQ(geometry.rasterisations(), 1u);
    // Radius 5 comes with the same square, so the recording of radius 4 has to be dropped first.
    // The build count stays at 1 through both the clear and the fingerprint.
    geometry.clear();
    EXPECT_NE(print_of(build(5.0f)), unbuilt);
    EXPECT_EQ(geometry.builds(), 1u);
}

}  // namespace
