// The editor window as a child of a host's X11 window: opens at the zoomed size, draws
// something, closes and reopens without leaking, several at once. The X error handler is
// the test host's (JUCE's own X connection draws a few BadAtom errors on a bare server).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>
#include <set>
#include <thread>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/platform/fonts.h"
#include "editor_runtime/src/platform/gui_session.h"
#include "tarnel/src/engine/engine.h"
#include "tarnel/src/widgets/editor/editor_factory.h"

// Xlib last: it defines macros (Status, None, Bool) that clash with C++ names.
#include "tests/support/x11_host_window.h"

namespace {

using tarnel_test::X11HostWindow;

void pump(runtime::EditorWindow& view, int frames) {
    for (int i = 0; i < frames; ++i) {
        view.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The engine's shared objects for the editors of one test.
tarnel::engine::EditorHandles editor_handles() {
    static tarnel::engine::Engine engine;
    return *engine.editor();
}

std::unique_ptr<runtime::EditorWindow> make_editor(float zoom, bool* open_flag) {
    tarnel::widgets::editor::EditorSetup setup;
    setup.handles = editor_handles();
    setup.zoom = [zoom] { return zoom; };
    setup.set_open = [open_flag](bool open) { *open_flag = open; };
    return tarnel::widgets::editor::create_editor_window(std::move(setup));
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
        host_ = std::make_unique<X11HostWindow>();
        if (!host_->display) GTEST_SKIP() << "cannot open the X display";
    }
    std::unique_ptr<X11HostWindow> host_;
};

TEST_F(EditorWindowTest, OpensAtTheZoomedSizeAndDraws) {
    bool open = false;
    auto view = make_editor(0.75f, &open);
    std::uint32_t w = 0, h = 0;
    view->size(w, h);
    EXPECT_EQ(w, 825u);
    EXPECT_EQ(h, 525u);
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    ASSERT_TRUE(view->open(parent));
    EXPECT_TRUE(open);
    EXPECT_FALSE(view->open(parent));  // already open
    pump(*view, 40);

    std::vector<std::uint32_t> pixels;
    int pw = 0, ph = 0;
    ASSERT_TRUE(view->snapshot_argb(pixels, pw, ph));
    EXPECT_EQ(pw, 825);
    std::set<std::uint32_t> distinct(pixels.begin(), pixels.end());
    EXPECT_GT(distinct.size(), 8u) << "the editor drew a blank window";
    // The X server shows more than the host's magenta background once the frame reaches it;
    // under the parallel suites that can take longer than the frames above, so keep pumping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t colours = host_->colours_in(static_cast<int>(w), static_cast<int>(h));
    while (colours <= 8u && std::chrono::steady_clock::now() < deadline) {
        pump(*view, 20);
        colours = host_->colours_in(static_cast<int>(w), static_cast<int>(h));
    }
    EXPECT_GT(colours, 8u);

    EXPECT_TRUE(view->set_scale(2.0));
    view->size(w, h);
    EXPECT_EQ(w, 1650u);
    view->close();
    EXPECT_FALSE(open);
    EXPECT_EQ(runtime::GuiSession::active(), 0);
}

// Another window takes the keyboard focus while Xlib waits for a reply on the editor's
// connection (the editor checking the pointer, say): the focus loss lands in Xlib's own queue,
// where the descriptor no longer shows it, and nothing else arrives. The editor still sees it
// at its next frames.
TEST_F(EditorWindowTest, AFocusLossXlibQueuedWhileWaitingForAReplyReachesTheEditor) {
    bool open = false;
    auto view = make_editor(1.0f, &open);
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    ASSERT_TRUE(view->open(parent));
    Display* d = host_->display;
    const Window editor = host_->child();
    ASSERT_NE(editor, 0u);
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; };
    // True as soon as `done` holds once: what the server shows can change between two looks
    // (windows of other suites on the same server cover this one and are raised again).
    const auto pump_until = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pump(*view, 2);
        }
    };
    ASSERT_TRUE(pump_until([&] { return host_->colours_in(1100, 700) > 8u; }));
    // Given again while it has not arrived: another suite's window may take the focus first.
    ASSERT_TRUE(pump_until([&] {
        if (focused()) return true;
        XSetInputFocus(d, editor, RevertToParent, CurrentTime);
        XSync(d, False);
        return false;
    })) << "the editor did not take the focus it was given";
    pump(*view, 20);  // drawn and at rest: nothing more comes from the server

    XSetInputFocus(d, host_->window, RevertToParent, CurrentTime);
    XSync(d, False);
    // A round trip on the editor's connection: its reply comes after the focus loss.
    juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    pump(*view, 10);
    EXPECT_FALSE(focused()) << "the focus loss stayed in Xlib's queue";
    view->close();
}

TEST_F(EditorWindowTest, ReopensAndRunsSeveralAtOnce) {
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    bool open_a = false, open_b = false;
    auto a = make_editor(1.0f, &open_a);
    auto b = make_editor(0.5f, &open_b);
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(a->open(parent));
        ASSERT_TRUE(b->open(parent));
        EXPECT_EQ(runtime::GuiSession::active(), 2);
        pump(*a, 3);
        pump(*b, 3);
        a->close();
        EXPECT_EQ(runtime::GuiSession::active(), 1);
        pump(*b, 2);
        b->close();
        EXPECT_EQ(runtime::GuiSession::active(), 0);
    }
    EXPECT_FALSE(open_a);
    EXPECT_FALSE(open_b);
    // Destroying an open view closes it.
    ASSERT_TRUE(a->open(parent));
    a.reset();
    EXPECT_EQ(runtime::GuiSession::active(), 0);
}

// --- fonts -------------------------------------------------------------------------------------

// Ink pixels of a text drawn in `font` (0 when the face cannot draw).
int ink_of(const juce::Font& font) {
    juce::Image image(juce::Image::ARGB, 120, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText("Geist 125%", 0, 0, 120, 40, juce::Justification::centred);
    }
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) ink += image.getPixelAt(x, y).getAlpha() > 0x80 ? 1 : 0;
    return ink;
}

TEST(EmbeddedFonts, AreMadeOncePerModuleAndKeptAcrossEditorSessions) {
    ASSERT_EQ(runtime::GuiSession::active(), 0);
    const runtime::FontSpec specs[] = {{runtime::FontFamily::geist, runtime::FontWeight::normal},
                                       {runtime::FontFamily::geist, runtime::FontWeight::semibold},
                                       {runtime::FontFamily::geist_mono, runtime::FontWeight::medium}};
    std::vector<juce::Typeface::Ptr> first;
    {
        const runtime::GuiSession session;
        for (const auto& spec : specs) first.push_back(runtime::font(spec, 12.0f).getTypefacePtr());
    }
    for (const auto& face : first) {
        ASSERT_NE(face, nullptr);
        EXPECT_GE(face->getReferenceCount(), 2) << "still registered (ours and the module's) after the session ended";
    }
    for (int round = 0; round < 3; ++round) {
        const runtime::GuiSession session;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const juce::Font again = runtime::font(specs[i], 12.0f);
            EXPECT_EQ(again.getTypefacePtr().get(), first[i].get()) << "made again in session " << round;
            EXPECT_GT(ink_of(again), 40) << "the kept face draws in a later session";
        }
    }
    // Released with the module: only what still holds a face keeps it; the next use makes it anew.
    std::vector<int> held;
    for (const auto& face : first) held.push_back(face->getReferenceCount());
    runtime::release_embedded_fonts();
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i]->getReferenceCount(), held[i] - 1);
    const runtime::GuiSession session;
    const juce::Font made = runtime::font(specs[0], 12.0f);
    EXPECT_NE(made.getTypefacePtr().get(), first[0].get());
    EXPECT_GT(ink_of(made), 40);
}

// --- resizing ---------------------------------------------------------------------------------

// A host for the resize paths: the zoom the editor reads, the size requests it makes and the
// size the window state remembers.
struct ResizeHost {
    float zoom = 1.0f;
    bool accept = true;
    std::function<void()> during_request;  // what the host does before it answers
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
    tarnel::engine::Engine engine;
    tarnel::engine::EditorHandles handles = *engine.editor();
    runtime::Size remembered() const {
        return {static_cast<float>(handles.editor_state->width.load()),
                static_cast<float>(handles.editor_state->height.load())};
    }
};

std::unique_ptr<runtime::EditorWindow> make_resizable(ResizeHost& host) {
    tarnel::widgets::editor::EditorSetup setup;
    setup.handles = host.handles;
    setup.zoom = [&host] { return host.zoom; };
    auto view = tarnel::widgets::editor::create_editor_window(std::move(setup));
    view->set_resize_request([&host](std::uint32_t w, std::uint32_t h) {
        host.requests.emplace_back(w, h);
        if (host.during_request) host.during_request();
        return host.accept;
    });
    return view;
}

std::pair<std::uint32_t, std::uint32_t> size_of(const runtime::EditorWindow& view) {
    std::uint32_t w = 0, h = 0;
    view.size(w, h);
    return {w, h};
}

std::pair<std::uint32_t, std::uint32_t> adjusted(const runtime::EditorWindow& view, std::uint32_t w, std::uint32_t h) {
    view.adjust_size(w, h);
    return {w, h};
}

using Px = std::pair<std::uint32_t, std::uint32_t>;

// Needs no display: sizes are worked out while the window is closed.
TEST(EditorWindowSizes, HostSizesKeepTheAspectBetweenTheBaseAndTheLargestUiScale) {
    ResizeHost host;
    auto view = make_resizable(host);
    const runtime::ResizeHints hints = view->resize_hints();
    EXPECT_TRUE(hints.resizable);
    EXPECT_EQ(hints.aspect_width, 1100u);
    EXPECT_EQ(hints.aspect_height, 700u);

    constexpr std::uint32_t big = 0xffffffffu;
    struct Case {
        float zoom;
        Px proposed, expected;
    };
    const Case cases[] = {
        {1.0f, {1100, 700}, {1100, 700}},  {1.0f, {0, 0}, {1100, 700}},       {1.0f, {2200, 1400}, {1925, 1225}},
        {1.0f, {1650, 700}, {1100, 700}},  {1.0f, {1320, 840}, {1320, 840}},  {1.0f, {big, 840}, {1320, 840}},
        {1.0f, {1320, big}, {1320, 840}},  {1.0f, {big, big}, {1925, 1225}},  {1.0f, {1000, 600}, {1100, 700}},
        {0.5f, {0, 0}, {550, 350}},        {0.5f, {660, 420}, {660, 420}},    {0.5f, {1100, 700}, {963, 613}},
        {1.25f, {1375, 875}, {1375, 875}}, {1.25f, {1100, 700}, {1375, 875}},
    };
    for (const auto& c : cases) {
        host.zoom = c.zoom;
        EXPECT_EQ(adjusted(*view, c.proposed.first, c.proposed.second), c.expected)
            << "zoom " << c.zoom << ", proposed " << c.proposed.first << " x " << c.proposed.second;
    }

    // The display scale multiplies every size.
    host.zoom = 1.0f;
    ASSERT_TRUE(view->set_scale(2.0));
    EXPECT_EQ(size_of(*view), Px(2200, 1400));
    EXPECT_EQ(adjusted(*view, 0, 0), Px(2200, 1400));
    EXPECT_EQ(adjusted(*view, 2640, 1680), Px(2640, 1680));
    // Scales no display has are refused and change nothing.
    for (double bad : {0.0, -1.0, 0.1, 100.0, 1e300, std::nan("")}) EXPECT_FALSE(view->set_scale(bad)) << bad;
    EXPECT_EQ(size_of(*view), Px(2200, 1400));
    EXPECT_TRUE(host.requests.empty()) << "a closed window asks the host nothing";
}

TEST(EditorWindowSizes, AHostSizeGivenWhileClosedIsTheOneTheWindowKeeps) {
    ResizeHost host;
    auto view = make_resizable(host);
    ASSERT_TRUE(view->set_size(1320, 840));
    EXPECT_EQ(size_of(*view), Px(1320, 840));
    EXPECT_EQ(view->logical_size(), (runtime::Size{1320.0f, 840.0f}));
    host.zoom = 0.75f;  // a project restored at 75 %
    EXPECT_EQ(size_of(*view), Px(990, 630));
}

TEST(EditorWindowSizes, SizesAHostSetsWithoutAdjustingThemAreAdjustedFirst) {
    ResizeHost host;
    auto view = make_resizable(host);
    constexpr std::uint32_t max = 16384;
    struct Case {
        float zoom;
        Px given, kept;
    };
    const Case cases[] = {
        {1.0f, {0, 0}, {1100, 700}},      {1.0f, {max, max}, {1925, 1225}}, {1.0f, {0xffffffffu, 0xffffffffu}, {1925, 1225}},
        {1.0f, {4000, 100}, {1100, 700}}, {1.0f, {100, 4000}, {1100, 700}}, {1.0f, {1650, 840}, {1320, 840}},
        {1.0f, {1320, 840}, {1320, 840}}, {0.5f, {max, max}, {963, 613}},   {1.25f, {1100, 700}, {1375, 875}},
    };
    for (const auto& c : cases) {
        host.zoom = c.zoom;
        ASSERT_TRUE(view->set_size(c.given.first, c.given.second));
        EXPECT_EQ(size_of(*view), c.kept) << "zoom " << c.zoom << ", given " << c.given.first << " x " << c.given.second;
        const runtime::Size logical = view->logical_size();
        EXPECT_GE(logical.width, 1100.0f - 2.0f) << c.given.first << " x " << c.given.second;
        EXPECT_LE(logical.width, 1925.0f + 2.0f) << c.given.first << " x " << c.given.second;
        EXPECT_NEAR(logical.width / logical.height, 1100.0f / 700.0f, 0.01f) << c.given.first << " x " << c.given.second;
    }
}

// A 5K screen holds the base size 4.11 times over (2880 / 700): past that the window draws
// at that ratio and the host gets the largest size at the aspect that fits 5120 x 2880.
TEST(EditorWindowSizes, NoDisplayScaleZoomOrHostSizeTakesTheWindowPastAFiveKScreen) {
    constexpr std::uint32_t big = 0xffffffffu;
    constexpr Px largest{4526, 2880};
    struct Case {
        double display_scale;
        float zoom;
        Px opens, given, kept;
    };
    const Case cases[] = {
        {8.0, 1.0f, largest, {0, 0}, largest},
        {8.0, 1.0f, largest, {16384, 16384}, largest},
        {8.0, 0.5f, {4400, 2800}, {big, big}, largest},
        {8.0, 1.25f, largest, {7680, 4320}, largest},
        {4.0, 1.25f, largest, {big, big}, largest},
        {4.0, 1.0f, {4400, 2800}, {6600, 4200}, largest},
        {2.5, 1.0f, {2750, 1750}, {4125, 2625}, {4125, 2625}},
        {2.0, 1.25f, {2750, 1750}, {big, big}, largest},
        {1.0, 1.0f, {1100, 700}, {big, big}, {1925, 1225}},
        {0.25f, 0.5f, {138, 88}, {big, big}, {241, 153}},
    };
    for (const auto& c : cases) {
        ResizeHost host;
        auto view = make_resizable(host);
        host.zoom = c.zoom;
        ASSERT_TRUE(view->set_scale(c.display_scale)) << c.display_scale;
        EXPECT_EQ(size_of(*view), c.opens) << "scale " << c.display_scale << ", zoom " << c.zoom;
        EXPECT_EQ(adjusted(*view, c.given.first, c.given.second), c.kept)
            << "scale " << c.display_scale << ", zoom " << c.zoom << ", given " << c.given.first << " x " << c.given.second;
        ASSERT_TRUE(view->set_size(c.given.first, c.given.second));
        EXPECT_EQ(size_of(*view), c.kept) << "scale " << c.display_scale << ", zoom " << c.zoom;
        const runtime::Size logical = view->logical_size();
        EXPECT_GE(logical.width, 1100.0f - 0.5f) << "the views keep their base size";
        EXPECT_GE(logical.height, 700.0f - 0.5f) << "the views keep their base size";
    }
}

TEST_F(EditorWindowTest, HostResizeRelaysOutAndTheWindowStateRemembersIt) {
    ResizeHost host;
    auto view = make_resizable(host);
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    ASSERT_TRUE(view->open(parent));
    pump(*view, 3);
    ASSERT_TRUE(view->set_size(1320, 840));
    pump(*view, 3);
    EXPECT_EQ(size_of(*view), Px(1320, 840));
    EXPECT_EQ(view->logical_size(), (runtime::Size{1320.0f, 840.0f}));
    EXPECT_EQ(host.remembered(), (runtime::Size{1320.0f, 840.0f})) << "the resize reaches the update";
    std::vector<std::uint32_t> pixels;
    int pw = 0, ph = 0;
    ASSERT_TRUE(view->snapshot_argb(pixels, pw, ph));
    EXPECT_EQ(pw, 1320);
    EXPECT_EQ(ph, 840);
    EXPECT_TRUE(host.requests.empty());
    view->close();
    // Reopened at the remembered size.
    ASSERT_TRUE(view->open(parent));
    EXPECT_EQ(size_of(*view), Px(1320, 840));
    view->close();
}

TEST_F(EditorWindowTest, ANewZoomOrDisplayScaleAsksTheHost) {
    ResizeHost host;
    auto view = make_resizable(host);
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    ASSERT_TRUE(view->open(parent));
    pump(*view, 3);
    EXPECT_TRUE(host.requests.empty());

    // Granted: the window takes the new size at the same logical size.
    host.zoom = 1.25f;
    pump(*view, 2);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests.back(), Px(1375, 875));
    EXPECT_EQ(size_of(*view), Px(1375, 875));
    EXPECT_EQ(view->logical_size(), (runtime::Size{1100.0f, 700.0f}));

    // Refused: the window keeps the size the host allows and the views fill it at the new zoom.
    host.accept = false;
    host.zoom = 0.5f;
    pump(*view, 2);
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests.back(), Px(550, 350));
    EXPECT_EQ(size_of(*view), Px(1375, 875));
    EXPECT_EQ(view->logical_size(), (runtime::Size{2750.0f, 1750.0f}));
    EXPECT_EQ(host.remembered(), (runtime::Size{2750.0f, 1750.0f}));
    std::vector<std::uint32_t> pixels;
    int pw = 0, ph = 0;
    ASSERT_TRUE(view->snapshot_argb(pixels, pw, ph));
    EXPECT_EQ(pw, 1375);

    // Back to 100 %: the request is the base size again, not the squeezed one.
    host.accept = true;
    host.zoom = 1.0f;
    pump(*view, 2);
    ASSERT_EQ(host.requests.size(), 3u);
    EXPECT_EQ(host.requests.back(), Px(1100, 700));
    EXPECT_EQ(size_of(*view), Px(1100, 700));

    // A new display scale goes the same way.
    ASSERT_TRUE(view->set_scale(2.0));
    ASSERT_EQ(host.requests.size(), 4u);
    EXPECT_EQ(host.requests.back(), Px(2200, 1400));
    EXPECT_EQ(size_of(*view), Px(2200, 1400));
    EXPECT_EQ(view->logical_size(), (runtime::Size{1100.0f, 700.0f}));
    ASSERT_TRUE(view->set_scale(1.0));
    EXPECT_EQ(size_of(*view), Px(1100, 700));

    // A host that sets a size of its own while it answers: that size holds.
    host.during_request = [&] { view->set_size(1210, 770); };
    host.zoom = 0.9f;
    pump(*view, 2);
    ASSERT_EQ(host.requests.size(), 6u);
    EXPECT_EQ(host.requests.back(), Px(990, 630));
    EXPECT_EQ(size_of(*view), Px(1210, 770));
    host.during_request = nullptr;
    view->close();
}

TEST_F(EditorWindowTest, ARefusedZoomThatWouldSqueezeTheViewsKeepsTheLargestZoomThatFits) {
    ResizeHost host;
    host.accept = false;
    auto view = make_resizable(host);
    runtime::ParentWindow parent;
    parent.kind = runtime::ParentWindow::Kind::x11;
    parent.x11_window = host_->window;
    struct Case {
        float zoom_before;
        Px window;  // what the host gave at zoom_before
        float asked;
        double display_scale;
        float kept;
        runtime::Size logical;
    };
    const Case cases[] = {
        {1.0f, {1100, 700}, 1.25f, 1.0, 1.0f, {1100.0f, 700.0f}},
        {1.0f, {1320, 840}, 1.25f, 1.0, 1.2f, {1100.0f, 700.0f}},
        {0.9f, {990, 630}, 1.0f, 1.0, 0.9f, {1100.0f, 700.0f}},
        {1.0f, {1100, 700}, 1.0f, 2.0, 0.5f, {1100.0f, 700.0f}},     // a display scale the host did not follow
        {1.0f, {1320, 840}, 0.75f, 1.0, 0.75f, {1760.0f, 1120.0f}},  // a smaller zoom fits: it stays
    };
    for (const auto& c : cases) {
        host.zoom = c.zoom_before;
        host.handles.params->zoom->store(c.zoom_before);
        host.handles.editor_state->scale_factor.store(c.zoom_before);
        ASSERT_TRUE(view->set_scale(1.0));
        ASSERT_TRUE(view->set_size(c.window.first, c.window.second));
        ASSERT_TRUE(view->open(parent));
        pump(*view, 2);
        host.requests.clear();
        if (c.display_scale != 1.0) {
            ASSERT_TRUE(view->set_scale(c.display_scale));
        } else {
            host.zoom = c.asked;
            pump(*view, 2);
        }
        ASSERT_EQ(host.requests.size(), 1u) << c.asked;
        EXPECT_EQ(size_of(*view), c.window) << "the host's size holds";
        const runtime::Size logical = view->logical_size();
        EXPECT_GE(logical.width, 1100.0f) << c.asked;
        EXPECT_GE(logical.height, 700.0f) << c.asked;
        EXPECT_NEAR(logical.width, c.logical.width, 0.01f) << c.asked;
        EXPECT_NEAR(logical.height, c.logical.height, 0.01f) << c.asked;
        EXPECT_NEAR(view->drawn_zoom(), c.kept, 1e-5f) << c.asked;
        if (c.kept != c.asked) {
            // The kept zoom is the zoom now: the picker shows it and the project saves it.
            EXPECT_EQ(host.handles.params->zoom->load(), view->drawn_zoom()) << c.asked;
            EXPECT_EQ(host.handles.editor_state->scale_factor.load(), view->drawn_zoom()) << c.asked;
            // The zoom source follows; nothing more is asked of the host.
            host.zoom = host.handles.params->zoom->load();
            pump(*view, 3);
            EXPECT_EQ(host.requests.size(), 1u) << c.asked;
            EXPECT_EQ(size_of(*view), c.window) << c.asked;
        }
        view->close();
    }
}

}  // namespace
