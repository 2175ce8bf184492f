#pragma once
// The reverbs' block paths work in pieces short enough that every read in a piece reaches back
// before it: a piece reads its lines as they stand and writes them at its end, and each
// sample's value is the one the sample-by-sample path gives.
#include <cstddef>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lagrange_lanes.h"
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

}  // namespace karvel::effects
