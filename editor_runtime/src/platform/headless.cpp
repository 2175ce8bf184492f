/*
 * Renders an application's view, or one element, offscreen into a software image, and stores
 * images as PNG. An element is wrapped in a throwaway application, so both kinds take the same
 * path through session, image and user interface.
 */
#include "editor_runtime/src/platform/headless.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor_runtime/src/core/user_interface.h"
#include "editor_runtime/src/platform/gui_session.h"

namespace runtime {

namespace {
class SingleElement : public Application {
public:
    explicit SingleElement(Element e) : element_(std::move(e)) {}
    // Moves the element out, so one instance serves a single call.
    Element view(Size) override { return std::move(element_); }
    void update(std::any) override {}

private:
    Element element_;
};
}  // namespace

juce::Image render_view(Application& app, Size logical, float scale) {
    GuiSession session;
    // At least one pixel a side, even for an empty size; 1100 x 700 at 1.5 gives 1650 x 1050.
    const int w = std::max(1, juce::roundToInt(logical.width * scale));
    const int h = std::max(1, juce::roundToInt(logical.height * scale));
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        UserInterface ui(app, logical);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui.draw(g);
    }
    return image;
}

juce::Image render_element(Element element, Size logical, float scale) {
    SingleElement app(std::move(element));
    return render_view(app, logical, scale);
}

bool write_png(const juce::Image& image, const std::string& path) {
    juce::File file(juce::String::fromUTF8(path.c_str()));
    // The output stream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk()) return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out) && (out.flush(), out.getStatus().wasOk());
}

}  // namespace runtime
