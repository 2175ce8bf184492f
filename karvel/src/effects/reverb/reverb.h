#pragma once
#include <cstddef>

#include "karvel/src/effects/fx_settings.h"
#include "karvel/src/effects/stereo_sample.h"

namespace karvel::effects {

class Reverb {
public:
    void prepare(float, std::size_t) {}
    void reset() noexcept {}
    StereoSample process(StereoSample in, const FxSettings&) noexcept { return in; }
    void set_predelay(float) noexcept {}
};

}  // namespace karvel::effects
