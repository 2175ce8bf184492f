// Container looks drawn headless: gradient direction by angle, the top-to-bottom gradient
// unchanged, per-corner radii, borders and the text colour handed to texts inside, and what
// a card leaves out of its fill under children that paint over it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/layout/stack.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "editor_runtime/src/platform/headless.h"
#include "editor_runtime/src/widgets/program_canvas.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "editor_runtime/src/widgets/text.h"
#include "tests/editor_runtime/geometry_cache/picture_fixture.h"
#include "tests/editor_runtime/gui_session_environment.h"

namespace {

using namespace runtime;

const Color k_black = Color::hex(0x000000);
const Color k_white = Color::hex(0xffffff);

juce::Image render_box(ContainerStyle style, float w = 100, float h = 100, float scale = 1.0f) {
    auto c = container(space(Length::fixed(w), Length::fixed(h)));
    c->style(std::move(style));
    return render_element(std::move(c), {w, h}, scale);
}

int red(const juce::Image& img, int x, int y) { return img.getPixelAt(x, y).getRed(); }

TEST(ContainerLook, GradientAngleSetsDirection) {
    const std::vector<GradientStop> stops{{0.0f, k_black}, {1.0f, k_white}};
    ContainerStyle s;

    // Pi: top (offset 0) to bottom; nothing changes along a row.
    s.background = Background::linear(Background::k_top_to_bottom, stops);
    auto img = render_box(s);
    EXPECT_LT(red(img, 50, 1), 8);
    EXPECT_GT(red(img, 50, 98), 247);
    EXPECT_NEAR(red(img, 50, 50), 128, 4);
    EXPECT_EQ(img.getPixelAt(3, 30), img.getPixelAt(96, 30));

    // Pi/2: left to right; nothing changes down a column.
    s.background = Background::linear(Background::k_left_to_right, stops);
    img = render_box(s);
    EXPECT_LT(red(img, 1, 50), 8);
    EXPECT_GT(red(img, 98, 50), 247);
    EXPECT_NEAR(red(img, 50, 50), 128, 4);
    EXPECT_EQ(img.getPixelAt(30, 3), img.getPixelAt(30, 96));

    // Zero runs bottom to top, 3 pi / 2 right to left.
    s.background = Background::linear(0.0f, stops);
    img = render_box(s);
    EXPECT_GT(red(img, 50, 1), 247);
    EXPECT_LT(red(img, 50, 98), 8);
    s.background = Background::linear(3.0f * Background::k_left_to_right, stops);
    img = render_box(s);
    EXPECT_GT(red(img, 1, 50), 247);
    EXPECT_LT(red(img, 98, 50), 8);

    // 3 pi / 4 on a square: top-left corner to bottom-right corner, the line just covering it.
    s.background = Background::linear(0.75f * 3.14159265f, stops);
    img = render_box(s);
    EXPECT_LT(red(img, 0, 0), 8);
    EXPECT_GT(red(img, 99, 99), 247);
    EXPECT_NEAR(red(img, 99, 0), 128, 4);
    EXPECT_NEAR(red(img, 0, 99), 128, 4);
}

TEST(ContainerLook, DefaultGradientDrawsTheSamePixelsAsAPlainVerticalFill) {
    // The stops as older code gives them (no angle, unsorted offsets allowed by JUCE).
    ContainerStyle s;
    s.background = Background{{{0.0f, Color::hex(0x1b1e22)}, {0.4f, Color::hex(0x15171a)}}};
    s.radius = 3.0f;
    for (float scale : {1.0f, 1.5f}) {
        const auto ours = render_box(s, 80, 50, scale);
        juce::Image want(juce::Image::ARGB, ours.getWidth(), ours.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g(want);
            g.addTransform(juce::AffineTransform::scale(scale));
            juce::ColourGradient grad;
            grad.isRadial = false;
            grad.point1 = {0.0f, 0.0f};
            grad.point2 = {0.0f, 50.0f};
            grad.addColour(0.0, to_juce(Color::hex(0x1b1e22)));
            grad.addColour(0.4, to_juce(Color::hex(0x15171a)));
            g.setGradientFill(grad);
            juce::Path p;
            p.addRoundedRectangle(0.0f, 0.0f, 80.0f, 50.0f, 3.0f);
            g.fillPath(p);
        }
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
                ASSERT_EQ(ours.getPixelAt(x, y), want.getPixelAt(x, y)) << x << "," << y << " x" << scale;
    }
}

TEST(ContainerLook, LinearKeepsEightSortedClampedStops) {
    std::vector<GradientStop> in;
    for (int i = 0; i < 10; ++i)
        in.push_back({1.0f - 0.1f * static_cast<float>(i), Color::hex(static_cast<std::uint32_t>(i))});
    in[1].offset = 7.0f;
    in[2].offset = std::nanf("");
    const Background bg = Background::linear(1.0f, in);
    ASSERT_EQ(bg.stops.size(), 8u);
    EXPECT_EQ(bg.angle, 1.0f);
    for (std::size_t i = 1; i < bg.stops.size(); ++i) EXPECT_LE(bg.stops[i - 1].offset, bg.stops[i].offset);
    EXPECT_EQ(bg.stops.front().offset, 0.0f);  // the NaN
    EXPECT_EQ(bg.stops.front().color, Color::hex(2));
    EXPECT_EQ(bg.stops.back().offset, 1.0f);  // 1.0 and 7 clamped, kept in the order given
    EXPECT_EQ(bg.stops.back().color, Color::hex(1));
    EXPECT_EQ(bg.stops[bg.stops.size() - 2].color, Color::hex(0));
}

TEST(ContainerLook, PerCornerRadii) {
    ContainerStyle s;
    s.background = Background::solid(k_white);
    s.radius = Radius{12.0f, 0.0f, 0.0f, 0.0f};  // only the top-left corner rounded
    for (float scale : {1.0f, 2.0f}) {
        const auto img = render_box(s, 40, 30, scale);
        // Alpha of the device pixel under a logical point (edge pixels may miss full cover by a
        // rounding step of the rasteriser, hence >= 250).
        auto alpha = [&](float x, float y) {
            return static_cast<int>(img.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)).getAlpha());
        };
        EXPECT_EQ(alpha(0.2f, 0.2f), 0) << scale;     // cut away
        EXPECT_GE(alpha(39.8f, 0.2f), 250) << scale;  // square corners
        EXPECT_GE(alpha(39.8f, 29.8f), 250) << scale;
        EXPECT_GE(alpha(0.2f, 29.8f), 250) << scale;
        EXPECT_EQ(alpha(6.0f, 6.0f), 255) << scale;  // inside the arc
        EXPECT_EQ(alpha(2.0f, 2.0f), 0) << scale;    // outside it (the arc passes ~3.5 px in)
    }
    // The strip's shape: top corners 3, bottom corners square.
    s.radius = Radius{3.0f, 3.0f, 0.0f, 0.0f};
    const auto strip = render_box(s, 40, 20);
    EXPECT_EQ(strip.getPixelAt(0, 0).getAlpha() < 128, true);
    EXPECT_EQ(strip.getPixelAt(39, 0).getAlpha() < 128, true);
    EXPECT_GE(strip.getPixelAt(0, 19).getAlpha(), 250);
    EXPECT_GE(strip.getPixelAt(39, 19).getAlpha(), 250);
    // Radii larger than the sides are scaled down together (here to 20, a half-disc on top);
    // NaN counts as 0.
    s.radius = Radius{100.0f, 100.0f, std::nanf(""), 0.0f};
    const auto big = render_box(s, 80, 20);
    EXPECT_EQ(big.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(big.getPixelAt(79, 0).getAlpha(), 0);
    EXPECT_EQ(big.getPixelAt(40, 0).getAlpha(), 255);
    EXPECT_EQ(big.getPixelAt(40, 10).getAlpha(), 255);
    EXPECT_GE(big.getPixelAt(0, 19).getAlpha(), 200);  // the arcs reach the bottom corners' edge
    EXPECT_GE(big.getPixelAt(79, 19).getAlpha(), 200);
}

TEST(ContainerLook, BorderFollowsTheCorners) {
    ContainerStyle s;
    s.background = Background::solid(k_black);
    s.border_color = k_white;
    s.border_width = 2.0f;
    s.radius = Radius{0.0f, 10.0f, 0.0f, 0.0f};
    const auto img = render_box(s, 40, 30);
    EXPECT_GT(red(img, 20, 0), 247);                 // top edge
    EXPECT_GT(red(img, 0, 15), 247);                 // left edge
    EXPECT_GT(red(img, 0, 0), 247);                  // the square corner is bordered
    EXPECT_LT(red(img, 20, 15), 8);                  // inside: background
    EXPECT_EQ(img.getPixelAt(39, 0).getAlpha(), 0);  // the rounded corner is cut away
}

TEST(ContainerLook, TextColourReachesTextsWithoutTheirOwn) {
    auto draw_with = [](std::optional<Color> own) {
        auto t = text("MMMMMM");
        t->size(30).font({FontFamily::geist, FontWeight::semibold});
        if (own) t->color(*own);
        auto c = container(std::move(t));
        ContainerStyle s;
        s.background = Background::solid(k_black);
        s.text_color = Color::hex(0x00ff00);
        c->style(s).width(Length::fill()).height(Length::fill());
        const auto img = render_element(std::move(c), {200, 60}, 1.0f);
        int green = 0, red_px = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x) {
                const auto p = img.getPixelAt(x, y);
                green = std::max(green, static_cast<int>(p.getGreen()) - p.getRed());
                red_px = std::max(red_px, static_cast<int>(p.getRed()) - p.getGreen());
            }
        return std::pair{green, red_px};
    };
    EXPECT_GT(draw_with(std::nullopt).first, 200);  // the container's colour
    const auto own = draw_with(Color::hex(0xff0000));
    EXPECT_GT(own.second, 200);  // its own colour wins
    EXPECT_LT(own.first, 10);
}

}  // namespace

namespace {

TEST(ContainerLook, SnappedStyleFillsWholeDevicePixels) {
    EXPECT_EQ(snap_to_pixels({10.3f, 4.6f, 0.4f, 20.2f}, 1.0f), (Rect{10, 5, 1, 20}));
    EXPECT_EQ(snap_to_pixels({10.3f, 4.6f, 0.4f, 20.2f}, 2.0f), (Rect{10.5f, 4.5f, 0.5f, 20.5f}));
    EXPECT_EQ(snap_to_pixels({1, 2, 3, 4}, std::nanf("")), (Rect{1, 2, 3, 4}));
    // A hairline at a fractional position: crisp when snapped, smeared over two pixels otherwise.
    for (bool snap : {false, true}) {
        ContainerStyle s;
        s.background = Background::solid(k_white);
        s.snap = snap;
        auto line = container(space(Length::fixed(30), Length::fixed(1)));
        line->style(s);
        auto c = container(std::move(line));
        c->padding({5.5f, 0, 0, 0});
        const auto img = render_element(std::move(c), {30, 10}, 1.0f);
        const int a5 = img.getPixelAt(10, 5).getAlpha(), a6 = img.getPixelAt(10, 6).getAlpha();
        if (snap)
            EXPECT_TRUE((a5 == 255 && a6 == 0) || (a5 == 0 && a6 == 255)) << a5 << " " << a6;
        else
            EXPECT_TRUE(a5 > 100 && a5 < 160 && a6 > 100 && a6 < 160) << a5 << " " << a6;
    }
}

}  // namespace

namespace {

// A large quad (opaque or translucent) drawn by fill_quad against the same rounded shape filled by JUCE's own path
// and gradient fill, at a fractional position and several device scales.
TEST(ContainerLook, LargeOpaqueQuadsMatchThePathFillOverTheirWholeArea) {
    const struct {
        Background background;
        Radius radius;
    } looks[] = {
        {Background::linear(Background::k_top_to_bottom, {{0.0f, Color::hex(0x1b1e22)}, {0.4f, Color::hex(0x15171a)}}),
         Radius(3.0f)},
        {Background::linear(Background::k_top_to_bottom, {{0.0f, Color::hex(0x000000)}, {1.0f, Color::hex(0xffffff)}}),
         Radius(12.0f, 2.0f, 0.0f, 20.0f)},
        {Background::solid(Color::hex(0x08090a)), Radius(0.0f)},
        {Background::solid(Color::hex(0x2050a0)), Radius(8.0f)},
        {Background::solid(Color::hex(0xffffff, 0.18f)), Radius(6.0f)},
        {Background::linear(Background::k_top_to_bottom,
                            {{0.0f, Color::hex(0xff8a3d, 0.6f)}, {1.0f, Color::hex(0x22c9dc, 0.1f)}}),
         Radius(0.0f)},
    };
    const Rect r{10.3f, 7.6f, 300.0f, 200.0f};
    for (float scale : {1.0f, 1.5f, 1.75f}) {
        for (const auto& look : looks) {
            auto draw = [&](bool reference) {
                juce::Image img(juce::Image::ARGB, static_cast<int>(330 * scale), static_cast<int>(220 * scale), true,
                                juce::SoftwareImageType());
                juce::Graphics g(img);
                g.fillAll(juce::Colours::magenta);
                g.addTransform(juce::AffineTransform::scale(scale));
                if (reference) {
                    juce::ColourGradient grad(to_juce(look.background.stops.front().color), r.x, r.y,
                                              to_juce(look.background.stops.back().color), r.x, r.y + r.height, false);
                    if (look.background.stops.size() > 1) {
                        grad.clearColours();
                        for (const auto& s : look.background.stops) grad.addColour(s.offset, to_juce(s.color));
                        g.setGradientFill(grad);
                    } else {
                        g.setColour(to_juce(look.background.stops.front().color));
                    }
                    g.fillPath(rounded_rect(r, look.radius));
                } else {
                    fill_quad(g, r, look.radius, look.background);
                }
                return img;
            };
            const juce::Image a = draw(false), b = draw(true);
            // Corner pixels may differ a little in their anti-aliasing (the corner strips are
            // their own paths); everywhere else the two agree within the gradient's rounding.
            const float corner =
                (std::max({look.radius.top_left, look.radius.top_right, look.radius.bottom_left, look.radius.bottom_right}) +
                 1.0f) *
                scale;
            auto in_corner = [&](int x, int y) {
                const float l = r.x * scale, t = r.y * scale, rr = (r.x + r.width) * scale, bb = (r.y + r.height) * scale;
                const bool near_x = x < l + corner || x > rr - corner, near_y = y < t + corner || y > bb - corner;
                return near_x && near_y;
            };
            int worst = 0, worst_corner = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x) {
                    const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                    const int d = std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                            std::abs(p.getBlue() - q.getBlue())});
                    (in_corner(x, y) ? worst_corner : worst) = std::max(in_corner(x, y) ? worst_corner : worst, d);
                }
            EXPECT_LE(worst_corner, 24) << "scale " << scale << ", " << look.background.stops.size() << " stops";
            EXPECT_LE(worst, 3) << "scale " << scale << ", " << look.background.stops.size() << " stops";
        }
    }
}

}  // namespace

namespace {

// A large card whose child paints parts of it over: the card's own fill leaves out what an
// opaque child covers, and the window must come out exactly as when the card fills it all.
// The reference draws the same card with an empty child and the same child in a layer above.
struct OcclusionCase {
    const char* what;
    Background child_background;
    Radius child_radius;
    Rect child;  // in the card
    std::optional<Shadow> child_shadow = std::nullopt;
    bool child_snap = false;
    bool clipped = false;  // drawn inside a clipping container of its own size
};

Element placed(Rect at, ContainerStyle style, bool clipped = false) {
    auto inner = container(space(Length::fixed(at.width), Length::fixed(at.height)));
    inner->style(std::move(style));
    auto clip = container(std::move(inner));
    clip->clip(clipped);
    auto outer = container(std::move(clip));
    outer->padding({at.y, 0.0f, 0.0f, at.x});
    return outer;
}

juce::Image render_card(const ContainerStyle& card, const Rect& card_at, const ContainerStyle& child, const Rect& child_at,
                        bool clipped, bool layered, Size window, float scale) {
    const Rect child_in_window{card_at.x + child_at.x, card_at.y + child_at.y, child_at.width, child_at.height};
    if (layered) {
        auto base = stack();
        base->push(placed(card_at, card)).push(placed(child_in_window, child, clipped));
        return render_element(std::move(base), window, scale);
    }
    auto body = container(placed(child_at, child, clipped));
    body->width(Length::fixed(card_at.width)).height(Length::fixed(card_at.height)).style(card);
    auto outer = container(std::move(body));
    outer->padding({card_at.y, 0.0f, 0.0f, card_at.x});
    return render_element(std::move(outer), window, scale);
}

TEST(ContainerLook, ACardLeavesOutWhatAnOpaqueChildCoversWithoutChangingAPixel) {
    const Color top = Color::hex(0x1b1e22), bottom = Color::hex(0x15171a);
    const Background card_gradient = Background::linear(Background::k_top_to_bottom, {{0.0f, top}, {0.4f, bottom}});
    const OcclusionCase cases[] = {
        {"opaque rounded child",
         Background::linear(Background::k_top_to_bottom, {{0.0f, Color::hex(0x2a2e35)}, {1.0f, Color::hex(0x202328)}}),
         Radius(6.0f),
         {8.0f, 32.0f, 160.0f, 26.0f},
         Shadow{Color{0.0f, 0.0f, 0.0f, 0.45f}, {0.0f, 1.0f}, 2.0f}},
        {"opaque rounded child in a clip of its size",
         Background::solid(Color::hex(0x2a2e35)),
         Radius(6.0f),
         {8.0f, 32.0f, 160.0f, 26.0f},
         std::nullopt,
         false,
         true},
        {"opaque child in a clip at a fractional place",
         Background::solid(Color::hex(0x2a2e35)),
         Radius(2.0f),
         {8.4f, 32.3f, 160.2f, 26.0f},
         std::nullopt,
         false,
         true},
        {"opaque child at fractional place",
         Background::solid(Color::hex(0x30343a)),
         Radius(3.0f),
         {10.3f, 20.7f, 150.45f, 90.35f}},
        {"snapped square child",
         Background::solid(Color::hex(0x0e0f11)),
         Radius(0.0f),
         {12.2f, 60.6f, 170.1f, 40.3f},
         std::nullopt,
         true},
        {"translucent child", Background::solid(Color::hex(0xffffff, 0.18f)), Radius(0.0f), {10.0f, 20.0f, 150.0f, 90.0f}},
        {"child with uneven corners",
         Background::solid(Color::hex(0x2050a0)),
         Radius(14.0f, 0.0f, 22.0f, 4.0f),
         {20.5f, 15.25f, 160.0f, 120.0f}},
    };
    ContainerStyle card;
    card.background = card_gradient;
    card.radius = 3.0f;
    for (const Rect card_at : {Rect{3.3f, 5.6f, 220.0f, 180.0f}, Rect{3.0f, 5.0f, 220.0f, 180.0f}})
        for (float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
            for (const auto& c : cases) {
                ContainerStyle child;
                child.background = c.child_background;
                child.radius = c.child_radius;
                child.shadow = c.child_shadow;
                child.snap = c.child_snap;
                const Size window{230.0f, 190.0f};
                const juce::Image ours = render_card(card, card_at, child, c.child, c.clipped, false, window, scale);
                const juce::Image want = render_card(card, card_at, child, c.child, c.clipped, true, window, scale);
                int differing = 0;
                for (int y = 0; y < ours.getHeight(); ++y)
                    for (int x = 0; x < ours.getWidth(); ++x)
                        if (ours.getPixelAt(x, y) != want.getPixelAt(x, y)) {
                            if (differing++ == 0)
                                ADD_FAILURE() << c.what << " at scale " << scale << ": first difference at " << x << "," << y
                                              << ": " << ours.getPixelAt(x, y).toDisplayString(true) << " instead of "
                                              << want.getPixelAt(x, y).toDisplayString(true);
                        }
                EXPECT_EQ(differing, 0) << c.what << " at scale " << scale;
            }
        }
}

}  // namespace

namespace {

// What a container reports as painted over completely: its opaque fill away from the rounded
// corners (in whole device pixels), nothing for a translucent fill, and its child's cover
// only within its bounds when it clips.
TEST(ContainerLook, OpaqueCoverIsTheFillAwayFromItsCorners) {
    const struct {
        const char* what;
        Background background;
        Radius radius;
        bool clip;
        float scale;
        std::vector<PixelBox> want;
    } cases[] = {
        {"square", Background::solid(k_white), Radius(0.0f), false, 1.0f, {{10, 20, 110, 70}}},
        {"rounded", Background::solid(k_white), Radius(4.0f), false, 1.0f, {{10, 24, 110, 66}, {14, 20, 106, 70}}},
        {"rounded at 1.5", Background::solid(k_white), Radius(4.0f), false, 1.5f, {{15, 36, 165, 99}, {21, 30, 159, 105}}},
        {"translucent", Background::solid(k_white.with_alpha(0.99f)), Radius(0.0f), false, 1.0f, {}},
        {"none", Background{}, Radius(0.0f), false, 1.0f, {}},
        // Within the clip and off its outermost pixels.
        {"translucent, clipping an opaque child",
         Background::solid(k_white.with_alpha(0.5f)),
         Radius(0.0f),
         true,
         1.0f,
         {{11, 21, 109, 69}}},
    };
    for (const auto& c : cases) {
        ContainerStyle s;
        s.background = c.background;
        s.radius = c.radius;
        const bool with_child = std::string_view(c.what).find("child") != std::string_view::npos;
        ContainerStyle opaque;
        opaque.background = Background::solid(k_black);
        auto child = container(space(Length::fixed(120.0f), Length::fixed(50.0f)));
        child->style(opaque);
        auto box = with_child ? container(std::move(child)) : container(space(Length::fixed(100.0f), Length::fixed(50.0f)));
        box->width(Length::fixed(100.0f)).height(Length::fixed(50.0f)).style(s).clip(c.clip);
        Tree tree;
        Shell shell;
        box->diff(tree, shell);
        LayoutNode layout = box->layout(tree, Limits::loose({400.0f, 400.0f}));
        layout.translate(10.0f, 20.0f);
        DrawContext context;
        context.viewport = {0.0f, 0.0f, 400.0f, 400.0f};
        OpaqueCover cover;
        cover.scale = c.scale;
        box->opaque_cover(tree, layout, context, cover);
        EXPECT_EQ(cover.boxes, c.want) << c.what;
    }
}

}  // namespace

namespace {

// A shade that fades out to full transparency below a quad's top edge (a panel's inner shadow)
// is filled only where it shows: over a coloured canvas the pixels are exactly those of the
// whole rounded rectangle filled with the same gradient.
TEST(ContainerLook, AShadeThatFadesOutDrawsTheSamePixelsAsTheWholeFill) {
    const Color shade = Color::hex(0x000000, 0.55f), none = Color::hex(0x000000, 0.0f);
    const struct {
        Rect r;
        Radius radius;
        std::vector<GradientStop> stops;
    } cases[] = {
        {{10.3f, 7.6f, 180.0f, 60.0f}, Radius(3.0f), {{0.0f, shade}, {0.05f, none}}},
        {{12.0f, 9.0f, 120.0f, 42.0f}, Radius(8.0f), {{0.0f, shade}, {0.07f, none}}},
        {{5.5f, 4.25f, 200.0f, 80.0f},
         Radius(0.0f),
         {{0.0f, Color::hex(0xffffff, 0.3f)}, {0.2f, shade}, {0.3f, none}, {1.0f, none}}},
        {{8.0f, 6.0f, 60.0f, 12.0f}, Radius(6.0f), {{0.0f, shade}, {0.25f, none}}},  // too short to leave anything out
    };
    for (float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
        for (const auto& c : cases) {
            auto draw = [&](bool reference) {
                juce::Image img(juce::Image::ARGB, static_cast<int>(220 * scale), static_cast<int>(100 * scale), true,
                                juce::SoftwareImageType());
                juce::Graphics g(img);
                g.fillAll(juce::Colour(0xff4a6b8c));
                g.addTransform(juce::AffineTransform::scale(scale));
                if (reference) {
                    juce::ColourGradient grad;
                    grad.isRadial = false;
                    grad.point1 = {c.r.x, c.r.y};
                    grad.point2 = {c.r.x, c.r.y + c.r.height};
                    for (const auto& s : c.stops) grad.addColour(s.offset, to_juce(s.color));
                    g.setGradientFill(grad);
                    g.fillPath(rounded_rect(c.r, c.radius));
                } else {
                    fill_quad(g, c.r, c.radius, Background::linear(Background::k_top_to_bottom, c.stops));
                }
                return img;
            };
            const juce::Image ours = draw(false), want = draw(true);
            int differing = 0;
            for (int y = 0; y < ours.getHeight(); ++y)
                for (int x = 0; x < ours.getWidth(); ++x) differing += ours.getPixelAt(x, y) != want.getPixelAt(x, y);
            EXPECT_EQ(differing, 0) << "scale " << scale << ", quad at " << c.r.x << "," << c.r.y;
        }
    }
}

}  // namespace

namespace {

// A display that keeps its picture (a plain panel, a grid, a curve, a label) while its key
// stays, and reports the picture's opaque parts as covered.
struct KeptScope {
    struct State : WidgetState {
        KeyedRasterCache<int> picture;
    };
    float width = 0.0f, height = 0.0f;
    int key = 0;

    SizeHint size_hint() const { return {Length::fixed(width), Length::fixed(height)}; }
    void draw(const State& s, juce::Graphics& g, const Rect& b, const DrawContext&) const {
        s.picture.draw(g, b, key, [&](juce::Graphics& pg) { paint(pg, b); });
    }
    void opaque_cover(const State& s, const Rect& b, const DrawContext&, OpaqueCover& cover) const {
        s.picture.opaque_cover(b, key, cover);
    }
    static void paint(juce::Graphics& g, const Rect& b) {
        picture_test::scope_picture(g, b);
        g.setColour(juce::Colour(0x80e9ebee));
        g.fillRect(b.x + 5.0f, b.y + 4.0f, 30.0f, 8.0f);
    }
};

Element scope_at(Rect at, int key, bool clipped) {
    auto clip = container(program_canvas(KeptScope{at.width, at.height, key}));
    clip->clip(clipped);
    auto outer = container(std::move(clip));
    outer->padding({at.y, 0.0f, 0.0f, at.x});
    return outer;
}

// The view of the card test, drawn frame after frame: the card holding the display, or the
// card empty with the display in a layer above. The key may change between frames.
class ScopeCard : public Application {
public:
    ScopeCard(ContainerStyle card, Rect card_at, Rect scope_at, bool clipped, bool layered)
        : card_(std::move(card)), card_at_(card_at), scope_at_(scope_at), clipped_(clipped), layered_(layered) {}
    int key = 1;
    Element view(Size) override {
        const Rect in_window{card_at_.x + scope_at_.x, card_at_.y + scope_at_.y, scope_at_.width, scope_at_.height};
        if (layered_) {
            auto base = stack();
            base->push(placed(card_at_, card_)).push(scope_at(in_window, key, clipped_));
            return base;
        }
        auto body = container(scope_at(scope_at_, key, clipped_));
        body->width(Length::fixed(card_at_.width)).height(Length::fixed(card_at_.height)).style(card_);
        auto outer = container(std::move(body));
        outer->padding({card_at_.y, 0.0f, 0.0f, card_at_.x});
        return outer;
    }
    void update(std::any) override {}

private:
    ContainerStyle card_;
    Rect card_at_, scope_at_;
    bool clipped_, layered_;
};

// Frames of the view at `scale`: the second with the picture kept, the third after a new key.
std::vector<juce::Image> scope_frames(ScopeCard& app, Size window, float scale) {
    GuiSession session;
    std::vector<juce::Image> frames;
    UserInterface ui(app, window);
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            app.key = 2;
            std::atomic<bool> changed{true};  // the view is built again after the event it makes
            ui.frame(&changed);
        }
        juce::Image image(juce::Image::ARGB, juce::roundToInt(window.width * scale), juce::roundToInt(window.height * scale),
                          true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui.draw(g);
        frames.push_back(std::move(image));
    }
    return frames;
}

TEST(ContainerLook, ACardLeavesOutWhatAKeptDisplayPictureCoversWithoutChangingAPixel) {
    ContainerStyle card;
    card.background =
        Background::linear(Background::k_top_to_bottom, {{0.0f, Color::hex(0x1b1e22)}, {0.4f, Color::hex(0x15171a)}});
    card.radius = 3.0f;
    const Size window{230.0f, 190.0f};
    for (const Rect card_at : {Rect{3.3f, 5.6f, 220.0f, 180.0f}, Rect{3.0f, 5.0f, 220.0f, 180.0f}})
        for (const Rect scope : {Rect{8.0f, 30.0f, 180.0f, 90.0f}, Rect{10.3f, 20.7f, 150.45f, 90.35f}})
            for (const bool clipped : {false, true})
                for (float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
                    ScopeCard ours_app(card, card_at, scope, clipped, false), want_app(card, card_at, scope, clipped, true);
                    const auto ours = scope_frames(ours_app, window, scale);
                    const auto want = scope_frames(want_app, window, scale);
                    for (std::size_t f = 0; f < ours.size(); ++f) {
                        int differing = 0;
                        for (int y = 0; y < ours[f].getHeight(); ++y)
                            for (int x = 0; x < ours[f].getWidth(); ++x)
                                if (ours[f].getPixelAt(x, y) != want[f].getPixelAt(x, y) && differing++ == 0)
                                    ADD_FAILURE() << "frame " << f << " at scale " << scale << ": first difference at " << x
                                                  << "," << y;
                        EXPECT_EQ(differing, 0) << "frame " << f << " at scale " << scale << (clipped ? " clipped" : "");
                    }
                }
}

// A window's own fill may leave out what the view covers with opaque colour: over a window of
// any size and scale, the view drawn over a fill with the covered pixels left out (and a loud
// colour there) is the view drawn over the whole fill, pixel for pixel.
class OpaqueWindow : public Application {
public:
    Element view(Size) override {
        ContainerStyle face;
        face.background = Background::solid(Color::hex(0x15171a));
        ContainerStyle card;
        card.background =
            Background::linear(Background::k_top_to_bottom, {{0.0f, Color::hex(0x1b1e22)}, {0.4f, Color::hex(0x15171a)}});
        card.radius = 3.0f;
        auto inner = container(space(Length::fixed(120.0f), Length::fixed(60.0f)));
        inner->style(card).padding(Padding::all(7.3f));
        auto window = container(std::move(inner));
        window->width(Length::fill()).height(Length::fill()).style(face).padding(Padding::all(3.0f));
        return window;
    }
    void update(std::any) override {}
};

TEST(ContainerLook, TheWindowFillLeftOutUnderTheViewsOpaqueCoverChangesNoPixel) {
    GuiSession session;
    OpaqueWindow app;
    for (const Size size : {Size{300.0f, 200.0f}, Size{301.3f, 200.7f}})
        for (float scale : {1.0f, 1.25f, 1.5f, 1.75f}) {
            UserInterface ui(app, size);
            const auto frame = [&](bool leave_out) {
                juce::Image image(juce::Image::ARGB, static_cast<int>(std::ceil(size.width * scale)),
                                  static_cast<int>(std::ceil(size.height * scale)), true, juce::SoftwareImageType());
                juce::Graphics g(image);
                g.fillAll(juce::Colour(0xffff00ff));
                {
                    juce::Graphics::ScopedSaveState saved(g);
                    if (leave_out) {
                        OpaqueCover cover;
                        cover.scale = scale;
                        ui.opaque_cover(cover);
                        EXPECT_FALSE(cover.boxes.empty());
                        for (const PixelBox& b : cover.boxes) g.excludeClipRegion({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
                    }
                    g.fillAll(juce::Colour(0xff0e0f11));
                }
                g.addTransform(juce::AffineTransform::scale(scale));
                ui.draw(g);
                return image;
            };
            EXPECT_EQ(picture_test::max_channel_difference(frame(true), frame(false)), 0)
                << size.width << " x " << size.height << " at " << scale;
        }
}

}  // namespace
