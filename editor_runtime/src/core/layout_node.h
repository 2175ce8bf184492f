#pragma once
// The result of layout: a widget's bounds in window coordinates and its children's nodes.
#include <vector>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

struct LayoutNode {
    Rect bounds;
    std::vector<LayoutNode> children;

    void translate(float dx, float dy) {
        bounds = bounds.translated(dx, dy);
        for (auto& c : children) c.translate(dx, dy);
    }
};

}  // namespace runtime
