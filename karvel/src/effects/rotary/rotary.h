#pragma once
#include <cstddef>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class Rotary {
public:
    void prepare(float, std::size_t) {}
    void reset() noexcept {}
    StereoSample process(StereoSample in, const FxSettings&) noexcept { return in; }
    double horn_phase() const noexcept { return 0.0; }
    double drum_phase() const noexcept { return 0.0; }
};

}  // namespace karvel::effects
