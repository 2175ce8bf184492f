#include "karvel/src/effects/building_blocks/delay_line.h"

namespace karvel::effects {

void DelayLine::prepare(std::size_t length) {
    samples_.assign(length < 1 ? 1 : length, 0.0f);
    write_pos_ = 0;
    filled_ = 0;
}

}  // namespace karvel::effects
