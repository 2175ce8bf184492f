#pragma once
#include <algorithm>
#include <cmath>

#include "editor_runtime/src/core/color.h"

namespace wendral::widgets {

// Each channel (alpha too) a + (b - a) * t, t clamped to 0..1 (NaN counts as 0).
inline runtime::Color lerp_color(runtime::Color a, runtime::Color b, float t) {
    const float u = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a + (b.a - a.a) * u};
}

}  // namespace wendral::widgets
