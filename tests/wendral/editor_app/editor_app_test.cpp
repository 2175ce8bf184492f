// Scaling by window size, the scaled units, the styles and the editor shell drawn headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/headless.h"
#include "tarnel/src/widgets/editor/qv_gui.h"
#include "tarnel/src/widgets/editor/scaling.h"
#include "tarnel/src/widgets/editor/styles.h"

namespace {

using namespace tarnel::widgets::editor;

// The zoom is the smaller of the two ratios of window size to base size, held between 1 and 1.75.
// A ratio that is not finite drops out, so the other axis decides alone.
TEST(Scaling, ZoomForSize) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, h, bw, bh, want;
    };
    // 2200 x 1400 over 1100 x 700 gives 2 and stops at 1.75; 1650 x 700 gives 1.5 and 1, so 1
    // wins; 500 x 300 would shrink and stays at 1. A base side of zero or less, or no finite side
    // at all, gives 1.
    const Case cases[] = {
        {1100, 700, 1100, 700, 1.0f}, {2200, 1400, 1100, 700, 1.75f}, {1650, 700, 1100, 700, 1.0f},
        {1320, 840, 1100, 700, 1.2f}, {500, 300, 1100, 700, 1.0f},    {1320, 840, 0, 700, 1.0f},
        {1320, 840, -5, 700, 1.0f},   {inf, 840, 1100, 700, 1.2f},    {nan, 840, 1100, 700, 1.2f},
        {inf, inf, 1100, 700, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(editor_zoom_for_size(c.w, c.h, c.bw, c.bh), c.want) << c.w << "x" << c.h;
}

TEST(Scaling, UnitsFollowTheScaleOnlyDuringAViewPass) {
    EXPECT_EQ(unit10(), 10.0f);  // resting scale
    float seen[6] = {};
    scaled_root_view(
        [&] {
            seen[0] = unit16(), seen[1] = unit12(), seen[2] = unit10(), seen[3] = unit8(), seen[4] = unit6(), seen[5] = unit4();
            return runtime::Element{};
        },
        {1100, 700}, {1375, 875});  // scale 1.25
    // Scaled units are whole pixels with halves going up: 10 x 1.25 = 12.5 becomes 13, and 6 x
    // 1.25 = 7.5 becomes 8.
    const float want[6] = {20, 15, 13, 10, 8, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[i], want[i]) << i;
    // The scale is back at rest once the pass returns, so code running outside a view sees
    // unscaled units.
    EXPECT_EQ(ui_scale(), 1.0f);
    // Twice the base size is capped at 1.75, hence 17.5 to 18 and 10.5 to 11.
    scaled_root_view([&] { seen[2] = unit10(), seen[4] = unit6(); return runtime::Element{}; }, {1100, 700}, {2200, 1400});
    EXPECT_EQ(seen[2], 18.0f);
    EXPECT_EQ(seen[4], 11.0f);
}

TEST(Styles, GradientStopsAreClampedAndKeptInOrder) {
    const auto bg = gradient_from_stops({{-1.0f, runtime::Color::hex(0x000000)}, {0.4f, runtime::Color::hex(0xffffff)}, {3.0f, runtime::Color::hex(0xff0000)}});
    ASSERT_EQ(bg.stops.size(), 3u);
    EXPECT_EQ(bg.stops[0].offset, 0.0f);
    EXPECT_EQ(bg.stops[1].offset, 0.4f);
    EXPECT_EQ(bg.stops[2].offset, 1.0f);
}

TEST(EditorShell, StartPageAndZoom) {
    EXPECT_EQ(start_page_from(nullptr), 0);
    EXPECT_EQ(start_page_from("1"), 1);
    // A number that names no page, above or below the range, gives 2, while text that is not a
    // number gives 0.
    EXPECT_EQ(start_page_from("7"), 2);
    EXPECT_EQ(start_page_from("-3"), 2);
    EXPECT_EQ(start_page_from("x"), 0);
    EXPECT_EQ(start_page_from(""), 0);
    float stored = 0.0f;
    EditorEnvironment env;
    env.zoom = [] { return 1.25f; };
    // The callback holds a reference to the local above, which is declared before the gui and so
    // outlives it.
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
        // Every seventh pixel in each direction is enough to tell a drawn editor from a blank or
        // single-coloured image.
        for (int y = 0; y < img.getHeight(); y += 7)
            for (int x = 0; x < img.getWidth(); x += 7) colours.insert(img.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 10u) << "scale " << scale;
        // The window background is the palette's well colour.
        EXPECT_EQ(img.getPixelAt(2, 2).getARGB(), juce::Colour(0xff0e0f11).getARGB());
    }
}

}  // namespace
