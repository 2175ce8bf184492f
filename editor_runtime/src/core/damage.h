#pragma once
// Which parts of a window changed since they were last shown: the rectangles (logical pixels)
// a window repaints instead of the whole of it. Gathered by a pass over the view that draws
// nothing (see UserInterface::damage): each retained layer checks its fingerprint against
// the one it last showed, and what moves by itself is damage of its own bounds only.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

// What one moving part (or overlay) showed: its fingerprint and the logical bounds it painted.
struct ShownPart {
    std::uint64_t print = 0;
    Rect bounds;
    friend bool operator==(const ShownPart&, const ShownPart&) = default;
};

struct DamagePass {
    float scale = 1.0f;  // device pixels per logical pixel of the window's canvas
    // The drawing being checked is now on screen: what was found becomes what is shown.
    bool commit = false;
    // Retained layers entered: a nested layer's moving part belongs to the outermost one.
    int depth = 0;
    std::vector<Rect> rects;

    void add(const Rect& r) {
        if (r.width > 0.0f && r.height > 0.0f) rects.push_back(r);
    }
    // The parts that changed between two lists of moving parts, by position in the lists.
    void add_changed(const std::vector<ShownPart>& before, const std::vector<ShownPart>& now) {
        const std::size_t n = std::max(before.size(), now.size());
        for (std::size_t i = 0; i < n; ++i) {
            const bool both = i < before.size() && i < now.size();
            if (both && before[i] == now[i]) continue;
            if (i < before.size()) add(before[i].bounds);
            if (i < now.size()) add(now[i].bounds);
        }
    }
};

}  // namespace runtime
