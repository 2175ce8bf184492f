#pragma once
// Narrows a canvas's clip region to a rectangle in logical pixels (drawing outside it is
// dropped until the caller restores the state). Returns false when nothing stays visible.
#include "editor_runtime/src/core/geometry.h"

namespace juce {
class Graphics;
}

namespace runtime {

bool clip_to(juce::Graphics& g, const Rect& r);

}  // namespace runtime
