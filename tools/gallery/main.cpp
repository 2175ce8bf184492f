// Draws one gallery page at UI scale 1 and, below it, at 1.75, into one PNG.
// Usage: tarnel_render_gallery <out.png> <page>
#include <cstdio>
#include <string_view>

#include <juce_graphics/juce_graphics.h>

#include "editor_runtime/src/platform/gui_session.h"
#include "editor_runtime/src/platform/headless.h"
#include "tools/gallery/gallery_page.h"

namespace {

// The names are compared exactly with the second argument, and usage lists them in this order.
constexpr gallery::PageEntry k_pages[] = {
    {"controls", gallery::controls_page},
    {"effect-views", gallery::effect_views_page},
    {"modulation", gallery::modulation_page},
};

void usage(const char* self) {
    std::fprintf(stderr, "usage: %s <out.png> <page>\npages:", self);
    // A string_view need not end in a null character, so its length is passed along, as the int
    // that %.* requires.
    for (const auto& p : k_pages) std::fprintf(stderr, " %.*s", static_cast<int>(p.name.size()), p.name.data());
    std::fprintf(stderr, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        usage(argv[0]);
        return 2;
    }
    const std::string_view wanted = argv[2];
    for (const auto& entry : k_pages) {
        if (entry.name != wanted) continue;
        // Declared before the page and images, so it is destroyed after them.
        runtime::GuiSession session;
        const gallery::Page page = entry.make();
        // The view is called again for each scale, so neither render reuses the other's elements.
        const juce::Image small = runtime::render_element(page.view(), page.size, 1.0f);
        const juce::Image large = runtime::render_element(page.view(), page.size, 1.75f);
        // The larger render sets the width.
        juce::Image both(juce::Image::ARGB, large.getWidth(), small.getHeight() + 16 + large.getHeight(), true,
                         juce::SoftwareImageType());
        {
            juce::Graphics g(both);
            g.fillAll(juce::Colour(0xff0e0f11));
            g.drawImageAt(small, 0, 0);
            g.setColour(juce::Colour(0xff3a3f46));
            // Splits the gap of 16: 7 rows above the line, 2 for it, 7 below.
            g.fillRect(0, small.getHeight() + 7, both.getWidth(), 2);
            g.drawImageAt(large, 0, small.getHeight() + 16);
        }
        // The Graphics object is gone by now, so its drawing is finished.
        if (!runtime::write_png(both, argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    usage(argv[0]);
    return 2;
}
