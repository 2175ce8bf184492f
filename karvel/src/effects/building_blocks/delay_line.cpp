/*
 * Sizes the ring and holds the tap-by-tap slow path of read().
 */
#include "karvel/src/effects/building_blocks/delay_line.h"

namespace karvel::effects {

void DelayLine::prepare(std::size_t length) {
    samples_.assign(length < 1 ? 1 : length, 0.0f);
    const std::size_t n = samples_.size();
    // Length 8 gives 5, so i + 2 reaches at most 7, the oldest tap.
    max_read_ = static_cast<float>(n > 4 ? n - 3 : 1);
    write_pos_ = 0;
    filled_ = 0;
}

// read() passes i >= 1, so i - 1 cannot underflow.
float DelayLine::read_partly_filled(std::size_t i, float t) const noexcept {
    return interpolate(t, tap(i - 1), tap(i), tap(i + 1), tap(i + 2));
}

}  // namespace karvel::effects
