/*
 * Lets delay lines be read and filtered four samples at a time: one function finds or assembles a
 * contiguous run of past samples, the other runs an allpass over it and writes the ring only after
 * its reads.
 */
#include "karvel/src/effects/reverb/line_pieces.h"

#include <algorithm>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"

namespace karvel::effects {

const float* read_back_run(const DelayLine& ring, std::size_t k0, float* scratch, std::size_t n) noexcept {
    const std::size_t steps = (n + 3) & ~std::size_t{3};
    if (k0 < ring.filled()) {
        // s(k0) sits at (write position - 1 - k0) modulo the length; the later ones follow it.
        const std::size_t length = ring.length();
        // With length 16, write position 5 and k0 = 7 the run starts at 13. Six samples need eight
        // slots, which would pass the end, so 13 to 15 and then 0 to 2 go to scratch.
        std::size_t start = ring.write_position() + length - 1 - k0;
        if (start >= length) start -= length;
        if (start + steps <= length) return ring.data() + start;
        const std::size_t first = std::min(n, length - start);
        std::copy_n(ring.data() + start, first, scratch);
        std::copy_n(ring.data(), n - first, scratch + first);
    } else {
        for (std::size_t t = 0; t < n; ++t) scratch[t] = ring.tap(k0 - t);
    }
    std::fill(scratch + n, scratch + steps, 0.0f);
    return scratch;
}

void allpass_piece(ReverbAllpass& ap, float* x, std::size_t n) noexcept {
    alignas(16) float scratch[k_reverb_piece + 4];
    alignas(16) float v[k_reverb_piece + 4];
    const float* d = read_back_run(ap.line.ring, ap.line.delay - 1, scratch, n);
    const lanes::F4 c = lanes::splat(ap.coefficient);
    for (std::size_t t = 0; t < n; t += 4) {
        const lanes::F4 xv = lanes::load(x + t);
        const lanes::F4 dv = lanes::load(d + t);
        const lanes::F4 sum = xv + c * dv;
        lanes::store(v + t, lanes::flush_to_zero(sum));
        lanes::store(x + t, dv - c * sum);
    }
    // The write comes last because d may point into this ring; only n values go in, without the
    // padding.
    ap.line.ring.write_block(v, n);
}

}  // namespace karvel::effects
