// A retained layer copies its picture while its child would draw the same, paints anew when
// anything the child draws changed, and lands what the child drawn straight onto the canvas
// would: exactly where the child paints opaque pixels, within two levels at translucent edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/application.h"
#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/flex.h"
#include "editor_runtime/src/overlays/tooltip.h"
#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/widgets/draw_fingerprint.h"
#include "editor_runtime/src/widgets/retained_layer.h"
#include "tests/editor_runtime/gui_session_environment.h"

namespace {

using namespace runtime;

// What a panel shows; any field reaches its pixels.
struct Look {
    juce::uint32 face = 0xff1b1e22;
    std::string label = "Cutoff";
    float mark = 0.3f;  // where along the width a translucent marker stands
    juce::uint32 mark_colour = 0x80ff8a3d;
    friend bool operator==(const Look&, const Look&) = default;
};

// A card-like panel: a gradient face with rounded corners, a label, a translucent marker and a
// highlight line just below its bottom edge. Counts the draws that reach pixels and the ones
// into a fingerprint.
class Panel : public Widget {
public:
    Panel(Look look, int* paints, int* prints) : look_(std::move(look)), paints_(paints), prints_(prints) {}
    SizeHint size() const override { return {Length::fixed(120.0f), Length::fixed(48.0f)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics& g, const LayoutNode& layout, const DrawContext&) const override {
        ++*(DrawFingerprint::of(g) ? prints_ : paints_);
        const Rect b = layout.bounds;
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(look_.face), b.x, b.y, juce::Colour(0xff101113), b.x, b.y + b.height, false));
        g.fillRoundedRectangle(b.x, b.y, b.width, b.height, 3.5f);
        g.setColour(juce::Colour(0xffe9ebee));
        g.setFont(font({}, 11.0f));
        g.drawText(look_.label, juce::Rectangle<float>(b.x + 6.0f, b.y + 4.0f, 90.0f, 14.0f),
                   juce::Justification::centredLeft);
        g.setColour(juce::Colour(look_.mark_colour));
        g.fillEllipse(b.x + b.width * look_.mark, b.y + 24.0f, 13.3f, 13.3f);
        g.setColour(juce::Colour(0x30ffffff));
        g.fillRect(b.x + 2.0f, b.y + b.height + 0.5f, b.width - 4.0f, 1.0f);
    }

private:
    Look look_;
    int* paints_;
    int* prints_;
};

struct Counts {
    int paints = 0;
    int prints = 0;
};

// A dial whose hand turns by itself: a still face and a hand handed over as the moving part.
// Counts the face's draws as Panel does, and every time the hand reaches a canvas.
class Dial : public Widget {
public:
    Dial(float turns, Counts* counts, int* hands) : turns_(turns), counts_(counts), hands_(hands) {}
    // The hand reads where it points from `live` as it draws.
    Dial(const float* live, Counts* counts, int* hands) : live_(live), counts_(counts), hands_(hands) {}
    SizeHint size() const override { return {Length::fixed(60.0f), Length::fixed(60.0f)}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        ++(DrawFingerprint::of(g) ? counts_->prints : counts_->paints);
        const Rect b = layout.bounds;
        g.setColour(juce::Colour(0xff24282e));
        g.fillRoundedRectangle(b.x, b.y, b.width, b.height, 4.0f);
        g.setColour(juce::Colour(0xff8a9099));
        g.drawEllipse(b.x + 6.0f, b.y + 6.0f, b.width - 12.0f, b.height - 12.0f, 1.5f);
        context.draw_moving(g, [b, turns = turns_, live = live_, hands = hands_](juce::Graphics& mg) {
            ++*hands;
            const float a = 6.2831853f * (live ? *live : turns), cx = b.x + b.width / 2.0f, cy = b.y + b.height / 2.0f;
            mg.setColour(juce::Colour(0xd0ff8a3d));
            mg.drawLine(cx, cy, cx + 22.0f * std::cos(a), cy + 22.0f * std::sin(a), 2.0f);
        });
    }

private:
    float turns_ = 0.0f;
    const float* live_ = nullptr;
    Counts* counts_;
    int* hands_;
};

class RetainedLayerTest : public ::testing::Test {};

// One frame of `view` at `scale`, laid out at a fractional place, over a coloured canvas
// (`ground` 0: transparent).
juce::Image frame(Widget& view, Tree& tree, float scale, std::uint64_t drawing, juce::uint32 ground = 0xff2a5d8f,
                  std::uint64_t content = 0) {
    Shell shell;
    view.diff(tree, shell);
    LayoutNode layout = view.layout(tree, Limits::loose({300.0f, 200.0f}));
    layout.translate(10.3f, 7.6f);
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::ceil(300.0f * scale)),
                      static_cast<int>(std::ceil(200.0f * scale)), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    if (ground) g.fillAll(juce::Colour(ground));
    g.addTransform(juce::AffineTransform::scale(scale));
    DrawContext context;
    context.viewport = {0.0f, 0.0f, 300.0f, 200.0f};
    context.drawing = drawing;
    context.content = content;
    view.draw(tree, g, layout, context);
    return image;
}

// The largest channel difference between two frames, and whether pixels the child paints
// opaque (`opaque`: the child drawn alone on a transparent canvas) match exactly.
struct Difference {
    int worst = 0;
    bool opaque_exact = true;
};
Difference compare(const juce::Image& a, const juce::Image& b, const juce::Image& opaque) {
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int worst = std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                        std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
            d.worst = std::max(d.worst, worst);
            if (worst != 0 && opaque.getPixelAt(x, y).getAlpha() == 255) d.opaque_exact = false;
        }
    return d;
}

// Expects `ours` to be what `straight` (the same view without layers) draws at `scale`: exact
// where it paints opaque pixels, within two levels elsewhere.
void expect_drawn_as(const juce::Image& ours, Widget& straight, float scale) {
    Tree tree;
    const Difference d = compare(ours, frame(straight, tree, scale, 0), frame(straight, tree, scale, 0, 0));
    EXPECT_TRUE(d.opaque_exact);
    EXPECT_LE(d.worst, 2);
}

// A turning dial (in a layer of its own when `layered`) above a still panel.
Element dial_above_panel(float turns, Counts& dial, Counts& panel, int& hands, bool layered) {
    auto col = column();
    Element dial_element = std::make_unique<Dial>(turns, &dial, &hands);
    col->spacing(5.0f).push(layered ? retained(std::move(dial_element)) : std::move(dial_element));
    col->push(std::make_unique<Panel>(Look{}, &panel.paints, &panel.prints));
    return col;
}

TEST_F(RetainedLayerTest, CopiesWhileTheChildDrawsTheSameAndPaintsAnewWhenAnythingChanged) {
    // Each frame's look: the same twice (copied), one change at a time, then a change on every
    // frame (painted straight onto the canvas), then still again.
    // Each change comes on top of the ones before, so a frame differs from the last in one thing.
    Look look;
    // A new drawing paints straight onto the canvas, its second frame the picture, then copies.
    std::vector<std::pair<Look, bool>> frames = {{look, true}, {look, true}, {look, false}, {look, false}};
    const std::vector<std::function<void(Look&)>> changes = {
        [](Look& l) { l.face = 0xff1b1e23; },          // one level of the gradient's top
        [](Look& l) { l.label = "Cutoff 2"; },         // a glyph
        [](Look& l) { l.mark = 0.31f; },               // a fraction of a pixel
        [](Look& l) { l.mark_colour = 0x8040c0ffu; },  // a colour alone
    };
    for (const auto& change : changes) {
        change(look);
        frames.push_back({look, true});
        frames.push_back({look, true});
        frames.push_back({look, false});
    }
    for (float m : {0.4f, 0.5f, 0.6f}) {
        look.mark = m;
        frames.push_back({look, true});
    }
    frames.push_back({look, true});  // settles: painted into a picture once
    frames.push_back({look, false});
    for (float scale : {1.0f, 1.25f, 1.75f}) {
        Tree tree;
        Counts layered;
        std::uint64_t drawing = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", frame " + std::to_string(i));
            const auto& [shown, paints] = frames[i];
            RetainedLayer layer(std::make_unique<Panel>(shown, &layered.paints, &layered.prints));
            const int before = layered.paints;
            const juce::Image ours = frame(layer, tree, scale, ++drawing);
            EXPECT_EQ(layered.paints - before, paints ? 1 : 0);

            Counts straight;
            Panel alone(shown, &straight.paints, &straight.prints);
            expect_drawn_as(ours, alone, scale);
        }
    }
}

TEST_F(RetainedLayerTest, AnOuterLayerRepaintsWhenAnInnerOneChangesAndEachChildIsFingerprintedOncePerFrame) {
    Counts left, right, lone;
    const auto view = [&](const Look& l, const Look& r) {
        auto col = column();
        col->spacing(7.0f).push(retained(std::make_unique<Panel>(l, &left.paints, &left.prints)));
        col->push(retained(std::make_unique<Panel>(r, &right.paints, &right.prints)));
        return RetainedLayer(std::move(col));
    };
    const Look a, b{0xff30343a};
    Tree tree;
    std::uint64_t drawing = 0;
    const float scale = 1.75f;
    {
        RetainedLayer v = view(a, a);
        frame(v, tree, scale, ++drawing);
        frame(v, tree, scale, ++drawing);
    }
    Counts l0 = left, r0 = right;
    RetainedLayer changed = view(a, b);
    const juce::Image ours = frame(changed, tree, scale, ++drawing);
    EXPECT_EQ(left.paints, l0.paints);       // copied into the outer picture
    EXPECT_EQ(right.paints, r0.paints + 1);  // painted anew
    EXPECT_EQ(left.prints, l0.prints + 1);   // once for the whole frame, not per layer pass
    EXPECT_EQ(right.prints, r0.prints + 1);

    // What the same view without layers draws.
    auto plain = column();
    plain->spacing(7.0f).push(std::make_unique<Panel>(a, &lone.paints, &lone.prints));
    plain->push(std::make_unique<Panel>(b, &lone.paints, &lone.prints));
    expect_drawn_as(ours, *plain, scale);

    // Nothing changed: the outer picture is copied, nothing is painted.
    l0 = left, r0 = right;
    frame(changed, tree, scale, ++drawing);  // the outer layer settles into a picture
    frame(changed, tree, scale, ++drawing);
    const int paints = left.paints + right.paints;
    frame(changed, tree, scale, ++drawing);
    EXPECT_EQ(left.paints + right.paints, paints);
}

TEST_F(RetainedLayerTest, AMovingPartIsPaintedOverThePicturesOnceAFrameWhileTheStillPartIsCopied) {
    // A dial turning every frame, in its own layer and beside a still panel, all in an outer
    // layer: once both pictures are made, neither the face nor the panel is painted again, the hand reaches
    // the canvas once a frame, and each frame is what the same view without layers draws.
    Counts dial, panel, plain_counts;
    int hands = 0, plain_hands = 0;
    for (float scale : {1.0f, 1.75f}) {
        Tree tree;
        std::uint64_t drawing = 0;
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", frame " + std::to_string(i));
            const float turns = 0.07f * static_cast<float>(i);
            RetainedLayer outer(dial_above_panel(turns, dial, panel, hands, true));
            const Counts d0 = dial, p0 = panel;
            const int h0 = hands;
            const juce::Image ours = frame(outer, tree, scale, ++drawing);
            EXPECT_EQ(hands - h0, 1);
            if (i >= 4) {  // the inner picture, then the outer one, made
                EXPECT_EQ(dial.paints, d0.paints);
                EXPECT_EQ(panel.paints, p0.paints);
            }
            expect_drawn_as(ours, *dial_above_panel(turns, plain_counts, plain_counts, plain_hands, false), scale);
        }
    }
}

TEST_F(RetainedLayerTest, TheSameContentDrawnAgainCopiesTheLastFrameMovingPartIncluded) {
    // Drawings of one content hand over the same moving part: after the first two (painted,
    // then kept with the moving part over it) the window is one copy; a new content paints
    // the hand again. Every frame is what the view without layers draws.
    Counts dial, panel, plain_counts;
    int hands = 0, plain_hands = 0;
    for (float scale : {1.0f, 1.75f}) {
        Tree tree;
        std::uint64_t drawing = 0;
        // Content numbers: each held for four drawings, then the dial turns.
        for (std::uint64_t content = 1; content <= 3; ++content) {
            const float turns = 0.11f * static_cast<float>(content);
            RetainedLayer outer(dial_above_panel(turns, dial, panel, hands, true));
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE("scale " + std::to_string(scale) + ", content " + std::to_string(content) + ", drawing " +
                             std::to_string(i));
                const int h0 = hands, prints = dial.prints + panel.prints;
                const juce::Image ours = frame(outer, tree, scale, ++drawing, 0xff2a5d8f, content);
                EXPECT_EQ(hands - h0, i < 2 ? 1 : 0);
                if (i > 0) {
                    EXPECT_EQ(dial.prints + panel.prints, prints);  // not walked again
                }
                expect_drawn_as(ours, *dial_above_panel(turns, plain_counts, plain_counts, plain_hands, false), scale);
            }
        }
    }
}

// A panel lit while the cursor is over it, which asks for a redraw at a time when told to.
// Counts the walks through it for a fingerprint.
class HoverPanel : public Widget {
public:
    HoverPanel(int* prints, const std::optional<RedrawLater::Clock::time_point>* redraw_at)
        : prints_(prints), redraw_at_(redraw_at) {}
    SizeHint size() const override { return {Length::fill(), Length::fill()}; }
    LayoutNode layout(Tree&, const Limits& l) override {
        const Size s = l.resolve(size()).clamp({0.0f, 0.0f});
        return {{0.0f, 0.0f, s.width, s.height}, {}};
    }
    void draw(const Tree&, juce::Graphics& g, const LayoutNode& layout, const DrawContext& context) const override {
        if (DrawFingerprint::of(g)) ++*prints_;
        if (*redraw_at_) context.request_redraw_at(**redraw_at_);
        const Rect b = layout.bounds;
        g.setColour(juce::Colour(b.contains(context.cursor) ? 0xffff8a3d : 0xff1b1e22));
        g.fillRect(b.x, b.y, b.width, b.height);
    }

private:
    int* prints_;
    const std::optional<RedrawLater::Clock::time_point>* redraw_at_;
};

struct HoverApp : Application {
    int prints = 0;
    std::optional<RedrawLater::Clock::time_point> redraw_at;
    Element view(Size) override { return retained(std::make_unique<HoverPanel>(&prints, &redraw_at)); }
    void update(std::any) override {}
};

TEST_F(RetainedLayerTest, AWindowDrawnAgainWithNothingHandledSinceCopiesWithoutWalkingItsLayers) {
    // A repaint with nothing handled since the last (a window uncovered) copies the pictures
    // without fingerprinting the layers' children again; anything the window handles in between
    // may change what they draw, so the next drawing walks them again and shows the change.
    HoverApp app;
    UserInterface ui(app, {200.0f, 100.0f});
    const float scale = 1.75f;
    juce::Image image(juce::Image::ARGB, 350, 175, true, juce::SoftwareImageType());
    const auto draw = [&] {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui.draw(g);
        return image.getPixelAt(100, 80).getARGB();
    };
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) draw();
    };
    std::atomic<bool> data_changed{false};
    const auto now = RedrawLater::Clock::now();
    struct Case {
        const char* what;
        std::function<void()> change;
        juce::uint32 shown;
    };
    const std::vector<Case> cases = {
        {"cursor over the panel",
         [&] {
             ui.handle(Event::cursor_moved_to({50.0f, 40.0f}));
         },
         0xffff8a3d},
        {"cursor off the window",
         [&] {
             ui.handle(Event::cursor_moved_to({500.0f, 40.0f}));
         },
         0xff1b1e22},
        {"resized",
         [&] {
             ui.resize({210.0f, 100.0f});
         },
         0xff1b1e22},
        {"data changed",
         [&] {
             data_changed = true;
             ui.frame(&data_changed, now);
         },
         0xff1b1e22},
        {"asked-for redraw due",
         [&] {
             app.redraw_at = now + std::chrono::seconds(1);
             ui.handle(Event::cursor_moved_to({500.0f, 41.0f}));
             draw();
             app.redraw_at.reset();
             ASSERT_TRUE(ui.frame(nullptr, now + std::chrono::seconds(2)));
         },
         0xff1b1e22},
    };
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int prints = app.prints;
        draw();
        EXPECT_EQ(app.prints, prints) << "drawn again with nothing handled";
        c.change();
        prints = app.prints;
        EXPECT_EQ(draw(), c.shown);
        EXPECT_EQ(app.prints, prints + 1);
        settle();
    }
}

// A window of a turning dial and a panel, each in a layer of its own inside a window layer;
// any message rebuilds the view from what the app holds.
struct DialPanelApp : Application {
    float turns = 0.1f;
    Look look;
    Counts dial, panel;
    int hands = 0;
    Element view(Size) override {
        auto col = column();
        col->spacing(5.0f).push(retained(std::make_unique<Dial>(turns, &dial, &hands)));
        col->push(retained(std::make_unique<Panel>(look, &panel.paints, &panel.prints)));
        return retained(std::move(col));
    }
    void update(std::any) override {}
    std::vector<Listener> subscription() override {
        return {{[](const Event& e, Status) -> std::optional<std::any> {
            if (e.kind == Event::Kind::data_changed) return std::any(0);
            return std::nullopt;
        }}};
    }
};

TEST_F(RetainedLayerTest, AWindowRepaintsOnlyWhatChangedSinceItWasShown) {
    // The whole window until a drawing is shown; then nothing while nothing changed, a moving
    // part's bounds before and after, a layer's picture when what it paints changed, and the
    // whole window again at a new scale.
    DialPanelApp app;
    UserInterface ui(app, {200.0f, 140.0f});
    const Rect window{0.0f, 0.0f, 200.0f, 140.0f};
    const Rect dial{0.0f, 0.0f, 60.0f, 60.0f}, panel{0.0f, 65.0f, 120.0f, 48.0f};
    const auto within = [](const Rect& outer, const Rect& r) {
        return r.x >= outer.x - 6.0f && r.y >= outer.y - 6.0f && r.x + r.width <= outer.x + outer.width + 6.0f &&
               r.y + r.height <= outer.y + outer.height + 6.0f;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        float scale;
        std::vector<Rect> damaged;  // each damage rectangle lies in one of these (give or take a margin)
        float most;                 // and covers at most this many logical pixels in all
    };
    const std::vector<Case> cases = {
        {"opened", [] {}, 1.75f, {window}, 200.0f * 140.0f},
        {"nothing changed", [&] { ui.handle(Event::data_changed_now()); }, 1.75f, {}, 0.0f},
        {"the hand turned", [&] { app.turns = 0.3f; }, 1.75f, {dial}, 2.0f * 30.0f * 30.0f},
        {"the panel's label", [&] { app.look.label = "Cutoff 2"; }, 1.75f, {panel}, 130.0f * 58.0f},
        {"a new scale", [] {}, 1.0f, {window}, 200.0f * 140.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ui.handle(Event::data_changed_now());  // rebuilds the view
        const std::vector<Rect> damage = ui.damage(c.scale);
        float area = 0.0f;
        for (const Rect& r : damage) {
            area += r.width * r.height;
            EXPECT_TRUE(std::any_of(c.damaged.begin(), c.damaged.end(), [&](const Rect& d) { return within(d, r); }))
                << r.x << " " << r.y << " " << r.width << " " << r.height;
        }
        EXPECT_LE(area, c.most);
        EXPECT_EQ(damage.empty(), c.damaged.empty());
        ui.shown(c.scale, {window});
        EXPECT_TRUE(ui.damage(c.scale).empty()) << "shown";
    }
}

TEST_F(RetainedLayerTest, ARepaintOfChangedPartsCoversEveryDevicePixelTheyTouch) {
    // A window repaints the device pixels a changed rectangle touches; drawing the rectangle
    // must paint all of them, at any scale, however its edges fall between pixels.
    HoverApp app;
    UserInterface ui(app, {200.0f, 100.0f});
    for (float scale : {1.0f, 1.75f, 0.75f}) {
        SCOPED_TRACE(scale);
        const std::vector<Rect> parts{{1.0f, 1.0f, 10.3f, 7.9f}, {40.6f, 20.2f, 3.1f, 30.0f}};
        juce::Image image(juce::Image::ARGB, static_cast<int>(200 * scale), static_cast<int>(100 * scale), true,
                          juce::SoftwareImageType());
        juce::RectangleList<int> touched;
        for (const Rect& r : parts)
            touched.add(juce::Rectangle<float>(r.x * scale, r.y * scale, r.width * scale, r.height * scale)
                            .getSmallestIntegerContainer());
        {
            juce::Graphics g(image);
            g.reduceClipRegion(touched);
            g.fillAll(juce::Colour(0xffff00ff));  // what the window showed there before
            g.addTransform(juce::AffineTransform::scale(scale));
            ui.draw(g, parts);
        }
        // The view is one solid fill: every touched pixel shows it, none the old colour or a blend.
        int off = 0;
        for (const auto& d : touched)
            for (int y = d.getY(); y < d.getBottom(); ++y)
                for (int x = d.getX(); x < d.getRight(); ++x) off += image.getPixelAt(x, y).getARGB() != 0xff1b1e22;
        EXPECT_EQ(off, 0);
    }
}

// A window with a chip that follows the cursor above a card while something is dragged.
struct GhostApp : Application {
    std::optional<Point> ghost;  // the chip's top-left corner
    Counts card, chip;
    Element view(Size) override {
        Element base = retained(std::make_unique<Panel>(Look{}, &card.paints, &card.prints));
        if (!ghost) return drag_ghost(std::move(base), nullptr, {});
        return drag_ghost(std::move(base), std::make_unique<Panel>(Look{}, &chip.paints, &chip.prints), *ghost,
                          GhostAnchor::top_left);
    }
    void update(std::any) override {}
    std::vector<Listener> subscription() override {
        return {{[](const Event& e, Status) -> std::optional<std::any> {
            if (e.kind == Event::Kind::data_changed) return std::any(0);
            return std::nullopt;
        }}};
    }
};

TEST_F(RetainedLayerTest, AChipDraggedOffEachEdgeLeavesNothingOwedOutsideTheWindow) {
    // The window paints what it asked for where its pixels reach, as an editor window does:
    // a rectangle outside it is never painted. Once the chip is dropped outside and the pointer
    // is back, the window goes quiet.
    const Size size{200.0f, 140.0f};
    const Rect window{0.0f, 0.0f, size.width, size.height};
    const float scale = 1.75f;
    struct Edge {
        const char* what;
        Point past;  // where the drag ends, the chip wholly outside
    };
    for (const Edge& edge : {Edge{"right", {230.0f, 60.0f}}, Edge{"left", {-150.0f, 60.0f}}, Edge{"top", {40.0f, -70.0f}},
                             Edge{"bottom", {40.0f, 170.0f}}}) {
        SCOPED_TRACE(edge.what);
        GhostApp app;
        UserInterface ui(app, size);
        DamageList requested;
        int due = 0;
        const auto frame = [&] {
            if (!ui.frame(nullptr)) return;
            ++due;
            const std::vector<Rect> damage = ui.damage(scale);
            for (const Rect& r : damage)
                EXPECT_TRUE(rect_has_area(r) && rect_contains(window, r))
                    << r.x << " " << r.y << " " << r.width << " " << r.height;
            requested.add(damage, window);
            ui.shown(scale, requested.take_covered([&](const Rect& r) { return rect_contains(window, r); }));
        };
        const auto move = [&](std::optional<Point> at) {
            app.ghost = at;
            ui.handle(Event::data_changed_now());
            frame();
        };
        frame();
        const Point from{60.0f, 40.0f};
        for (int step = 0; step <= 10; ++step) {
            const float t = static_cast<float>(step) / 10.0f;
            move(Point{from.x + t * (edge.past.x - from.x), from.y + t * (edge.past.y - from.y)});
        }
        move(std::nullopt);  // dropped outside
        due = 0;
        for (int i = 0; i < 60; ++i) frame();
        EXPECT_EQ(due, 0) << "frames due with nothing changed";
        EXPECT_TRUE(ui.damage(scale).empty());
    }
}

// The dial's hand reads the app's value as it draws; the engine's tick that moves only that
// value is answered by redrawing the moving parts over the view that stands.
struct LiveDialApp : Application {
    float turns = 0.1f;
    Counts dial, panel;
    int hands = 0;
    Element view(Size) override {
        auto col = column();
        col->spacing(5.0f).push(retained(std::make_unique<Dial>(&turns, &dial, &hands)));
        col->push(retained(std::make_unique<Panel>(Look{}, &panel.paints, &panel.prints)));
        return retained(std::move(col));
    }
    void update(std::any) override {}
    Task update_with_task(std::any) override { return Task::redraw_moving(); }
    std::vector<Listener> subscription() override {
        return {{[](const Event& e, Status) -> std::optional<std::any> {
            if (e.kind == Event::Kind::data_changed) return std::any(0);
            return std::nullopt;
        }}};
    }
};

TEST_F(RetainedLayerTest, ATickThatMovesOnlyWhatMovingPartsReadRepaintsThemWithoutWalkingTheLayers) {
    LiveDialApp app;
    const Size size{200.0f, 140.0f};
    UserInterface ui(app, size);
    const float scale = 1.75f;
    const Rect window{0.0f, 0.0f, size.width, size.height}, dial{0.0f, 0.0f, 60.0f, 60.0f};
    const auto blank = [&] { return juce::Image(juce::Image::ARGB, 350, 245, true, juce::SoftwareImageType()); };
    juce::Image screen = blank();
    const auto paint = [&](const std::vector<Rect>& parts) {
        juce::Graphics g(screen);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui.draw(g, parts);
        ui.shown(scale, parts);
    };
    paint({window});
    std::atomic<bool> data_changed{false};
    for (float turns : {0.3f, 0.55f, 0.8f}) {
        SCOPED_TRACE("turns " + std::to_string(turns));
        app.turns = turns;
        data_changed = true;
        ASSERT_TRUE(ui.frame(&data_changed)) << "the moving part is due";
        const int prints = app.dial.prints + app.panel.prints;
        const std::vector<Rect> damage = ui.damage(scale);
        ASSERT_FALSE(damage.empty()) << "the hand moved";
        for (const Rect& r : damage)
            EXPECT_TRUE(r.x >= dial.x - 6.0f && r.y >= dial.y - 6.0f && r.x + r.width <= dial.x + dial.width + 6.0f &&
                        r.y + r.height <= dial.y + dial.height + 6.0f)
                << r.x << " " << r.y << " " << r.width << " " << r.height;
        paint(damage);
        EXPECT_EQ(app.dial.prints + app.panel.prints, prints) << "the layers were walked again";
        // On screen: what a window opened on the same state draws.
        UserInterface fresh(app, size);
        juce::Image straight = blank();
        {
            juce::Graphics g(straight);
            g.addTransform(juce::AffineTransform::scale(scale));
            fresh.draw(g);
        }
        EXPECT_LE(compare(screen, straight, straight).worst, 2);
    }
}

}  // namespace
