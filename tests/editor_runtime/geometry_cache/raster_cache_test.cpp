// The raster cache: painted once per bounds, key and device scale, copied afterwards with the
// same pixels as painting directly; keys, bounds and scale changes paint anew.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "tests/editor_runtime/geometry_cache/picture_fixture.h"

namespace {

using namespace runtime;

class RasterCacheTest : public picture_test::GuiSessionTest {};
using picture_test::canvas;
using picture_test::max_channel_difference;
using picture_test::scope_picture;

// Text, a gradient and a line below the bounds (inside the kept margin) and one far outside.
void scene(juce::Graphics& g, const Rect& b) {
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff262a30), b.x, b.y, juce::Colour(0xff1b1e22), b.x, b.y + b.height, false));
    g.fillRoundedRectangle(b.x, b.y, b.width, b.height, 4.0f);
    g.setColour(juce::Colour(0xffe9ebee));
    g.setFont(font({}, 11.0f));
    g.drawText("1k", juce::Rectangle<float>(b.x + 5, b.y + 5, 40, 14), juce::Justification::centredLeft);
    g.fillRect(b.x + 4, b.y + b.height, b.width - 8, 1.0f);
    g.fillRect(b.x, b.y + b.height + 10, b.width, 3.0f);
}

TEST_F(RasterCacheTest, UnderAClipOfAFewRectanglesCopiesTheSamePixelsThere) {
    // A window repaints its damage: the picture is copied under a clip of small rectangles,
    // some across its edges, and there lands exactly as copied whole; outside, nothing moves.
    const Rect b{10.3f, 6.6f, 80.0f, 30.0f};
    for (float scale : {1.0f, 1.75f}) {
        SCOPED_TRACE(scale);
        RasterCache cache;
        auto whole = canvas(200, 100), parts = canvas(200, 100);
        juce::RectangleList<int> damage;
        for (const auto& r : {juce::Rectangle<int>(15, 8, 7, 5), juce::Rectangle<int>(0, 30, 40, 6),
                              juce::Rectangle<int>(int(85 * scale), 0, 9, 90), juce::Rectangle<int>(60, 20, 1, 1)})
            damage.add(r);
        for (auto* image : {&whole, &parts}) {
            for (int i = 0; i < 2; ++i) {  // painted, then copied
                image->clear(image->getBounds(), juce::Colour(0xff3050a0));
                juce::Graphics g(*image);
                if (image == &parts) g.reduceClipRegion(damage);
                g.addTransform(juce::AffineTransform::scale(scale));
                cache.draw(g, b, [&](juce::Graphics& ig) { scene(ig, b); });
            }
        }
        int off = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const auto expected = damage.containsPoint({x, y}) ? whole.getPixelAt(x, y) : juce::Colour(0xff3050a0);
                off += parts.getPixelAt(x, y) != expected;
            }
        EXPECT_EQ(off, 0);
    }
}

TEST_F(RasterCacheTest, CopiesWhatItPaintedAtEveryScale) {
    const Rect b{10.3f, 6.6f, 80.0f, 30.0f};
    for (float scale : {1.0f, 1.75f}) {
        auto direct = canvas(200, 100), cached = canvas(200, 100);
        {
            juce::Graphics g(direct);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.reduceClipRegion(
                juce::Rectangle<float>(b.x - 2, b.y - 2, b.width + 4, b.height + 4).getSmallestIntegerContainer());
            scene(g, b);
        }
        RasterCache cache;
        for (int i = 0; i < 3; ++i) {
            cached.clear(cached.getBounds());
            juce::Graphics g(cached);
            g.addTransform(juce::AffineTransform::scale(scale));
            cache.draw(g, b, [&](juce::Graphics& ig) { scene(ig, b); });
        }
        EXPECT_EQ(cache.paints(), 1u);
        EXPECT_LE(max_channel_difference(direct, cached), 2) << scale;
        // The line just below the bounds is kept, the far one is cut.
        EXPECT_GT(cached.getPixelAt(int(50 * scale), int(std::floor((b.y + b.height + 0.5f) * scale))).getAlpha(),
                  100);  // antialiased: it straddles two rows
        EXPECT_EQ(cached.getPixelAt(int(50 * scale), int((b.y + b.height + 11) * scale)).getAlpha(), 0);
    }
}

// The opaque middle of a picture is copied without blending and the rest blended: over a
// coloured window of either pixel format, through a clip that cuts the picture, the middle and
// everything outside the picture are the pixels of painting directly. (Antialiased edges
// blended from the picture differ from edges painted over the colour by a few levels.)
TEST_F(RasterCacheTest, AnOpaqueMiddleIsCopiedAndTheRimBlendedOverAnyBackground) {
    const Rect b{10.3f, 6.6f, 120.0f, 50.0f};
    const juce::Rectangle<int> clip(30, 0, 200, 45);
    for (auto format : {juce::Image::ARGB, juce::Image::RGB}) {
        for (float scale : {1.0f, 1.75f}) {
            const auto window = [&] {
                juce::Image img(format, 260, 130, true, juce::SoftwareImageType());
                juce::Graphics(img).fillAll(juce::Colour(0xff803020));
                return img;
            };
            auto direct = window(), cached = window();
            {
                juce::Graphics g(direct);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.reduceClipRegion(clip);
                g.reduceClipRegion(
                    juce::Rectangle<float>(b.x - 2, b.y - 2, b.width + 4, b.height + 4).getSmallestIntegerContainer());
                scene(g, b);
            }
            RasterCache cache;
            for (int i = 0; i < 2; ++i) {
                juce::Graphics g(cached);
                g.addTransform(juce::AffineTransform::scale(scale));
                g.reduceClipRegion(clip);
                cache.draw(g, b, [&](juce::Graphics& ig) { scene(ig, b); });
            }
            int worst = 0;
            for (int y = 0; y < direct.getHeight(); ++y)
                for (int x = 0; x < direct.getWidth(); ++x) {
                    const float lx = (static_cast<float>(x) + 0.5f) / scale, ly = (static_cast<float>(y) + 0.5f) / scale;
                    const bool inside = lx > b.x + 4 && lx < b.x + b.width - 4 && ly > b.y + 4 && ly < b.y + b.height - 4;
                    const bool outside = lx < b.x - 3 || lx > b.x + b.width + 3 || ly < b.y - 3 || ly > b.y + b.height + 3;
                    if (!inside && !outside) continue;
                    const auto p = direct.getPixelAt(x, y), q = cached.getPixelAt(x, y);
                    worst = std::max({worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                      std::abs(p.getBlue() - q.getBlue())});
                }
            EXPECT_LE(worst, 2) << format << " " << scale;
        }
    }
}

// Displays as the editor draws them: the envelope editor's (an opaque panel at the top, an
// empty band, rows of translucent cells with labels, a soft shadow line and empty corners) and
// a scope's (a plain panel of one colour crossed by grid lines, a curve and a label, its
// corners rounded). Filling their plain parts, copying their other opaque parts and leaving
// their empty ones out gives, pixel for pixel, what blending the whole picture gives, over a
// window of either pixel format and through a clip that cuts it.
TEST_F(RasterCacheTest, PiecesLandAsTheWholePictureBlended) {
    const Rect b{7.3f, 5.6f, 180.0f, 90.0f};
    const auto envelope_editor = [&](juce::Graphics& g) {
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xff262a30), b.x, b.y, juce::Colour(0xff1b1e22), b.x, b.y + 40.0f, false));
        g.fillRoundedRectangle(b.x, b.y, b.width, 40.0f, 4.0f);
        g.setColour(juce::Colour(0x30000000));
        g.fillRect(b.x + 4.0f, b.y + 40.0f, b.width - 8.0f, 1.5f);
        for (int c = 0; c < 6; ++c) {
            const float x = b.x + 6.0f + 28.0f * static_cast<float>(c);
            g.setColour(juce::Colour(0x40ffffff));
            g.fillRoundedRectangle(x, b.y + 62.0f, 24.0f, 14.0f, 6.0f);
            g.setColour(juce::Colour(0xffe9ebee));
            g.setFont(font({}, 11.0f));
            g.drawText(juce::String(c + 1), juce::Rectangle<float>(x, b.y + 62.0f, 24.0f, 14.0f),
                       juce::Justification::centred);
        }
    };
    const auto scope = [&](juce::Graphics& g) {
        scope_picture(g, b);
        g.setColour(juce::Colour(0xffe9ebee));
        g.setFont(font({}, 11.0f));
        g.drawText("Saw", juce::Rectangle<float>(b.x + 5, b.y + 4, 40, 14), juce::Justification::centredLeft);
    };
    const juce::Rectangle<int> clip(20, 0, 300, 150);
    // Whole-pixel rectangles (opaque pieces copied row by row) or a rounded outline (drawn by
    // the renderer, with partial pixels along it).
    const auto reduce_clip = [&](juce::Graphics& g, bool rounded) {
        if (!rounded) {
            g.reduceClipRegion(clip);
            return;
        }
        juce::Path p;
        p.addRoundedRectangle(clip.toFloat().reduced(0.0f, 20.5f), 30.0f);
        g.reduceClipRegion(p);
    };
    for (bool rounded : {false, true})
        for (const RasterCache::Painter& display : {RasterCache::Painter(envelope_editor), RasterCache::Painter(scope)})
            for (auto format : {juce::Image::ARGB, juce::Image::RGB}) {
                for (float scale : {1.0f, 1.75f}) {
                    const auto window = [&] {
                        juce::Image img(format, 360, 200, true, juce::SoftwareImageType());
                        juce::Graphics(img).fillAll(juce::Colour(0xff803020));
                        return img;
                    };
                    // The whole picture blended: painted at device pixels, drawn at its device corner.
                    auto whole = window();
                    {
                        const float x0 = std::floor((b.x - RasterCache::k_outset) * scale);
                        const float y0 = std::floor((b.y - RasterCache::k_outset) * scale);
                        const int w = static_cast<int>(std::ceil((b.x + b.width + RasterCache::k_outset) * scale) - x0);
                        const int h = static_cast<int>(std::ceil((b.y + b.height + RasterCache::k_outset) * scale) - y0);
                        juce::Image picture(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
                        {
                            juce::Graphics ig(picture);
                            ig.addTransform(juce::AffineTransform::scale(scale).translated(-x0, -y0));
                            display(ig);
                        }
                        juce::Graphics g(whole);
                        reduce_clip(g, rounded);
                        g.drawImageAt(picture, static_cast<int>(x0), static_cast<int>(y0));
                    }
                    // Drawn twice, each time on a fresh window: painted the first time, kept the second.
                    RasterCache cache;
                    juce::Image cached;
                    for (int i = 0; i < 2; ++i) {
                        cached = window();
                        juce::Graphics g(cached);
                        reduce_clip(g, rounded);  // in device pixels, as for the whole picture
                        g.addTransform(juce::AffineTransform::scale(scale));
                        cache.draw(g, b, display);
                    }
                    EXPECT_EQ(cache.paints(), 1u);
                    EXPECT_EQ(max_channel_difference(whole, cached), 0) << format << " " << scale << " " << rounded;
                }
            }
}

TEST_F(RasterCacheTest, KeyBoundsAndScaleChangesPaintAnew) {
    KeyedRasterCache<int> cache;
    auto img = canvas(300, 100);
    int painted = 0;
    auto draw = [&](float scale, Rect b, int key) {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(scale));
        cache.draw(g, b, key, [&](juce::Graphics& ig) {
            ++painted;
            scene(ig, b);
        });
    };
    draw(1.0f, {0, 0, 50, 20}, 1);
    draw(1.0f, {0, 0, 50, 20}, 1);
    EXPECT_EQ(painted, 1);
    draw(1.0f, {0, 0, 50, 20}, 2);  // new key
    draw(1.0f, {5, 0, 50, 20}, 2);  // moved
    draw(1.5f, {5, 0, 50, 20}, 2);  // new device scale
    draw(1.5f, {5, 0, 50, 20}, 2);
    EXPECT_EQ(painted, 4);
    cache.clear();
    draw(1.5f, {5, 0, 50, 20}, 2);
    EXPECT_EQ(painted, 5);
}

TEST_F(RasterCacheTest, KeysThatChangeEveryDrawPaintStraightOntoTheCanvas) {
    KeyedRasterCache<int> cache(WhileMoving::paint_directly);
    const Rect b{3.5f, 2.0f, 60, 30};
    int painted = 0;
    auto draw = [&](int key) {
        auto img = canvas(100, 60);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(1.5f));
        cache.draw(g, b, key, [&](juce::Graphics& ig) {
            ++painted;
            scene(ig, b);
        });
        return img;
    };
    draw(1);
    draw(2);                      // one change: kept as a picture
    const auto direct = draw(3);  // a second change in a row: painted straight, nothing kept
    EXPECT_EQ(painted, 3);
    const auto cached = draw(3);  // the key stays: the picture is made again
    draw(3);
    EXPECT_EQ(painted, 4);
    EXPECT_LE(max_channel_difference(direct, cached), 2);
}

TEST_F(RasterCacheTest, ADrawingRepeatedInALaterPartOfTheSamePaintPaintsStraightAgain) {
    // A window painted one changed part after another draws a cache once per part it crosses:
    // that is not the same drawing coming twice, so no picture of the whole is made for it. A
    // new paint drawing the same key again is, and keeps the picture.
    KeyedRasterCache<int> cache(WhileMoving::picture_when_repeated);
    const Rect b{3.5f, 2.0f, 60, 30};
    auto img = canvas(100, 60);
    std::vector<juce::Rectangle<int>> clips;  // what each paint of the scene could reach
    const auto part = [&](juce::Rectangle<int> clip) {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(1.5f));
        g.reduceClipRegion(clip);
        cache.draw(g, b, 7, [&](juce::Graphics& ig) {
            clips.push_back(ig.getClipBounds());
            scene(ig, b);
        });
    };
    {
        const RasterCache::PaintInParts paint;
        part({4, 3, 10, 10});
        part({40, 20, 10, 10});  // the same key in the paint's second part
    }
    ASSERT_EQ(clips.size(), 2u);
    for (const auto& c : clips) EXPECT_LE(c.getWidth(), 12) << "painted straight, within the part";
    {
        const RasterCache::PaintInParts paint;
        part({4, 3, 10, 10});  // the key drawn again by a new paint: the picture is made
    }
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_GT(clips.back().getWidth(), 50);
}

TEST_F(RasterCacheTest, HugeBoundsPaintDirectlyEachTimeAndNonFiniteOnesNotAtAll) {
    RasterCache cache;
    auto img = canvas(100, 100);
    juce::Graphics g(img);
    int painted = 0;
    for (const Rect b : {Rect{0, 0, 5000, 20}, Rect{NAN, 0, 50, 20}, Rect{1.0e8f, 0, 50, 20}, Rect{0, 0, INFINITY, 9}}) {
        cache.draw(g, b, [&](juce::Graphics&) { ++painted; });
        cache.draw(g, b, [&](juce::Graphics&) { ++painted; });
    }
    EXPECT_EQ(painted, 4);
    EXPECT_FALSE(cache.holds({0, 0, 5000, 20}));
}

}  // namespace

namespace {

// A plain panel with a grid, a curve and a label: most of it opaque, the rest blended.
void panel(juce::Graphics& g, const Rect& b, juce::uint8 alpha) { scope_picture(g, b, alpha, false); }

// What a kept picture reports as painted over: pixels that come out the same over any
// background, and only while the key, the bounds and the device scale are the ones drawn.
TEST_F(RasterCacheTest, OnlyAKeptPictureReportsItsOpaquePixels) {
    const Rect b{7.3f, 5.6f, 180.0f, 90.0f};
    for (float scale : {1.0f, 1.25f, 1.75f, 2.0f}) {
        KeyedRasterCache<int> cache;
        const auto cover_for = [&](const Rect& at, int key, float s) {
            OpaqueCover cover;
            cover.scale = s;
            cache.opaque_cover(at, key, cover);
            return cover.boxes;
        };
        EXPECT_TRUE(cover_for(b, 1, scale).empty()) << "nothing painted yet";
        const auto draw_over = [&](juce::Colour background, int key) {
            auto img = canvas(420, 220);
            juce::Graphics g(img);
            g.fillAll(background);
            g.addTransform(juce::AffineTransform::scale(scale));
            cache.draw(g, b, key, [&](juce::Graphics& pg) { panel(pg, b, 0xff); });
            return img;
        };
        const juce::Image light = draw_over(juce::Colour(0xffe0f0ff), 1);
        const juce::Image dark = draw_over(juce::Colour(0xff000000), 1);
        EXPECT_EQ(cache.paints(), 1u);
        const auto boxes = cover_for(b, 1, scale);
        ASSERT_FALSE(boxes.empty()) << scale;
        long covered = 0;
        for (const PixelBox& p : boxes)
            for (int y = p.y0; y < p.y1; ++y)
                for (int x = p.x0; x < p.x1; ++x) {
                    ++covered;
                    ASSERT_EQ(light.getPixelAt(x, y), dark.getPixelAt(x, y)) << scale << " at " << x << "," << y;
                    ASSERT_EQ(light.getPixelAt(x, y).getAlpha(), 255);
                }
        // Most of the panel is plain.
        EXPECT_GT(covered, static_cast<long>(0.5f * b.width * b.height * scale * scale)) << scale;
        EXPECT_TRUE(cover_for(b, 2, scale).empty()) << "a new key paints anew";
        EXPECT_TRUE(cover_for({b.x + 1.0f, b.y, b.width, b.height}, 1, scale).empty()) << "moved";
        EXPECT_TRUE(cover_for(b, 1, scale + 0.5f).empty()) << "another device scale";
        draw_over(juce::Colour(0xff000000), 2);
        EXPECT_TRUE(cover_for(b, 1, scale).empty()) << "the old key";
        EXPECT_FALSE(cover_for(b, 2, scale).empty());
        cache.clear();
        EXPECT_TRUE(cover_for(b, 2, scale).empty()) << "forgotten";
    }
    // A translucent panel covers nothing.
    KeyedRasterCache<int> faint;
    auto img = canvas(420, 220);
    {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(1.75f));
        faint.draw(g, b, 1, [&](juce::Graphics& pg) { panel(pg, b, 0xf0); });
    }
    OpaqueCover cover;
    cover.scale = 1.75f;
    faint.opaque_cover(b, 1, cover);
    EXPECT_TRUE(cover.boxes.empty());
}

}  // namespace
