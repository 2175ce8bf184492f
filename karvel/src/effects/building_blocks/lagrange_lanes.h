#pragma once
// DelayLine's third-order Lagrange interpolation, four reads at a time: the same float
// operations in the same order as the scalar read, so a block path gives the bits of the
// sample-by-sample one.
#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects {

// The weights of s(i-1)..s(i+2) at fraction x, lane by lane.
struct LagrangeWeights {
    lanes::F4 w0, w1, w2, w3;
};

KARVEL_LANES_INLINE LagrangeWeights lagrange_weights(lanes::F4 x) noexcept {
    const lanes::F4 one = lanes::splat(1.0f);
    const lanes::F4 sign = lanes::splat(-0.0f);  // -x flips the sign bit, as the scalar negation
    const lanes::F4 sixth = lanes::splat(1.0f / 6.0f);
    const lanes::F4 half = lanes::splat(0.5f);
    const lanes::F4 tp1 = x + one;
    const lanes::F4 tm1 = x - one;
    const lanes::F4 tm2 = x - lanes::splat(2.0f);
    return {(x ^ sign) * tm1 * tm2 * sixth, tp1 * tm1 * tm2 * half, (tp1 ^ sign) * x * tm2 * half, tp1 * x * tm1 * sixth};
}

KARVEL_LANES_INLINE lanes::F4 lagrange_apply(const LagrangeWeights& w, lanes::F4 y0, lanes::F4 y1, lanes::F4 y2,
                                             lanes::F4 y3) noexcept {
    return ((w.w0 * y0 + w.w1 * y1) + w.w2 * y2) + w.w3 * y3;
}

KARVEL_LANES_INLINE lanes::F4 lagrange_lanes(lanes::F4 x, lanes::F4 y0, lanes::F4 y1, lanes::F4 y2, lanes::F4 y3) noexcept {
    return lagrange_apply(lagrange_weights(x), y0, y1, y2, y3);
}

}  // namespace karvel::effects
