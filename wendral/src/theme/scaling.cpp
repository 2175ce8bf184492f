/*
 * Derives a scale from the window's room and hands out spacing units rounded to whole pixels at
 * that scale. scaled_root_view stores the scale in a per-thread slot, runs the build and then
 * restores the old value. The unit functions read that slot at each call, so their results hold
 * only for the build they were read in.
 */
#include "wendral/src/theme/scaling.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/util/numeric.h"

namespace wendral::theme {

float editor_zoom_for_size(float w, float h, float bw, float bh) {
    // Negated comparisons also catch a NaN base, which `bw <= 0` would let through.
    if (!(bw > 0.0f) || !(bh > 0.0f)) return 1.0f;
    const float rw = w / bw, rh = h / bh;
    float s;
    if (std::isnan(rw))
        s = rh;
    else if (std::isnan(rh))
        s = rw;
    else
        s = std::min(rw, rh);
    if (!std::isfinite(s)) return 1.0f;
    return std::clamp(s, 1.0f, k_max_ui_scale);
}

float& ui_scale() {
    thread_local float scale = 1.0f;
    return scale;
}

namespace {
// At scale 1.1, unit6 is 6.6 and becomes 7.
float unit(float px) { return static_cast<float>(karvel::num::round_saturating<int>(px * ui_scale())); }
}  // namespace

float unit16() { return unit(16.0f); }
float unit12() { return unit(12.0f); }
float unit10() { return unit(10.0f); }
float unit8() { return unit(8.0f); }
float unit6() { return unit(6.0f); }
float unit4() { return unit(4.0f); }

runtime::Element scaled_root_view(const std::function<runtime::Element()>& build, runtime::Size base,
                                  runtime::Size available) {
    const float s = editor_zoom_for_size(available.width, available.height, base.width, base.height);
    // The destructor restores the scale even when build throws, and lets calls nest.
    struct Restore {
        float saved;
        ~Restore() { ui_scale() = saved; }
    } restore{ui_scale()};
    ui_scale() = s;
    return build();
}

}  // namespace wendral::theme
