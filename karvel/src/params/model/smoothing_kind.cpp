/*
 * Turns a smoothing time into a number of samples and names the curve that shapes the ramp,
 * looking through the oversampling wrapper to the kind it holds.
 */
#include "karvel/src/params/model/smoothing_kind.h"

#include <cmath>

#include "karvel/src/util/numeric.h"

namespace karvel::params {

SmoothingKind SmoothingKind::oversampling_scaled(std::shared_ptr<std::atomic<float>> factor, const SmoothingKind& inner) {
    return {Mode::oversampling_scaled, 0.0f, std::move(factor), std::make_shared<const SmoothingKind>(inner)};
}

std::uint32_t SmoothingKind::steps(float sample_rate) const {
    switch (mode) {
        case Mode::none: return 1;
        case Mode::linear:
        case Mode::logarithmic:
        case Mode::exponential: {
            // 10 ms at 48000 Hz gives 480 steps. A time under half a sample rounds to 0, and
            // ParamSmoother::next() then returns the target at once.
            const double s = std::round(static_cast<double>(sample_rate) * time_ms / 1000.0);
            return num::saturating_cast<std::uint32_t>(s);
        }
        case Mode::oversampling_scaled: {
            const float f = factor ? factor->load(std::memory_order_relaxed) : 1.0f;
            // Recursive, so nested wrappers multiply their factors together.
            return inner ? inner->steps(sample_rate * f) : 1;
        }
    }
    return 1;
}

SmoothingKind::Mode SmoothingKind::effective_mode() const {
    if (mode == Mode::oversampling_scaled) return inner ? inner->effective_mode() : Mode::none;
    return mode;
}

}  // namespace karvel::params
