#pragma once
// DelayLine::read of two rings side by side (lane 0 the first ring, lane 1 the second): the
// clamps, interpolation weights and sums in lanes, the taps gathered ring by ring. Equal bit
// for bit to two separate reads.
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lagrange_lanes.h"
#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects {

// s(i+2), s(i+1), s(i), s(i-1) of a read at whole delay i (lowest lane first); taps from
// before the last clear read 0, as DelayLine::read has them.
KARVEL_LANES_INLINE lanes::F4 delay_taps(const DelayLine& ring, std::size_t i) noexcept {
    const std::size_t n = ring.length();
    const std::size_t w = ring.write_position();
    const std::size_t j = w >= i ? w - i : w + n - i;  // s(i-1)
    if (i + 2 < ring.filled() && j >= 3) return lanes::load(ring.data() + (j - 3));
    return lanes::set(ring.tap(i + 2), ring.tap(i + 1), ring.tap(i), ring.tap(i - 1));
}

// The two rings must have one length; lanes 2 and 3 are 0.
KARVEL_LANES_INLINE lanes::F4 delay_pair_read(const DelayLine& a, const DelayLine& b, float da, float db) noexcept {
    using lanes::F4;
    const std::size_t length = a.length();
    const float max_read = static_cast<float>(length > 4 ? length - 3 : 1);
    const F4 d = lanes::min(lanes::max(lanes::set(da, db, 1.0f, 1.0f), lanes::splat(1.0f)), lanes::splat(max_read));
    const lanes::I4 whole = lanes::truncate(d);
    const F4 t = d - lanes::to_float(whole);
    alignas(16) std::int32_t at[4];
    lanes::store(at, whole);
    F4 y3 = delay_taps(a, static_cast<std::size_t>(at[0]));
    F4 y2 = delay_taps(b, static_cast<std::size_t>(at[1]));
    F4 y1 = lanes::zero();
    F4 y0 = lanes::zero();
    lanes::transpose(y3, y2, y1, y0);
    return lagrange_lanes(t, y0, y1, y2, y3);
}

}  // namespace karvel::effects
