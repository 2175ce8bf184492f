#pragma once
// The device pixels a widget's drawing paints over completely with opaque colour, so that
// what lay under them before no longer shows. A container asks its child for them before it
// fills a large background and leaves them out of the fill: they would only be painted over.
// Only certain pixels go in (wholly inside an opaque fill drawn at full coverage); a widget
// that adds nothing is always right, it only makes the fill under it cost more.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

// Device pixels [x0, x1) x [y0, y1), counted from the canvas's origin at its device scale.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(const PixelBox& o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
    PixelBox intersection(const PixelBox& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct OpaqueCover {
    float scale = 1.0f;  // device pixels per logical pixel of the canvas the boxes belong to
    std::vector<PixelBox> boxes;

    // The device pixels lying wholly inside `r` (logical pixels); empty when none do or `r`
    // is not a number. An edge within 1/1024 of a pixel boundary counts as on it: the
    // renderer places edges to 1/256 of a pixel, rounded.
    PixelBox inside(const Rect& r) const {
        constexpr float slack = 1.0f / 1024.0f;
        const float l = r.x * scale, t = r.y * scale, rr = (r.x + r.width) * scale, b = (r.y + r.height) * scale;
        constexpr float beyond = 1.0e7f;  // ("far" is a macro in the Windows headers)
        if (!(std::abs(l) < beyond && std::abs(t) < beyond && std::abs(rr) < beyond && std::abs(b) < beyond)) return {};
        return {static_cast<int>(std::ceil(l - slack)), static_cast<int>(std::ceil(t - slack)),
                static_cast<int>(std::floor(rr + slack)), static_cast<int>(std::floor(b + slack))};
    }
    // Adds the device pixels wholly inside `r`.
    void add_inside(const Rect& r) {
        const PixelBox p = inside(r);
        if (!p.empty()) boxes.push_back(p);
    }
    // Keeps of the boxes from `first` on only their parts drawn in full through a clip to `r`:
    // wholly inside it and off its outermost ring of device pixels, which the renderer may
    // draw at a little less than full coverage even where the clip runs on pixel boundaries.
    void clip_from(std::size_t first, const Rect& r) {
        PixelBox keep = inside(r);
        keep = {keep.x0 + 1, keep.y0 + 1, keep.x1 - 1, keep.y1 - 1};
        std::size_t out = first;
        for (std::size_t i = first; i < boxes.size(); ++i) {
            const PixelBox p = boxes[i].intersection(keep);
            if (!p.empty()) boxes[out++] = p;
        }
        boxes.resize(out);
    }
    // Drops the boxes from `first` on that lie inside `outer` (a card's box holds the boxes
    // of what it contains), so the list stays short.
    void drop_inside(std::size_t first, const PixelBox& outer) {
        if (outer.empty()) return;
        const auto from = boxes.begin() + static_cast<std::ptrdiff_t>(first);
        boxes.erase(std::remove_if(from, boxes.end(), [&](const PixelBox& p) { return outer.contains(p); }), boxes.end());
    }
};

}  // namespace runtime
