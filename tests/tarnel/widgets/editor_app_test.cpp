// The editor shell: start page, zoom, and its view drawn headless at two scales.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/headless.h"
#include "tarnel/src/widgets/editor/qv_gui.h"

namespace {

using namespace tarnel::widgets::editor;

TEST(EditorShell, StartPageAndZoom) {
    EXPECT_EQ(start_page_from(nullptr), 0);
    EXPECT_EQ(start_page_from("1"), 1);
    EXPECT_EQ(start_page_from("7"), 2);
    EXPECT_EQ(start_page_from("-3"), 2);
    EXPECT_EQ(start_page_from("x"), 0);
    EXPECT_EQ(start_page_from(""), 0);
    float stored = 0.0f;
    EditorEnvironment env;
    env.zoom = [] { return 1.25f; };
    env.set_zoom = [&](float z) { stored = z; };
    QvGui gui(env);
    EXPECT_EQ(gui.state().zoom, 1.25f);
    gui.update_message(AppMsg::set_zoom(0.75f));
    EXPECT_EQ(stored, 0.75f);
    gui.update_message(AppMsg::set_zoom(0.0f));  // refused
    EXPECT_EQ(gui.state().zoom, 0.75f);
}

TEST(EditorShell, DrawsHeadlessAtAnyScale) {
    EditorEnvironment env;
    QvGui gui(env);
    for (float scale : {1.0f, 1.5f}) {
        const auto img = runtime::render_view(gui, {1100, 700}, scale);
        EXPECT_EQ(img.getWidth(), static_cast<int>(std::lround(1100 * scale)));
        std::set<juce::uint32> colours;
        for (int y = 0; y < img.getHeight(); y += 7)
            for (int x = 0; x < img.getWidth(); x += 7) colours.insert(img.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 10u) << "scale " << scale;
        // The window background is the palette's well colour.
        EXPECT_EQ(img.getPixelAt(2, 2).getARGB(), juce::Colour(0xff0e0f11).getARGB());
    }
}

}  // namespace
