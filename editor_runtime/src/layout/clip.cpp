/*
 * Clips by an integer rectangle where the edges allow it and by a path otherwise.
 */
#include "editor_runtime/src/layout/clip.h"

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace runtime {

bool clip_to(juce::Graphics& g, const Rect& r) {
    // The negated tests also catch NaN. The clip is emptied, so a caller that ignores the result
    // draws nothing.
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) {
        g.reduceClipRegion(0, 0, 0, 0);
        return false;
    }
    // The tolerance accepts 99.99995 as 100; the size limit keeps the integer conversion in range.
    auto whole = [](float v) { return std::abs(v - std::round(v)) < 1.0e-4f && std::abs(v) < 1.0e6f; };
    if (whole(r.x) && whole(r.y) && whole(r.width) && whole(r.height))
        return g.reduceClipRegion(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                                  static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
    // Fractional edges: clip with the exact shape (anti-aliased) rather than a widened box.
    juce::Path p;
    p.addRectangle(r.x, r.y, r.width, r.height);
    return g.reduceClipRegion(p);
}

}  // namespace runtime
