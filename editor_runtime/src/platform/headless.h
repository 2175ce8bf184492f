#pragma once
// Draws a view into a software image at a given scale, without a window: for tests and for
// pictures of the editor. Creates the GUI session it needs for the call.
#include <memory>
#include <string>

#include "editor_runtime/src/core/application.h"

namespace juce {
class Image;
}

namespace runtime {

// Lays `app`'s view out for a window of `logical` size and draws it (overlays included) into
// an ARGB image of logical size times `scale`.
juce::Image render_view(Application& app, Size logical, float scale);
// Draws a single element the same way.
juce::Image render_element(Element element, Size logical, float scale);
// Writes the image as PNG; false when the file cannot be written.
bool write_png(const juce::Image& image, const std::string& path);

}  // namespace runtime
