#pragma once
// The delay elements the three reverberators are built from: a line of fixed length n on a
// ring of n + 4 samples, and the allpass built on it. Every stored value is flushed, which
// keeps denormals and non-finite values out of the feedback loops.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "karvel/src/effects/building_blocks/delay_line.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

// A tuning length given at `reference_rate`, scaled to `sample_rate`: rounded half away
// from zero, saturating, at least 2.
inline std::size_t scaled_reverb_length(double length, double sample_rate, double reference_rate) {
    const auto n = num::round_saturating<std::uint64_t>(length * sample_rate / reference_rate);
    return static_cast<std::size_t>(n < 2 ? 2 : n);
}

// A line of `delay` samples: reading s(delay - 1) before this sample's write makes the loop
// exactly `delay` samples long.
struct ReverbLine {
    DelayLine ring;
    std::size_t delay = 2;

    // Ring of n + 4 samples (n at least 2).
    void prepare(std::size_t n) {
        delay = n < 2 ? 2 : n;
        ring.prepare(delay + 4);
    }
    // The sample written `delay` writes before the one about to be written.
    float last() const noexcept { return ring.tap(delay - 1); }
    void push(float x) noexcept { ring.write(flush_to_zero(x)); }
    // s(min(k, length - 1)): a fixed tap inside the line.
    float at(std::size_t k) const noexcept {
        const std::size_t top = ring.length() - 1;
        return ring.tap(k < top ? k : top);
    }
    void clear() noexcept { ring.clear(); }
};

// v = x + c d, output d - c v (the diffusers of the hall and the plate).
struct ReverbAllpass {
    ReverbLine line;
    float coefficient = 0.0f;

    float process(float x) noexcept {
        const float d = line.last();
        const float v = x + coefficient * d;
        line.push(v);
        return d - coefficient * v;
    }
};

}  // namespace karvel::effects
