#pragma once
// One step of state-variable filters side by side, one filter per lane, with each lane's own
// coefficients: the arithmetic of Svf, the rotary's crossover stages and the distortion's
// Butterworth sections, lane for lane. States that are not both finite restart at 0 before
// the step; states that both decayed below 1e-24 are flushed after it.
#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects {

struct SvfLanes {
    lanes::F4 s1, s2;      // integrator states
    lanes::F4 a1, a2, a3;  // 1 / (1 + g (g + k)), g a1, g a2

    // Band-pass and low-pass outputs for input x.
    KARVEL_LANES_INLINE void step(lanes::F4 x, lanes::F4& low, lanes::F4& band) noexcept {
        lanes::sanitize_pair(s1, s2);
        const lanes::F4 e = x - s2;
        band = a1 * s1 + a2 * e;
        low = s2 + a2 * s1 + a3 * e;
        s1 = lanes::splat(2.0f) * band - s1;
        s2 = lanes::splat(2.0f) * low - s2;
        lanes::flush_tiny_pair(s1, s2);
    }
};

}  // namespace karvel::effects
