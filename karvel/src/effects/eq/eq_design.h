#pragma once
// Biquad designs for the EQ bands, the distortion's presence shelf and the rotary horn.
// Pure functions in double precision; safe to call from any thread.
//
// The EQ's peak, shelves and high cut use magnitude-matched second-order designs: poles by
// impulse invariance, numerators solved so that the digital magnitude matches the analog
// prototype at chosen frequencies, which avoids the bilinear transform's cramping near
// Nyquist. Where a matched solution does not exist the bilinear cookbook design is used.
#include <array>

#include "karvel/src/effects/eq/eq_band.h"

namespace karvel::effects {

// Cookbook (bilinear) designs for all five kinds; an off band gives the identity.
// Frequencies are clamped to [10, 0.49 sr].
BiquadCoeffs design_band(const EqBand& band, double sample_rate);

struct ShelfDesign {
    bool ok = false;
    BiquadCoeffs coeffs;
};

// Matched shelf (high when `high`, else low). Identity when the gain is next to 0 dB;
// ok == false when the matched solution does not exist.
ShelfDesign design_shelf(double frequency, double gain_db, double sample_rate, bool high);

// The part of the matched shelf that depends on frequency and rate only, so a shelf whose
// gain moves (modulation) is redesigned without its sines and square roots.
struct ShelfTerms {
    double nu4 = 0.0;  // normalised frequency to the 4th
    double p4 = 0.0;   // match points to the 4th
    double q4 = 0.0;
    double sp = 0.0;  // sin^2 of the match points
    double sq = 0.0;
};
ShelfTerms shelf_terms(double frequency, double sample_rate);
ShelfDesign design_shelf(const ShelfTerms& terms, double gain_db, bool high);

// design_eq_band for a shelf band whose frequency terms are already known.
BiquadCoeffs design_eq_shelf(const EqBand& band, const ShelfTerms& terms, double sample_rate);

// Matched peak and matched low-pass; ok == false when no solution exists.
ShelfDesign design_matched_peak(double frequency, double gain_db, double q, double sample_rate);

// The part of the matched peak that depends on gain and Q only, so a peak whose frequency
// moves (modulation) is redesigned without its exponential.
struct PeakTerms {
    double g = 1.0;     // linear gain
    double zeta = 0.0;  // damping of the poles
};
PeakTerms peak_terms(double gain_db, double q);
ShelfDesign design_matched_peak(double frequency, const PeakTerms& terms, double sample_rate);
// design_eq_band for a peak band whose gain and Q terms are already known.
BiquadCoeffs design_eq_peak(const EqBand& band, const PeakTerms& terms, double sample_rate);
ShelfDesign design_matched_lowpass(double frequency, double sample_rate);

// The design the EQ runs (and its curve display draws): matched where it exists, else
// the cookbook design of the same kind.
BiquadCoeffs design_eq_band(const EqBand& band, double sample_rate);

// Which bands the nine settings switch on, in slot order low cut, low shelf, peak,
// high shelf, high cut.
std::array<EqBand, k_eq_band_count> eq_band_descriptors(const EqSettings& settings);

// One slot of those: the settings it reads, and the band they switch on.
inline EqSlotInputs eq_slot_inputs(const EqSettings& s, int slot) {
    switch (slot) {
        case 0: return {s.low_cut, 0.0f, 0.0f};
        case 1: return {s.low_freq, s.low_gain, 0.0f};
        case 2: return {s.mid_freq, s.mid_gain, s.mid_q};
        case 3: return {s.high_freq, s.high_gain, 0.0f};
        default: return {s.high_cut, 0.0f, 0.0f};
    }
}
EqBand eq_band_descriptor(int slot, const EqSlotInputs& inputs);
// Whether a shelf or peak gain switches its band on (whatever its frequency and Q).
bool eq_gain_switches_on(float gain_db);

// Squared magnitude of a biquad at frequency f.
double biquad_power(const BiquadCoeffs& c, double frequency, double sample_rate);

// The EQ's magnitude response in dB at one frequency (wet path only, Mix not applied).
float eq_response_db(const EqSettings& settings, double frequency, double sample_rate);

}  // namespace karvel::effects
