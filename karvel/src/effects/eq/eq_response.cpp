/*
 * Designs one biquad per switched-on band at construction, so a reading at any frequency only adds
 * up the stages' decibels.
 */
#include "karvel/src/effects/eq/eq_response.h"

#include <cmath>

#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

EqResponse::EqResponse(const EqSettings& settings, double sample_rate) : sample_rate_(sample_rate) {
    const auto bands = eq_band_descriptors(settings);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // The slot keeps its default on == false, which db_at skips.
        if (bands[i].kind == EqBandKind::off) continue;
        stages_[i] = {true, design_eq_band(bands[i], sample_rate)};
    }
}

// The floor of 1e-24 limits a stage to 10 * log10(1e-24) = -240 dB, so zero power never gives
// minus infinity.
float EqResponse::db_at(double frequency) const {
    // Bands in series multiply their powers, so their decibels add. With no band on, the result is
    // -0.0, which compares equal to 0.
    double db = -0.0;
    for (const Stage& s : stages_) {
        if (!s.on) continue;
        // max that also maps a NaN power to the floor
        db += 10.0 * std::log10(num::max_ignore_nan(biquad_power(s.coeffs, frequency, sample_rate_), 1e-24));
    }
    return static_cast<float>(db);
}

}  // namespace karvel::effects
