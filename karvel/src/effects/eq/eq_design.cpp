/*
 * Turns EQ settings into biquad coefficients in two stages: a slot's inputs become a band
 * description, with neutral or unusable settings switched off, and the description becomes a
 * filter. High cut, peak and shelves first try a design that works on the squared magnitude; if it
 * finds no real solution or a coefficient is not finite, the bilinear design in design_band takes
 * over, which also serves the low cut directly. Terms that depend only on a shelf's frequency, or
 * on a peak's gain and Q, can be computed beforehand and passed in. The functions keep no state
 * between calls.
 */
#include "karvel/src/effects/eq/eq_design.h"

#include <cmath>
#include <numbers>

#include "karvel/src/effects/eq/eq_response.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr double k_pi = std::numbers::pi;
constexpr double k_sqrt2 = std::numbers::sqrt2;

// Band frequencies are limited to [10, 0.49 sr] in every design (a NaN lands on 10).
double clamp_frequency(double frequency, double sample_rate) {
    // The limits keep w strictly between 0 and pi, so the sine terms the designs divide by stay
    // above zero. At 48000 Hz the upper limit is 23520 Hz.
    return num::clamp_ignore_nan(frequency, 10.0, 0.49 * sample_rate);
}

// 10^(db / div) as one exp (a pow call costs about twice as much).
double db_to_linear(double db, double div) { return std::exp(db * (std::numbers::ln10 / div)); }

BiquadCoeffs identity() { return BiquadCoeffs{1.0, 0.0, 0.0, 0.0, 0.0}; }

// Poles of a second-order analog prototype with damping zeta at w0, by impulse invariance.
struct Poles {
    double a1;
    double a2;
};

// Up to zeta = 1 the poles are a complex pair and the cosine applies; above it they are two real
// poles, whose sum takes the hyperbolic form. Both branches give -2r at zeta = 1, so a1 has no
// jump there.
Poles matched_poles(double w0, double zeta) {
    const double r = std::exp(-zeta * w0);
    const double a1 = zeta <= 1.0 ? -2.0 * r * std::cos(std::sqrt(1.0 - zeta * zeta) * w0)
                                  : -2.0 * r * std::cosh(std::sqrt(zeta * zeta - 1.0) * w0);
    return {a1, r * r};  // e^(-2 zeta w0)
}

// The shared terms of the matched designs: the denominator's power at DC, at Nyquist and
// its cross term, and the frequency weights at w0.
struct MatchTerms {
    // phi0 and phi1 are cos^2 and sin^2 of w0 / 2 and add up to 1; phi2 equals sin^2(w0), which
    // vanishes at DC and at Nyquist.
    double phi0, phi1, phi2;
    double big_a0, big_a1, big_a2;
};

// The sum big_a0 * phi0 + big_a1 * phi1 + big_a2 * phi2 is the denominator's squared magnitude at
// w0, the form in which the designs below state their conditions.
MatchTerms match_terms(double w0, const Poles& p) {
    MatchTerms t{};
    const double s = std::sin(w0 * 0.5);
    t.phi1 = s * s;
    t.phi0 = 1.0 - t.phi1;
    t.phi2 = 4.0 * t.phi0 * t.phi1;
    t.big_a0 = (1.0 + p.a1 + p.a2) * (1.0 + p.a1 + p.a2);
    t.big_a1 = (1.0 - p.a1 + p.a2) * (1.0 - p.a1 + p.a2);
    t.big_a2 = -4.0 * p.a2;
    return t;
}

}  // namespace

bool BiquadCoeffs::all_finite() const {
    return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) && std::isfinite(a2);
}

// Bilinear design with every coefficient divided by a0. It involves no square root of a solved
// quantity, so unlike the matched designs it has no failure result, which is why they can fall
// back on it. An off band passes the signal unchanged.
BiquadCoeffs design_band(const EqBand& band, double sample_rate) {
    const double w = 2.0 * k_pi * clamp_frequency(band.frequency, sample_rate) / sample_rate;
    const double c = std::cos(w);
    const double s = std::sin(w);
    BiquadCoeffs r;
    switch (band.kind) {
        case EqBandKind::low_cut: {
            const double alpha = s / k_sqrt2;
            const double a0 = 1.0 + alpha;
            r.b0 = (1.0 + c) / 2.0 / a0;
            r.b1 = -(1.0 + c) / a0;
            r.b2 = r.b0;
            r.a1 = -2.0 * c / a0;
            r.a2 = (1.0 - alpha) / a0;
            return r;
        }
        case EqBandKind::high_cut: {
            const double alpha = s / k_sqrt2;
            const double a0 = 1.0 + alpha;
            r.b0 = (1.0 - c) / 2.0 / a0;
            r.b1 = (1.0 - c) / a0;
            r.b2 = r.b0;
            r.a1 = -2.0 * c / a0;
            r.a2 = (1.0 - alpha) / a0;
            return r;
        }
        case EqBandKind::peak: {
            // The square root of the linear gain, since the peak reaches a * a at its centre: +12
            // dB gives a = 1.995 and a centre gain of 3.98.
            const double a = db_to_linear(band.gain, 40.0);
            const double alpha = s / (2.0 * num::max_ignore_nan(double(band.q), 0.1));
            const double a0 = 1.0 + alpha / a;
            r.b0 = (1.0 + alpha * a) / a0;
            r.b1 = -2.0 * c / a0;
            r.b2 = (1.0 - alpha * a) / a0;
            r.a1 = -2.0 * c / a0;
            r.a2 = (1.0 - alpha / a) / a0;
            return r;
        }
        case EqBandKind::low_shelf: {
            const double a = db_to_linear(band.gain, 40.0);
            const double alpha = s / k_sqrt2;
            const double k = 2.0 * std::sqrt(a) * alpha;
            const double a0 = (a + 1.0) + (a - 1.0) * c + k;
            r.b0 = a * ((a + 1.0) - (a - 1.0) * c + k) / a0;
            r.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0;
            r.b2 = a * ((a + 1.0) - (a - 1.0) * c - k) / a0;
            r.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0;
            r.a2 = ((a + 1.0) + (a - 1.0) * c - k) / a0;
            return r;
        }
        case EqBandKind::high_shelf: {
            const double a = db_to_linear(band.gain, 40.0);
            const double alpha = s / k_sqrt2;
            const double k = 2.0 * std::sqrt(a) * alpha;
            const double a0 = (a + 1.0) - (a - 1.0) * c + k;
            r.b0 = a * ((a + 1.0) + (a - 1.0) * c + k) / a0;
            r.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
            r.b2 = a * ((a + 1.0) + (a - 1.0) * c - k) / a0;
            r.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
            r.a2 = ((a + 1.0) - (a - 1.0) * c - k) / a0;
            return r;
        }
        case EqBandKind::off: break;
    }
    return identity();
}

// With b2 fixed at 0, two conditions settle the numerator: unity gain at DC and half power at w0.
// b0 + b1 equals sqrt(big_a0), which gives the first; b0 - b1 equals sqrt(b1_sq), the numerator's
// magnitude at Nyquist, which follows from the second.
ShelfDesign design_matched_lowpass(double frequency, double sample_rate) {
    const double w0 = 2.0 * k_pi * clamp_frequency(frequency, sample_rate) / sample_rate;
    const Poles p = matched_poles(w0, 1.0 / k_sqrt2);
    const MatchTerms t = match_terms(w0, p);
    // -3 dB at w0: half the denominator's power there.
    const double b1_sq = ((t.big_a0 * t.phi0 + t.big_a1 * t.phi1 + t.big_a2 * t.phi2) * 0.5 - t.big_a0 * t.phi0) / t.phi1;
    // Written as a negated comparison so that a NaN is rejected too, before the square root.
    if (!(b1_sq >= 0.0)) return {};
    ShelfDesign d{true, {}};
    const double sqrt_a0 = std::sqrt(t.big_a0);
    d.coeffs.b0 = (std::sqrt(b1_sq) + sqrt_a0) / 2.0;
    d.coeffs.b1 = sqrt_a0 - d.coeffs.b0;
    d.coeffs.b2 = 0.0;
    d.coeffs.a1 = p.a1;
    d.coeffs.a2 = p.a2;
    return d;
}

// Dividing by sqrt(g) makes a boost's poles narrower and a cut's wider. With q = 0.5, +12 dB gives
// zeta = 0.50, while -12 dB gives 2.0 and so takes the real-pole branch of matched_poles.
PeakTerms peak_terms(double gain_db, double q) {
    PeakTerms t;
    t.g = db_to_linear(gain_db, 20.0);
    t.zeta = 1.0 / (2.0 * num::max_ignore_nan(q, 0.1) * std::sqrt(t.g));
    return t;
}

ShelfDesign design_matched_peak(double frequency, double gain_db, double q, double sample_rate) {
    return design_matched_peak(frequency, peak_terms(gain_db, q), sample_rate);
}

// Fixes the numerator by three conditions: unity gain at DC (bb0), power g^2 at w0 (r1), and a
// level slope there (r2), so that the extremum falls on w0 itself.
ShelfDesign design_matched_peak(double frequency, const PeakTerms& terms, double sample_rate) {
    const double w0 = 2.0 * k_pi * clamp_frequency(frequency, sample_rate) / sample_rate;
    const double g = terms.g;
    const double zeta = terms.zeta;
    const Poles p = matched_poles(w0, zeta);
    const MatchTerms t = match_terms(w0, p);
    const double g2 = g * g;
    const double r1 = (t.big_a0 * t.phi0 + t.big_a1 * t.phi1 + t.big_a2 * t.phi2) * g2;
    const double r2 = (t.big_a1 - t.big_a0 + 4.0 * (t.phi0 - t.phi1) * t.big_a2) * g2;
    const double bb0 = t.big_a0;
    // r1 - r2 * phi1 cancels bb1 and leaves bb0 + 4 * phi1^2 * bb2, so bb2 must be found first and
    // bb1 follows from it.
    const double bb2 = (r1 - r2 * t.phi1 - bb0) / (4.0 * t.phi1 * t.phi1);
    const double bb1 = r2 + bb0 + 4.0 * (t.phi1 - t.phi0) * bb2;
    if (!(bb1 >= 0.0)) return {};
    // Back from powers to coefficients: w is b0 + b2, and since bb2 is -4 * b0 * b2, disc is (b0 -
    // b2)^2. Their half sum is b0, which is positive and may therefore divide in b2.
    const double w = (std::sqrt(bb0) + std::sqrt(bb1)) / 2.0;
    const double disc = w * w + bb2;
    if (!(disc >= 0.0)) return {};
    ShelfDesign d{true, {}};
    d.coeffs.b0 = (w + std::sqrt(disc)) / 2.0;
    d.coeffs.b1 = (std::sqrt(bb0) - std::sqrt(bb1)) / 2.0;
    d.coeffs.b2 = -bb2 / (4.0 * d.coeffs.b0);
    d.coeffs.a1 = p.a1;
    d.coeffs.a2 = p.a2;
    return d;
}

// Everything design_shelf needs from the frequency, so a gain change alone repeats none of this. p
// and q are two frequencies as fractions of Nyquist: for 1000 Hz at 48000 Hz they lie near 2479 Hz
// and 1024 Hz. sp and sq are their sin^2(w / 2), p4 and q4 their fourth powers for the target
// curve.
ShelfTerms shelf_terms(double frequency, double sample_rate) {
    ShelfTerms t;
    const double nu = clamp_frequency(frequency, sample_rate) / (0.5 * sample_rate);
    const double nu2 = nu * nu;
    t.nu4 = nu2 * nu2;
    const double p = nu / std::sqrt(1.543 * nu2 + 0.16);
    const double q = nu / std::sqrt(3.806 * nu2 + 0.947);
    const double p2 = p * p;
    const double q2 = q * q;
    t.p4 = p2 * p2;
    t.q4 = q2 * q2;
    const double sin_p = std::sin(p * k_pi / 2.0);
    const double sin_q = std::sin(q * k_pi / 2.0);
    t.sp = sin_p * sin_p;
    t.sq = sin_q * sin_q;
    return t;
}

ShelfDesign design_shelf(double frequency, double gain_db, double sample_rate, bool high) {
    return design_shelf(shelf_terms(frequency, sample_rate), gain_db, high);
}

// Works on a shelf with unity gain at DC and gain k towards the top; a low shelf uses k = 1 / g
// and is lifted by g at the end.
ShelfDesign design_shelf(const ShelfTerms& terms, double gain_db, bool high) {
    const double g = db_to_linear(gain_db, 20.0);
    // At unity gain the target is 1 everywhere, so d0 and the other differences vanish and the
    // divisions below would be 0 / 0.
    if (std::fabs(1.0 - g) < 0.000001) return {true, identity()};
    const double k = high ? g : 1.0 / g;

    const double nu4 = terms.nu4;
    // The wanted power at x, the fourth power of frequency over Nyquist: 1 at DC, exactly k at the
    // corner (x = nu4), half the gain in dB, and k^2 far above it.
    const auto target = [&](double x) { return (k * x + nu4) / (x / k + nu4); };
    const double t0 = target(1.0);
    const double tp = target(terms.p4);
    const double tq = target(terms.q4);
    const double sp = terms.sp;
    const double sq = terms.sq;
    const double d0 = (t0 - tp) * sp * sp;
    const double d1 = (t0 - tq) * sq * sq;
    const double up = (1.0 - sp) * (tp - 1.0);
    const double uq = (1.0 - sq) * (tq - 1.0);

    const double c = (d1 * up - d0 * uq) / (-d1 * sp * up - d0 * sq * uq);
    const double d = up * (1.0 + sp * c) / d0;
    // d is the denominator's power at Nyquist relative to DC, and t0 * d the numerator's. Both go
    // under a square root in half, so a negative or NaN value ends the design here.
    if (!(d >= 0.0) || !(t0 * d >= 0.0)) return {};

    // One polynomial scaled to a coefficient sum of 1, with power x at Nyquist: p is its first
    // coefficient, f the sum of first and third, e minus four times their product. The middle one
    // is therefore 1 - f and the third -e / (4p).
    struct Half {
        bool ok;
        double f, e, p;
    };
    const auto half = [&](double x) {
        Half h{};
        h.f = (std::sqrt(x) + 1.0) / 2.0;
        h.e = (c - x) / 4.0;
        const double disc = h.f * h.f + h.e;
        h.ok = disc >= 0.0;
        h.p = h.ok ? (std::sqrt(disc) + h.f) / 2.0 : 0.0;
        return h;
    };
    const Half num_half = half(t0 * d);
    const Half den_half = half(d);
    if (!num_half.ok || !den_half.ok) return {};

    // Dividing by den_half.p brings a0 to 1. The extra g of a low shelf moves its gain to DC: at
    // +6 dB the top is about 0.501 * 1.995 = 1.
    const double scale = high ? 1.0 / den_half.p : g / den_half.p;
    ShelfDesign r{true, {}};
    r.coeffs.b0 = num_half.p * scale;
    r.coeffs.b1 = (1.0 - num_half.f) * scale;
    r.coeffs.b2 = (-num_half.e / 4.0) / num_half.p * scale;
    r.coeffs.a1 = (1.0 - den_half.f) / den_half.p;
    r.coeffs.a2 = (-den_half.e / 4.0) / (den_half.p * den_half.p);
    return r;
}

// The terms must come from band.frequency at this same sample rate; nothing checks it, and the
// fallback reads the frequency from the band instead. The matched design treats any kind other
// than high_shelf as a low shelf.
BiquadCoeffs design_eq_shelf(const EqBand& band, const ShelfTerms& terms, double sample_rate) {
    const ShelfDesign m = design_shelf(terms, band.gain, band.kind == EqBandKind::high_shelf);
    if (m.ok && m.coeffs.all_finite()) return m.coeffs;
    return design_band(band, sample_rate);
}

// The terms must come from the band's own gain and q, because the fallback reads those from the
// band and would otherwise design a different peak.
BiquadCoeffs design_eq_peak(const EqBand& band, const PeakTerms& terms, double sample_rate) {
    const ShelfDesign m = design_matched_peak(band.frequency, terms, sample_rate);
    if (m.ok && m.coeffs.all_finite()) return m.coeffs;
    return design_band(band, sample_rate);
}

// Computes all terms afresh from the band, so it needs no prepared ones. Low cut and off have no
// matched form and return directly.
BiquadCoeffs design_eq_band(const EqBand& band, double sample_rate) {
    ShelfDesign m;
    switch (band.kind) {
        case EqBandKind::low_shelf: m = design_shelf(band.frequency, band.gain, sample_rate, false); break;
        case EqBandKind::peak: m = design_matched_peak(band.frequency, band.gain, band.q, sample_rate); break;
        case EqBandKind::high_shelf: m = design_shelf(band.frequency, band.gain, sample_rate, true); break;
        case EqBandKind::high_cut: m = design_matched_lowpass(band.frequency, sample_rate); break;
        case EqBandKind::low_cut:
        case EqBandKind::off: return design_band(band, sample_rate);
    }
    if (m.ok && m.coeffs.all_finite()) return m.coeffs;
    return design_band(band, sample_rate);
}

// Gains within 0.01 dB of zero count as off, as do NaN and infinity; exactly 0.01f is still off.
bool eq_gain_switches_on(float gain_db) { return std::isfinite(gain_db) && std::fabs(gain_db) > 0.01f; }

// Fields a kind does not use are set to 0, and an off band is entirely default, so comparing two
// descriptions reports only differences that matter to the design. Out-of-range gain and q are
// clamped: -45 dB becomes -30. The frequency is passed on as it is, since the designs limit it
// themselves.
EqBand eq_band_descriptor(int slot, const EqSlotInputs& in) {
    using std::isfinite;
    const auto gain_on = eq_gain_switches_on;
    const auto clamp_gain = [](float g) { return num::min_ignore_nan(num::max_ignore_nan(g, -30.0f), 30.0f); };
    const float f = in.frequency;
    switch (slot) {
        case 0:
            if (isfinite(f) && f > 20.0f) return {EqBandKind::low_cut, f, 0.0f, 0.0f};
            break;
        case 1:
            if (isfinite(f) && gain_on(in.gain)) return {EqBandKind::low_shelf, f, clamp_gain(in.gain), 0.0f};
            break;
        case 2:
            if (isfinite(f) && isfinite(in.q) && gain_on(in.gain))
                return {EqBandKind::peak, f, clamp_gain(in.gain),
                        num::min_ignore_nan(num::max_ignore_nan(in.q, 0.1f), 20.0f)};
            break;
        case 3:
            if (isfinite(f) && gain_on(in.gain)) return {EqBandKind::high_shelf, f, clamp_gain(in.gain), 0.0f};
            break;
        default:
            // Slot 4 lands here, but so does any index outside 0..3.
            if (isfinite(f) && f < 20000.0f) return {EqBandKind::high_cut, f, 0.0f, 0.0f};
            break;
    }
    return {};
}

// The array index is the slot number.
std::array<EqBand, k_eq_band_count> eq_band_descriptors(const EqSettings& s) {
    std::array<EqBand, k_eq_band_count> b{};
    for (int i = 0; i < k_eq_band_count; ++i) b[i] = eq_band_descriptor(i, eq_slot_inputs(s, i));
    return b;
}

// Uses the same sin^2 and cos^2 weights as match_terms, here at an arbitrary frequency. The result
// is linear power, not dB: 0.25 means half amplitude, about -6 dB.
double biquad_power(const BiquadCoeffs& c, double frequency, double sample_rate) {
    const double s = std::sin(k_pi * frequency / sample_rate);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    const double bm = c.b0 - c.b1 + c.b2;
    const double bp = c.b0 + c.b1 + c.b2;
    const double am = 1.0 - c.a1 + c.a2;
    const double ap = 1.0 + c.a1 + c.a2;
    const double num = bm * bm * phi1 + bp * bp * phi0 - 4.0 * c.b0 * c.b2 * phi2;
    const double den = am * am * phi1 + ap * ap * phi0 - 4.0 * c.a2 * phi2;
    return num / den;
}

// Builds a temporary EqResponse for a single frequency, so a caller drawing a whole curve does
// better to keep one and query db_at.
float eq_response_db(const EqSettings& settings, double frequency, double sample_rate) {
    return EqResponse(settings, sample_rate).db_at(frequency);
}

}  // namespace karvel::effects
