#pragma once
// The reverbs' block paths work in pieces short enough that every read in a piece reaches back
// before it: a piece reads its lines as they stand and writes them at its end, and each
// sample's value is the one the sample-by-sample path gives.
#include <cstddef>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/reverb/reverb_line.h"

namespace karvel::effects {

// The longest piece.
inline constexpr std::size_t k_reverb_piece = 64;

// What a reader k0 samples back sees over a piece of n samples (n at most k0 + 1): element t is
// s(k0 - t) as the ring stands, 0 where it predates the last clear. Points into the ring when
// the run lies there whole, else into `scratch` (k_reverb_piece + 4 floats); either way four
// floats can be read at every t below n.
const float* read_back_run(const DelayLine& ring, std::size_t k0, float* scratch, std::size_t n) noexcept;

// ReverbAllpass::process over a piece of x, in place (n at most the allpass's delay; x padded
// to whole steps of four).
void allpass_piece(ReverbAllpass& ap, float* x, std::size_t n) noexcept;

// DelayLine's third-order Lagrange interpolation at fraction x over s(i-1)..s(i+2), lane by lane
// with the same float operations.
KARVEL_LANES_INLINE lanes::F4 lagrange_lanes(lanes::F4 x, lanes::F4 y0, lanes::F4 y1, lanes::F4 y2, lanes::F4 y3) noexcept {
    const lanes::F4 one = lanes::splat(1.0f);
    const lanes::F4 sign = lanes::splat(-0.0f);  // -x flips the sign bit, as the scalar negation
    const lanes::F4 sixth = lanes::splat(1.0f / 6.0f);
    const lanes::F4 half = lanes::splat(0.5f);
    const lanes::F4 tp1 = x + one;
    const lanes::F4 tm1 = x - one;
    const lanes::F4 tm2 = x - lanes::splat(2.0f);
    const lanes::F4 w0 = (x ^ sign) * tm1 * tm2 * sixth;
    const lanes::F4 w1 = tp1 * tm1 * tm2 * half;
    const lanes::F4 w2 = (tp1 ^ sign) * x * tm2 * half;
    const lanes::F4 w3 = tp1 * x * tm1 * sixth;
    return ((w0 * y0 + w1 * y1) + w2 * y2) + w3 * y3;
}

}  // namespace karvel::effects
