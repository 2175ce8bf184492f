#pragma once
// The EQ's magnitude response for one set of values, designed once and then read at any
// number of frequencies: what the EQ's curve display draws, one reading per pixel column.
// Pure; safe on any thread.
#include <array>

#include "karvel/src/effects/eq/eq_band.h"

namespace karvel::effects {

class EqResponse {
public:
    // The bands the values switch on, each designed exactly as the EQ runs it.
    EqResponse(const EqSettings& settings, double sample_rate);

    // The summed response in dB at a frequency (wet path only, Mix not applied); 0 when no
    // band is on.
    float db_at(double frequency) const;

private:
    struct Stage {
        bool on = false;
        BiquadCoeffs coeffs;
    };
    std::array<Stage, k_eq_band_count> stages_{};
    double sample_rate_ = 48000.0;
};

}  // namespace karvel::effects
