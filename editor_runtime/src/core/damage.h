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

inline bool rect_contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Drops rectangles that lie inside another of the list.
inline void drop_covered(std::vector<Rect>& rects) {
    std::vector<Rect> kept;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < rects.size() && !covered; ++j)
            covered = j != i && rect_contains(rects[j], rects[i]) && (!(rects[j] == rects[i]) || j < i);
        if (!covered) kept.push_back(rects[i]);
    }
    rects = std::move(kept);
}

inline Rect rect_union(const Rect& a, const Rect& b) {
    const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const float r = std::max(a.x + a.width, b.x + b.width), btm = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, btm - t};
}

// Joins rectangles lying close together, and the closest ones until at most `most` remain: each
// rectangle costs a walk through the view when repainted, a little more area costs little.
inline void join_close(std::vector<Rect>& rects, std::size_t most = 8) {
    const auto waste = [](const Rect& a, const Rect& b) {
        const Rect u = rect_union(a, b);
        return u.width * u.height - a.width * a.height - b.width * b.height;
    };
    constexpr float k_free = 64.0f * 64.0f;  // logical pixels a join may add and still pay
    for (;;) {
        std::size_t bi = 0, bj = 0;
        float best = 0.0f;
        bool found = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const float w = waste(rects[i], rects[j]);
                if (!found || w < best) best = w, bi = i, bj = j, found = true;
            }
        if (!found || (best > k_free && rects.size() <= most)) break;
        rects[bi] = rect_union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    drop_covered(rects);
}

}  // namespace runtime
