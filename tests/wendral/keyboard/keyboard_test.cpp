// The footer's piano keyboard (octaves by width, hit test, press, glide, release, the drop
// hook) and the header's oscilloscope (bars per column, drawn from one snapshot).
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/layout/container.h"
#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/platform/headless.h"
#include "tests/editor_runtime/gui_session_environment.h"
#include "wendral/src/widgets/controls/keyboard.h"
#include "wendral/src/widgets/signal_views/scope_view.h"

namespace {

using namespace wendral::widgets;
using runtime::Event;
using runtime::MouseButton;
using runtime::Rect;

TEST(KeyboardLayout, OctavesFollowTheWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float width;
        int low, high;
    } cases[] = {
        {10.0f, 60, 72},  {0.0f, 60, 72},   {nan, 60, 72},      {159.0f, 60, 72},  {299.0f, 60, 72},
        {300.0f, 48, 72}, {440.0f, 48, 84}, {1419.0f, 12, 120}, {1420.0f, 0, 120}, {1e9f, 0, 120},
    };
    for (const auto& c : cases) {
        const auto k = KeyboardLayout::of({0.0f, 0.0f, c.width, 56.0f});
        EXPECT_EQ(k.low, c.low) << c.width;
        EXPECT_EQ(k.high, c.high) << c.width;
        EXPECT_TRUE(std::isfinite(k.white_width)) << c.width;
    }
    EXPECT_FLOAT_EQ(KeyboardLayout::of({0.0f, 0.0f, 300.0f, 56.0f}).white_width, 20.0f);
}

TEST(KeyboardLayout, BlackKeysWinOnlyInTheirUpperPart) {
    const auto k = KeyboardLayout::of({10.0f, 5.0f, 160.0f, 100.0f});  // C4..C5, white keys 20 wide
    ASSERT_FLOAT_EQ(k.white_width, 20.0f);
    // C#4 spans [10 + 20 - 6, 10 + 20 + 6) over the top 62 pixels.
    const float x = 10.0f + 20.0f - 3.0f;  // over C4 and C#4
    EXPECT_EQ(k.key_at(x, 5.0f + 61.0f), std::optional<std::uint8_t>(61));
    EXPECT_EQ(k.key_at(x, 5.0f + 62.0f), std::optional<std::uint8_t>(60));
    EXPECT_EQ(k.key_at(10.0f + 20.0f + 6.0f, 20.0f), std::optional<std::uint8_t>(62)) << "right edge excluded";
    EXPECT_EQ(k.key_at(9.9f, 50.0f), std::nullopt);
    EXPECT_EQ(k.key_at(170.0f, 50.0f), std::nullopt);
    EXPECT_EQ(k.key_at(169.9f, 50.0f), std::optional<std::uint8_t>(72));
}

// A keyboard alone in a window; messages are "on N" / "off N".
struct KeysApp : runtime::Application {
    std::vector<std::string> messages;
    bool makers = true;
    std::array<bool, 128> held{};
    bool shown = true;
    float width = 160.0f;
    runtime::Element view(runtime::Size) override {
        if (!shown) return runtime::space();
        auto k = std::make_unique<Keyboard>(runtime::Length::fixed(width), runtime::Length::fixed(56.0f), held,
                                            runtime::Color::hex(0xff8a3d));
        if (makers) {
            k->on_note_on([](std::uint8_t n) { return std::any("on " + std::to_string(n)); });
            k->on_note_off([](std::uint8_t n) { return std::any("off " + std::to_string(n)); });
        }
        return runtime::container(std::move(k));  // at its own size in the top-left corner
    }
    void update(std::any m) override {
        if (auto* s = std::any_cast<std::string>(&m)) messages.push_back(*s);
        if (auto* s = std::any_cast<const char*>(&m)) messages.emplace_back(*s);
    }
    std::vector<std::string> take() { return std::exchange(messages, {}); }
};

using Strings = std::vector<std::string>;
constexpr runtime::Point k_c4{10.0f, 50.0f};  // lower half of the white keys
constexpr runtime::Point k_d4{30.0f, 50.0f};
constexpr runtime::Point k_off{300.0f, 50.0f};

TEST(Keyboard, PressGlideAndRelease) {
    KeysApp app;
    runtime::UserInterface ui(app, {400.0f, 100.0f});
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, k_c4)), runtime::Status::captured);
    ui.handle(Event::cursor_moved_to(k_d4));
    EXPECT_EQ(ui.handle(Event::released(MouseButton::left, k_d4)), runtime::Status::captured);
    EXPECT_EQ(app.take(), (Strings{"on 60", "off 60", "on 62", "off 62"}));
    // Other buttons do nothing.
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::right, k_c4)), runtime::Status::ignored);
    EXPECT_TRUE(app.take().empty());
}

TEST(Keyboard, LeavingTheKeysEndsTheNoteAndTheReleaseIsNotCaptured) {
    KeysApp app;
    runtime::UserInterface ui(app, {400.0f, 100.0f});
    ui.handle(Event::pressed(MouseButton::left, k_c4));
    ui.handle(Event::cursor_moved_to(k_off));
    EXPECT_EQ(app.take(), (Strings{"on 60", "off 60"}));
    ui.handle(Event::cursor_moved_to(k_d4));  // coming back starts nothing
    EXPECT_EQ(ui.handle(Event::released(MouseButton::left, k_d4)), runtime::Status::ignored);
    EXPECT_TRUE(app.take().empty());
    // A press outside the keys is not taken.
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, k_off)), runtime::Status::ignored);
}

// The release of a held key was lost: the next press anywhere, or the loss of the focus, ends
// the note (and a press on a key then plays its own).
TEST(Keyboard, APressAnywhereOrFocusLossAfterALostReleaseEndsTheNote) {
    const struct {
        Event event;
        Strings heard;
    } cases[] = {
        {Event::pressed(MouseButton::left, k_d4), {"on 60", "off 60", "on 62"}},
        {Event::pressed(MouseButton::left, k_off), {"on 60", "off 60"}},
        {Event::focus_lost_now(), {"on 60", "off 60"}},
    };
    for (const auto& c : cases) {
        KeysApp app;
        runtime::UserInterface ui(app, {400.0f, 100.0f});
        ui.handle(Event::pressed(MouseButton::left, k_c4));
        ui.handle(c.event);
        EXPECT_EQ(app.take(), c.heard) << static_cast<int>(c.event.kind);
    }
}

TEST(Keyboard, WithoutMakersItStillTracksAndCaptures) {
    KeysApp app;
    app.makers = false;
    runtime::UserInterface ui(app, {400.0f, 100.0f});
    EXPECT_EQ(ui.handle(Event::pressed(MouseButton::left, k_c4)), runtime::Status::captured);
    EXPECT_EQ(ui.handle(Event::released(MouseButton::left, k_c4)), runtime::Status::captured);
    EXPECT_TRUE(app.take().empty());
}

TEST(Keyboard, AHeldNoteIsReleasedWhenTheKeyboardLeavesTheView) {
    KeysApp app;
    {
        runtime::UserInterface ui(app, {400.0f, 100.0f});
        ui.handle(Event::pressed(MouseButton::left, k_c4));
        app.shown = false;
        ui.handle(Event::window_moved_to({5.0f, 5.0f}));  // no message: no rebuild yet
        ui.resize({401.0f, 100.0f});                      // the rebuild drops the keyboard
        EXPECT_EQ(app.take(), (Strings{"on 60", "off 60"}));
    }
    // Closing the window mid-press releases it too, once.
    app.shown = true;
    {
        runtime::UserInterface ui(app, {400.0f, 100.0f});
        ui.handle(Event::pressed(MouseButton::left, k_d4));
    }
    EXPECT_EQ(app.take(), (Strings{"on 62", "off 62"}));
}

// Pixels that change by more than 30 of 255 when `text` is drawn again, as the keyboard draws its
// octave labels, centred on (cx, cy): none where the picture already reads `text` there (a
// stroke drawn over itself only darkens its soft edges a little), many where it reads anything
// else or nothing.
int label_strokes_added(const juce::Image& picture, const char* text, float cx, float cy) {
    juce::Image over = picture.createCopy();
    {
        juce::Graphics g(over);
        g.setColour(juce::Colour::fromFloatRGBA(0.47f, 0.5f, 0.54f, 1.0f));
        g.setFont(runtime::font({runtime::FontFamily::geist_mono, runtime::FontWeight::normal}, 9.0f));
        g.drawText(juce::String(text), juce::Rectangle<float>(cx - 40.0f, cy - 9.0f, 80.0f, 18.0f),
                   juce::Justification::centred, false);
    }
    int n = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x) {
            const juce::Colour a = picture.getPixelAt(x, y), b = over.getPixelAt(x, y);
            n += std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                           std::abs(a.getBlue() - b.getBlue())}) > 30;
        }
    return n;
}

TEST(Keyboard, LitKeysAndLabels) {
    KeysApp app;
    app.held[64] = true;  // E4, held by the host
    const auto img = runtime::render_view(app, {160.0f, 56.0f}, 1.0f);
    const juce::Colour lit = img.getPixelAt(50, 50);    // E4
    const juce::Colour plain = img.getPixelAt(70, 40);  // F4
    EXPECT_GT(lit.getRed(), 200);
    EXPECT_LT(lit.getBlue(), 100);
    EXPECT_GT(plain.getBlue(), 150);
    EXPECT_NEAR(plain.getRed(), plain.getBlue(), 30);
    // Middle C (note 60) reads "C4" under its key, the next C "C5"; white keys 20 px wide, the
    // labels 11.2 px above the bottom edge.
    const struct {
        const char* text;
        float cx;
        bool reads;
    } labels[] = {{"C4", 10.0f, true}, {"C5", 150.0f, true}, {"C5", 10.0f, false}, {"C3", 10.0f, false}};
    for (const auto& l : labels) {
        const int added = label_strokes_added(img, l.text, l.cx, 56.0f - 11.2f);
        if (l.reads) {
            EXPECT_EQ(added, 0) << l.text << " at " << l.cx;
        } else {
            EXPECT_GT(added, 3) << l.text << " at " << l.cx;
        }
    }
    // Hovering a lit key does not brighten it: the hover look only applies to unlit keys.
    runtime::UserInterface ui(app, {160.0f, 56.0f});
    ui.handle(Event::cursor_moved_to({50.0f, 50.0f}));
    EXPECT_EQ(ui.interaction(), runtime::Interaction::pointer);
}

// Octave labels need white keys at least 15 px wide: 120 px hold C4 to C5 on eight keys of 15,
// 119 px give keys of 14.875 and no label.
TEST(Keyboard, OctaveLabelsOnlyOnKeysWideEnoughForThem) {
    KeysApp app;
    for (const auto& [width, labelled] : {std::pair{120.0f, true}, {119.0f, false}}) {
        app.width = width;
        const auto img = runtime::render_view(app, {width, 56.0f}, 1.0f);
        const float cx = 0.5f + (width / 8.0f - 1.0f) / 2.0f;
        const int added = label_strokes_added(img, "C4", cx, 56.0f - 11.2f);
        if (labelled) {
            EXPECT_EQ(added, 0) << width;
        } else {
            EXPECT_GT(added, 3) << width;
        }
    }
}

TEST(Keyboard, RedrawsCopyItsPictureUntilTheKeysChange) {
    std::array<bool, 128> held{};
    runtime::Tree tree;
    runtime::Shell shell;
    juce::Image image(juce::Image::ARGB, 320, 112, true, juce::SoftwareImageType());
    auto draw = [&](runtime::Point cursor) {
        Keyboard k(runtime::Length::fixed(160.0f), runtime::Length::fixed(56.0f), held, runtime::Color::hex(0xff8a3d));
        k.diff(tree, shell);
        const auto node = k.layout(tree, runtime::Limits::loose({160.0f, 56.0f}));
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        runtime::DrawContext context;
        context.cursor = cursor;
        context.viewport = {0.0f, 0.0f, 160.0f, 56.0f};
        k.draw(tree, g, node, context);
        return tree.state_as<KeyboardState>().picture.paints();
    };
    const runtime::Point away = runtime::no_cursor;
    EXPECT_EQ(draw(away), 1u);
    EXPECT_EQ(draw(away), 1u) << "nothing changed: copied";
    held[64] = true;
    EXPECT_EQ(draw(away), 2u) << "a note lit";
    EXPECT_EQ(draw(k_d4), 3u) << "a key hovered";
    EXPECT_EQ(draw(k_d4), 3u);
    EXPECT_EQ(draw({50.0f, 50.0f}), 4u) << "over the lit key: the hover look leaves the other key";
    EXPECT_EQ(draw(away), 4u) << "the lit key shows no hover look, so the picture is the same";
}

// --- Scope ---

struct Bar {
    float x, top, height;
};
std::vector<Bar> bars(const std::vector<float>& samples, Rect bounds) {
    std::vector<Bar> out;
    for_each_scope_bar(samples, bounds, [&](float x, float top, float h) { out.push_back({x, top, h}); });
    return out;
}

TEST(ScopeView, SilenceIsAThinBarUnderTheCentreLine) {
    const Rect b{0.0f, 0.0f, 112.0f, 32.0f};  // plot 96 x 16, centre 16, amplitude 7.2
    const auto out = bars(std::vector<float>(1024, 0.0f), b);
    ASSERT_EQ(out.size(), 96u);
    for (const auto& bar : out) {
        EXPECT_FLOAT_EQ(bar.top, 16.0f);
        EXPECT_FLOAT_EQ(bar.height, 1.5f);
    }
    EXPECT_FLOAT_EQ(out.front().x, 8.0f);
}

TEST(ScopeView, FullScaleAndBeyondReachTheLimits) {
    std::vector<float> square(1024);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? -3.0f : 3.0f;
    const auto out = bars(square, {0.0f, 0.0f, 112.0f, 32.0f});
    float top = 1e9f, bottom = -1e9f;
    for (const auto& bar : out) {
        top = std::min(top, bar.top);
        bottom = std::max(bottom, bar.top + bar.height);
    }
    EXPECT_FLOAT_EQ(top, 16.0f - 7.2f);
    EXPECT_FLOAT_EQ(bottom, 16.0f + 7.2f);
}

TEST(ScopeView, ColumnsOfNanAndEmptySlicesSitAtTheCentreJoinedToTheirNeighbours) {
    std::vector<float> s(1024, 1.0f);
    for (std::size_t i = 0; i < 512; ++i) s[i] = std::numeric_limits<float>::quiet_NaN();
    // 1024 columns: one sample each; the first NaN half sits at the centre.
    const auto one = bars(s, {0.0f, 0.0f, 1040.0f, 40.0f});  // plot 1024 x 24, centre 20, amplitude 10.8
    ASSERT_EQ(one.size(), 1024u);
    EXPECT_FLOAT_EQ(one[100].top, 20.0f);
    EXPECT_FLOAT_EQ(one[100].height, 1.5f);
    EXPECT_FLOAT_EQ(one[512].top, 20.0f - 10.8f) << "joined down to the previous column's centre";
    EXPECT_FLOAT_EQ(one[512].height, 10.8f);
    // 2048 columns: every second slice is empty and drawn at the centre, joined.
    const auto two = bars(std::vector<float>(1024, 1.0f), {0.0f, 0.0f, 2064.0f, 40.0f});
    ASSERT_EQ(two.size(), 2048u);
    EXPECT_FLOAT_EQ(two[2].top, 20.0f - 10.8f);
    EXPECT_FLOAT_EQ(two[2].height, 10.8f);
    EXPECT_FLOAT_EQ(two[3].top, 20.0f - 10.8f);
    // A tiny or absurd width stays bounded.
    EXPECT_EQ(bars(s, {0.0f, 0.0f, 5.0f, 5.0f}).size(), 1u);
    EXPECT_EQ(bars(s, {0.0f, 0.0f, 1e12f, 5.0f}).size(), k_scope_max_columns);
}

TEST(ScopeView, DrawsTheBufferInItsColour) {
    auto buffer = std::make_shared<karvel::OscBuffer>();
    for (int i = 0; i < 4096; ++i) buffer->push(i % 64 < 32 ? 0.9f : -0.9f);
    auto view = std::make_unique<ScopeView>(runtime::Length::fixed(112.0f), runtime::Length::fixed(32.0f), buffer,
                                            runtime::Color::hex(0xff8a3d));
    const auto img = runtime::render_element(std::move(view), {112.0f, 32.0f}, 2.0f);
    int accent = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x) {
            const juce::Colour c = img.getPixelAt(x, y);
            if (c.getRed() > 200 && c.getGreen() > 100 && c.getBlue() < 100) ++accent;
        }
    EXPECT_GT(accent, 200);
}

}  // namespace
