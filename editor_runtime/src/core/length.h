#pragma once
// How much room a widget asks for along one axis, and the limits a parent lays it out in.
#include <algorithm>
#include <cstdint>

#include "editor_runtime/src/core/geometry.h"

namespace runtime {

struct Length {
    enum class Kind : std::uint8_t { fixed, fill, portion, shrink };
    Kind kind = Kind::shrink;
    float value = 0.0f;  // pixels for fixed, share for portion

    static Length fixed(float px) { return {Kind::fixed, std::max(px, 0.0f)}; }
    static Length fill() { return {Kind::fill, 1.0f}; }
    static Length portion(std::uint16_t share) { return {Kind::portion, static_cast<float>(share)}; }
    static Length shrink() { return {Kind::shrink, 0.0f}; }

    bool fills() const { return kind == Kind::fill || kind == Kind::portion; }
    // The share of the remaining room a filling length takes.
    float fill_share() const { return kind == Kind::fill ? 1.0f : kind == Kind::portion ? value : 0.0f; }
};

struct SizeHint {
    Length width;
    Length height;
};

struct Limits {
    Size min;
    Size max;

    static Limits loose(Size max) { return {{0.0f, 0.0f}, max}; }
    Size clamp(Size s) const {
        return {std::clamp(s.width, min.width, std::max(min.width, max.width)),
                std::clamp(s.height, min.height, std::max(min.height, max.height))};
    }
    Limits shrink(const Padding& p) const {
        return {{std::max(min.width - p.horizontal(), 0.0f), std::max(min.height - p.vertical(), 0.0f)},
                {std::max(max.width - p.horizontal(), 0.0f), std::max(max.height - p.vertical(), 0.0f)}};
    }
    // Limits narrowed by a widget's own lengths: fixed pins the axis, fill takes the maximum.
    Limits resolve(const SizeHint& hint) const {
        Limits l = *this;
        auto axis = [](Length len, float& lo, float& hi) {
            if (len.kind == Length::Kind::fixed) {
                const float v = std::clamp(len.value, lo, std::max(lo, hi));
                lo = hi = v;
            } else if (len.fills()) {
                lo = hi;
            }
        };
        axis(hint.width, l.min.width, l.max.width);
        axis(hint.height, l.min.height, l.max.height);
        return l;
    }
};

}  // namespace runtime
