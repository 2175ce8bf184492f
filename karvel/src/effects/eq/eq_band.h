#pragma once
// One EQ band as the designs see it, and the biquad coefficients they produce.
#include <cstdint>

namespace karvel::effects {

enum class EqBandKind : std::int32_t {
    off = -1,
    low_cut = 0,
    low_shelf = 1,
    peak = 2,
    high_shelf = 3,
    high_cut = 4,
};

// Describes a band to design; also the cached description of the design a slot runs.
struct EqBand {
    EqBandKind kind = EqBandKind::off;
    float frequency = 0.0f;  // Hz
    float gain = 0.0f;       // dB, shelves and peak only
    float q = 0.0f;          // peak only

    friend bool operator==(const EqBand&, const EqBand&) = default;
};

// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]  (a0 normalised to 1).
struct BiquadCoeffs {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    bool all_finite() const;
    friend bool operator==(const BiquadCoeffs&, const BiquadCoeffs&) = default;
};

// The EQ's nine band settings, as they arrive smoothed from the settings snapshot.
struct EqSettings {
    float low_cut = 20.0f;     // Hz; 20 and below is off
    float low_freq = 120.0f;   // Hz
    float low_gain = 0.0f;     // dB
    float mid_freq = 1000.0f;  // Hz
    float mid_gain = 0.0f;     // dB
    float mid_q = 1.0f;
    float high_freq = 6000.0f;  // Hz
    float high_gain = 0.0f;     // dB
    float high_cut = 20000.0f;  // Hz; 20000 and above is off

    // Exact comparison: a NaN never equals.
    bool same_as(const EqSettings& o) const {
        return low_cut == o.low_cut && low_freq == o.low_freq && low_gain == o.low_gain && mid_freq == o.mid_freq &&
               mid_gain == o.mid_gain && mid_q == o.mid_q && high_freq == o.high_freq && high_gain == o.high_gain &&
               high_cut == o.high_cut;
    }
};

inline constexpr int k_eq_band_count = 5;

// The settings one slot's band is made from: the cuts read the frequency only, the shelves
// the frequency and gain, the peak all three (unread places stay 0).
struct EqSlotInputs {
    float frequency = 0.0f;
    float gain = 0.0f;
    float q = 0.0f;

    // Exact comparison: a NaN never equals, so a NaN setting redesigns its band every sample.
    bool same_as(const EqSlotInputs& o) const { return frequency == o.frequency && gain == o.gain && q == o.q; }
};

}  // namespace karvel::effects
