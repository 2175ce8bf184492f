#include "editor_runtime/src/core/damage_list.h"

#include <algorithm>

namespace runtime {

void clip_rects(std::vector<Rect>& rects, const Rect& bounds) {
    std::vector<Rect> kept;
    kept.reserve(rects.size());
    for (const Rect& r : rects) {
        // An intersection that misses keeps its position with a zero size: dropped here.
        const Rect in = r.intersection(bounds);
        if (rect_has_area(in)) kept.push_back(in);
    }
    rects = std::move(kept);
}

void drop_covered(std::vector<Rect>& rects) {
    std::vector<Rect> kept;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < rects.size() && !covered; ++j)
            covered = j != i && rect_contains(rects[j], rects[i]) && (!(rects[j] == rects[i]) || j < i);
        if (!covered) kept.push_back(rects[i]);
    }
    rects = std::move(kept);
}

void join_close(std::vector<Rect>& rects, std::size_t most) {
    const auto waste = [](const Rect& a, const Rect& b) {
        const Rect u = rect_union(a, b);
        return u.width * u.height - a.width * a.height - b.width * b.height;
    };
    constexpr float k_free = 64.0f * 64.0f;  // logical pixels a join may add and still pay
    // The waste of every pair is kept (upper triangle, by each rectangle's first place) and
    // only a joined rectangle's pairs are worked out again: the joins come in the same order
    // as when every pair is worked out on every round, at a fraction of the cost.
    const std::size_t n = rects.size();
    std::vector<float> wasted(n * n);
    std::vector<std::size_t> place(n);
    for (std::size_t i = 0; i < n; ++i) {
        place[i] = i;
        for (std::size_t j = i + 1; j < n; ++j) wasted[i * n + j] = waste(rects[i], rects[j]);
    }
    for (;;) {
        std::size_t bi = 0, bj = 0;
        float best = 0.0f;
        bool found = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const float w = wasted[place[i] * n + place[j]];
                if (!found || w < best) best = w, bi = i, bj = j, found = true;
            }
        if (!found || (best > k_free && rects.size() <= most)) break;
        rects[bi] = rect_union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
        place.erase(place.begin() + static_cast<std::ptrdiff_t>(bj));
        for (std::size_t k = 0; k < rects.size(); ++k) {
            if (k == bi) continue;
            const std::size_t lo = std::min(place[k], place[bi]), hi = std::max(place[k], place[bi]);
            wasted[lo * n + hi] = k < bi ? waste(rects[k], rects[bi]) : waste(rects[bi], rects[k]);
        }
    }
    drop_covered(rects);
}

void subtract_rects(std::vector<Rect>& rects, const std::vector<Rect>& cut) {
    for (const Rect& c : cut) {
        std::vector<Rect> rest;
        for (const Rect& r : rects) {
            const Rect in = r.intersection(c);
            if (!rect_has_area(in)) {
                rest.push_back(r);
                continue;
            }
            // Up to four pieces around the cut: the bands above and below, then left and right.
            const float right = r.x + r.width, bottom = r.y + r.height;
            const float in_right = in.x + in.width, in_bottom = in.y + in.height;
            const Rect pieces[] = {{r.x, r.y, r.width, in.y - r.y},
                                   {r.x, in_bottom, r.width, bottom - in_bottom},
                                   {r.x, in.y, in.x - r.x, in.height},
                                   {in_right, in.y, right - in_right, in.height}};
            for (const Rect& p : pieces)
                if (rect_has_area(p)) rest.push_back(p);
        }
        rects = std::move(rest);
    }
}

void DamageList::add(const std::vector<Rect>& rects, const Rect& window) {
    std::vector<Rect> in = rects;
    clip_rects(in, window);
    if (in.empty()) return;
    rects_.insert(rects_.end(), in.begin(), in.end());
    join_close(rects_);
}

void DamageList::cover(const std::vector<Rect>& painted) {
    subtract_rects(rects_, painted);
    join_close(rects_);
}

}  // namespace runtime
