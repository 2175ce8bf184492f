#pragma once
// The rectangles (logical pixels) of a window still owed a repaint. Everything that enters is
// clipped to the window and an empty rectangle is dropped, so nothing owed lies where no paint
// can reach it; a paint takes off what it covers, whole or in part; and close rectangles are
// joined, the closest ones until at most eight remain, so the list stays small however long
// damage comes without a paint.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

// Whether `r` holds pixels: positive width and height (a NaN size holds none).
inline bool rect_has_area(const Rect& r) { return r.width > 0.0f && r.height > 0.0f; }

inline bool rect_contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
inline Rect rect_union(const Rect& a, const Rect& b) {
    const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const float r = std::max(a.x + a.width, b.x + b.width), btm = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, btm - t};
}
// Clips each rectangle to `bounds` and drops the empty ones.
void clip_rects(std::vector<Rect>& rects, const Rect& bounds);
// Drops rectangles that lie inside another of the list.
void drop_covered(std::vector<Rect>& rects);
// Joins rectangles lying close together, and the closest ones until at most `most` remain: each
// rectangle costs a walk through the view when repainted, a little more area costs little.
void join_close(std::vector<Rect>& rects, std::size_t most = 8);
// Replaces the rectangles by their parts outside every rectangle of `cut`.
void subtract_rects(std::vector<Rect>& rects, const std::vector<Rect>& cut);

class DamageList {
public:
    // Adds the parts of `rects` inside `window`.
    void add(const std::vector<Rect>& rects, const Rect& window);
    // Drops what lies outside `window` (it shrank).
    void clip(const Rect& window) { clip_rects(rects_, window); }
    // A paint covered `painted`: what of the list lies under them is no longer owed.
    void cover(const std::vector<Rect>& painted);
    // Takes off and returns the rectangles a paint covered whole (`covered` says which).
    template <typename Covered>
    std::vector<Rect> take_covered(Covered&& covered) {
        std::vector<Rect> taken, kept;
        for (const Rect& r : rects_) (covered(r) ? taken : kept).push_back(r);
        rects_ = std::move(kept);
        return taken;
    }
    void clear() { rects_.clear(); }
    bool empty() const { return rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }

private:
    std::vector<Rect> rects_;
};

}  // namespace runtime
