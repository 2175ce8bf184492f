#include "karvel/src/effects/building_blocks/delay_line.h"

#include <cmath>

namespace karvel::effects {

void DelayLine::prepare(std::size_t length) {
    samples_.assign(length < 1 ? 1 : length, 0.0f);
    write_pos_ = 0;
    filled_ = 0;
}

float DelayLine::read(float d) const noexcept {
    const std::size_t n = samples_.size();
    const std::size_t upper = n > 4 ? n - 3 : 1;
    d = std::fmax(d, 1.0f);  // NaN lands on 1
    d = std::fmin(d, static_cast<float>(upper));
    const auto i = static_cast<std::size_t>(d);
    const float t = d - static_cast<float>(i);

    const float y0 = tap(i - 1);
    const float y1 = tap(i);
    const float y2 = tap(i + 1);
    const float y3 = tap(i + 2);

    const float tp1 = t + 1.0f;
    const float tm1 = t - 1.0f;
    const float tm2 = t - 2.0f;
    const float w0 = -t * tm1 * tm2 * (1.0f / 6.0f);
    const float w1 = tp1 * tm1 * tm2 * 0.5f;
    const float w2 = -tp1 * t * tm2 * 0.5f;
    const float w3 = tp1 * t * tm1 * (1.0f / 6.0f);
    return ((w0 * y0 + w1 * y1) + w2 * y2) + w3 * y3;
}

}  // namespace karvel::effects
