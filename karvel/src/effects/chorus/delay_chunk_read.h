#pragma once
// DelayLine::read for up to four consecutive samples at once, after all of their writes: lane
// k reads the ring as it stood right after the write of the k-th of the last `count` samples.
// The clamps, interpolation weights and sums run in four lanes, the taps are gathered sample
// by sample; equal bit for bit to reading after each write.
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/lagrange_lanes.h"
#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects {

// The delays d (one lane per sample) limited as DelayLine::read limits them.
KARVEL_LANES_INLINE lanes::F4 delay_chunk_limit(const DelayLine& ring, lanes::F4 d) noexcept {
    const std::size_t length = ring.length();
    const float max_read = static_cast<float>(length > 4 ? length - 3 : 1);
    return lanes::min(lanes::max(d, lanes::splat(1.0f)), lanes::splat(max_read));  // NaN lands on 1
}

// Whether delay_chunk_read may read these limited delays once the chunk is written (the
// ring full by then): no tap of an earlier sample reaches back to a slot that a later
// sample of the chunk has overwritten.
KARVEL_LANES_INLINE bool delay_chunk_readable(const DelayLine& ring, lanes::F4 limited) noexcept {
    const std::size_t length = ring.length();
    if (length < 8) return false;
    // Taps reach back to s(floor(d) + 2); three later writes must stay clear of them.
    return lanes::bits(lanes::lt(limited, lanes::splat(static_cast<float>(length - 5)))) == 0xf;
}

// The reads of `count` (1..4) samples written last, at limited delays that
// delay_chunk_readable accepted; lanes from count on are 0.
KARVEL_LANES_INLINE lanes::F4 delay_chunk_read(const DelayLine& ring, lanes::F4 limited, int count) noexcept {
    using lanes::F4;
    const lanes::I4 whole = lanes::truncate(limited);
    const F4 t = limited - lanes::to_float(whole);
    alignas(16) std::int32_t at[4];
    lanes::store(at, whole);
    const std::size_t n = ring.length();
    const float* p = ring.data();
    // Write position after sample k: the final one less the samples written after it.
    const std::size_t last = ring.write_position();
    // Row k holds s(i+2), s(i+1), s(i), s(i-1) of sample k (lowest address first).
    const auto row = [&](int k) {
        const std::size_t back = static_cast<std::size_t>(at[k]) + static_cast<std::size_t>(count - 1 - k);
        const std::size_t j = last >= back ? last - back : last + n - back;  // s(i-1) of sample k
        if (j >= 3) return lanes::load(p + (j - 3));
        const std::size_t j1 = j >= 1 ? j - 1 : j + n - 1;
        const std::size_t j2 = j >= 2 ? j - 2 : j + n - 2;
        return lanes::set(p[j + n - 3], p[j2], p[j1], p[j]);
    };
    F4 rows[4] = {lanes::zero(), lanes::zero(), lanes::zero(), lanes::zero()};
    if (count == 4) {
        // Every sample's s(i-1) position at once (exact in floats: rings are far below 2^24).
        F4 j = lanes::splat(static_cast<float>(last)) - (lanes::to_float(whole) + lanes::set(3.0f, 2.0f, 1.0f, 0.0f));
        j = j + (lanes::lt(j, lanes::zero()) & lanes::splat(static_cast<float>(n)));
        if (lanes::bits(lanes::ge(j, lanes::splat(3.0f))) == 0xf) {
            alignas(16) std::int32_t from[4];
            lanes::store(from, lanes::truncate(j - lanes::splat(3.0f)));
            rows[0] = lanes::load(p + from[0]);
            rows[1] = lanes::load(p + from[1]);
            rows[2] = lanes::load(p + from[2]);
            rows[3] = lanes::load(p + from[3]);
        } else {
            for (int k = 0; k < 4; ++k) rows[k] = row(k);
        }
    } else {
        for (int k = 0; k < count; ++k) rows[k] = row(k);
    }
    lanes::transpose(rows[0], rows[1], rows[2], rows[3]);
    const F4 y3 = rows[0];
    const F4 y2 = rows[1];
    const F4 y1 = rows[2];
    const F4 y0 = rows[3];
    return lagrange_lanes(t, y0, y1, y2, y3);
}

}  // namespace karvel::effects
