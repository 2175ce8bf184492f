/*
 * Evaluates the EQ's biquad designs on the unit circle and compares the result in dB with known
 * responses, with the closed-form power and with the summed curve. The reference is direct_db, and
 * band_db feeds it whatever design_eq_band returns. Two tests stop earlier, at
 * eq_band_descriptors, where settings are turned into bands that are clamped or off. No state
 * passes between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "karvel/src/effects/eq/eq_design.h"

using namespace karvel::effects;

namespace {

constexpr double k_pi = std::numbers::pi;

// Direct evaluation of |H(e^jw)|^2 in dB, independent of the closed form under test.
double direct_db(const BiquadCoeffs& c, double f, double sr) {
    // One sample of delay at frequency f: 1 at 0 Hz, where the response becomes
    // (b0+b1+b2)/(1+a1+a2), and -1 at half the sample rate.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * k_pi * f / sr);
    const std::complex<double> z2 = z1 * z1;
    // The leading 1.0 in the denominator means the coefficients are already divided by a0.
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

EqSettings flat() { return EqSettings{}; }

double band_db(const EqBand& band, double f, double sr) { return direct_db(design_eq_band(band, sr), f, sr); }

}  // namespace

TEST(EqDesign, DescriptorThresholds) {
    struct Case {
        float low_cut, gain, high_cut;
        bool low_cut_on, shelf_on, high_cut_on;
    };
    // The limits are strict: 20 Hz exactly leaves the low cut off and 20.001 turns it on, a gain
    // of 0.01 dB is off and 0.011 on, with either sign. In the last row the infinities would pass
    // a bare comparison (infinity > 20, -infinity < 20000), so it shows that non-finite values are
    // refused separately.
    const Case cases[] = {
        {20.0f, 0.01f, 20000.0f, false, false, false},  {20.001f, 0.011f, 19999.0f, true, true, true},
        {20.0f, -0.01f, 20000.0f, false, false, false}, {20.0f, -0.011f, 20000.0f, false, true, false},
        {NAN, NAN, NAN, false, false, false},           {INFINITY, INFINITY, -INFINITY, false, false, false},
    };
    for (const Case& c : cases) {
        EqSettings s = flat();
        s.low_cut = c.low_cut;
        s.high_cut = c.high_cut;
        // One gain drives both shelves and the peak, so shelf_on is the expectation for all three.
        s.low_gain = s.mid_gain = s.high_gain = c.gain;
        const auto b = eq_band_descriptors(s);
        EXPECT_EQ(b[0].kind == EqBandKind::low_cut, c.low_cut_on) << c.low_cut;
        EXPECT_EQ(b[1].kind == EqBandKind::low_shelf, c.shelf_on) << c.gain;
        EXPECT_EQ(b[2].kind == EqBandKind::peak, c.shelf_on) << c.gain;
        EXPECT_EQ(b[3].kind == EqBandKind::high_shelf, c.shelf_on) << c.gain;
        EXPECT_EQ(b[4].kind == EqBandKind::high_cut, c.high_cut_on) << c.high_cut;
    }
}

TEST(EqDesign, DescriptorClampsGainAndQ) {
    EqSettings s = flat();
    s.mid_gain = 45.0f;
    s.mid_q = 0.01f;
    s.low_gain = -99.0f;
    s.high_gain = 31.0f;
    auto b = eq_band_descriptors(s);
    EXPECT_EQ(b[2].gain, 30.0f);
    EXPECT_EQ(b[2].q, 0.1f);
    EXPECT_EQ(b[1].gain, -30.0f);
    EXPECT_EQ(b[3].gain, 30.0f);
    s.mid_q = 50.0f;
    s.mid_q = 50.0f;
    EXPECT_EQ(eq_band_descriptors(s)[2].q, 20.0f);
    // A NaN Q switches the band off instead of being clamped. The gain is still 45 here, so only Q
    // can be the cause.
    s.mid_q = NAN;
    EXPECT_EQ(eq_band_descriptors(s)[2].kind, EqBandKind::off);
}

TEST(EqDesign, ClosedFormPowerMatchesDirectEvaluation) {
    const EqBand bands[] = {
        {EqBandKind::low_cut, 80.0f, 0.0f, 0.0f},     {EqBandKind::low_shelf, 300.0f, -7.0f, 0.0f},
        {EqBandKind::peak, 2500.0f, 9.0f, 3.0f},      {EqBandKind::high_shelf, 8000.0f, 5.0f, 0.0f},
        {EqBandKind::high_cut, 12000.0f, 0.0f, 0.0f},
    };
    for (const EqBand& b : bands) {
        const BiquadCoeffs c = design_eq_band(b, 48000.0);
        // The points stop at 23 kHz, just below the 24 kHz half rate, and start above 0 Hz, where
        // a low cut has no finite dB value.
        for (double f : {20.0, 200.0, 1000.0, 5000.0, 15000.0, 23000.0}) {
            // The closed form gives power, hence 10 log10, against 20 log10 of the magnitude in
            // direct_db.
            EXPECT_NEAR(10.0 * std::log10(biquad_power(c, f, 48000.0)), direct_db(c, f, 48000.0), 1e-6)
                << int(b.kind) << " at " << f;
        }
    }
}

// Golden responses of the EQ's designs (44.1 kHz), within 0.01 dB.
TEST(EqDesign, MatchedHighCut) {
    const double sr = 44100.0;
    const EqBand hc19k{EqBandKind::high_cut, 19000.0f, 0.0f, 0.0f};
    // -3.01 dB is 10 log10(1/2), half power at the corner.
    EXPECT_NEAR(band_db(hc19k, 19000.0, sr), -3.01, 0.01);
    EXPECT_NEAR(band_db(hc19k, 22000.0, sr), -3.4, 0.05);  // "about": no bilinear cramping
    EXPECT_NEAR(band_db(hc19k, 0.0, sr), 0.0, 1e-9);
    const EqBand hc1k{EqBandKind::high_cut, 1000.0f, 0.0f, 0.0f};
    EXPECT_NEAR(band_db(hc1k, 1000.0, sr), -3.01, 0.01);
    // An octave above the corner a second-order Butterworth passes 1/(1 + 2^4) = 1/17 of the
    // power, which is -12.3 dB.
    EXPECT_NEAR(band_db(hc1k, 2000.0, sr), -12.3, 0.05);
    // The bilinear design cramps: far below -3.4 dB at 22 kHz.
    EXPECT_LT(direct_db(design_band(hc19k, sr), 22000.0, sr), -10.0);
}

TEST(EqDesign, MatchedPeak) {
    const double sr = 44100.0;
    const EqBand peak{EqBandKind::peak, 1000.0f, 12.0f, 1.0f};
    EXPECT_TRUE(design_matched_peak(1000.0, 12.0, 1.0, sr).ok);
    EXPECT_NEAR(band_db(peak, 1000.0, sr), 12.0, 0.01);
    // 500 and 2000 Hz lie one octave either side of the centre, so a peak symmetric in log
    // frequency has the same gain at both.
    EXPECT_NEAR(band_db(peak, 500.0, sr), 3.96, 0.01);
    EXPECT_NEAR(band_db(peak, 2000.0, sr), 3.96, 0.01);
    EXPECT_NEAR(band_db(peak, 0.0, sr), 0.0, 0.01);
    const EqBand cut{EqBandKind::peak, 1000.0f, -12.0f, 1.0f};
    EXPECT_NEAR(band_db(cut, 1000.0, sr), -12.0, 0.01);
}

TEST(EqDesign, MatchedShelvesMirror) {
    const double sr = 44100.0;
    const EqBand low{EqBandKind::low_shelf, 1000.0f, 12.0f, 0.0f};
    const EqBand high{EqBandKind::high_shelf, 1000.0f, 12.0f, 0.0f};
    EXPECT_TRUE(design_shelf(1000.0, 12.0, sr, false).ok);
    EXPECT_TRUE(design_shelf(1000.0, 12.0, sr, true).ok);
    EXPECT_NEAR(band_db(low, 0.0, sr), 12.0, 0.01);
    // The corner sits at half the shelf's gain in dB, 6 of 12, for the low and the high shelf
    // alike.
    EXPECT_NEAR(band_db(low, 1000.0, sr), 6.0, 0.01);
    EXPECT_NEAR(band_db(low, 10000.0, sr), 0.0, 0.02);
    EXPECT_NEAR(band_db(high, 22050.0, sr), 12.0, 0.01);
    EXPECT_NEAR(band_db(high, 1000.0, sr), 6.0, 0.01);
    EXPECT_NEAR(band_db(high, 100.0, sr), 0.0, 0.02);
}

TEST(EqDesign, ShelfIdentityNearZeroGain) {
    const ShelfDesign d = design_shelf(1000.0, 1e-9, 48000.0, true);
    EXPECT_TRUE(d.ok);
    // Exact equality: a negligible gain must give the pass-through filter itself, not coefficients
    // close to it.
    EXPECT_EQ(d.coeffs, (BiquadCoeffs{1.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(EqDesign, CookbookGoldenPoints) {
    const double sr = 48000.0;
    EXPECT_NEAR(direct_db(design_band({EqBandKind::low_cut, 100.0f, 0, 0}, sr), 100.0, sr), -3.01, 0.01);
    EXPECT_NEAR(direct_db(design_band({EqBandKind::high_cut, 5000.0f, 0, 0}, sr), 5000.0, sr), -3.01, 0.01);
    EXPECT_NEAR(direct_db(design_band({EqBandKind::peak, 2000.0f, 6.0f, 2.0f}, sr), 2000.0, sr), 6.0, 1e-6);
    // A high shelf reaches its full gain at half the sample rate and a low shelf at 0 Hz, so these
    // two points can be held to 1e-6.
    EXPECT_NEAR(direct_db(design_band({EqBandKind::high_shelf, 3000.0f, 12.0f, 0}, sr), 24000.0, sr), 12.0, 1e-6);
    EXPECT_NEAR(direct_db(design_band({EqBandKind::low_shelf, 300.0f, -9.0f, 0}, sr), 0.0, sr), -9.0, 1e-6);
}

TEST(EqDesign, DesignsStayFiniteAcrossRanges) {
    for (double sr : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        // 0 Hz and 1e9 Hz lie outside the usable band at every rate here, and 30 kHz does at the
        // lower ones, so the design has to cope with them.
        for (double f : {0.0, 10.0, 30.0, 1000.0, 15000.0, 30000.0, 1e9}) {
            for (float g : {-30.0f, -1.0f, 0.02f, 18.0f, 30.0f}) {
                for (float q : {0.1f, 1.0f, 20.0f}) {
                    for (int k = 0; k < 5; ++k) {
                        const EqBand b{EqBandKind(k), float(f), g, q};
                        const BiquadCoeffs c = design_eq_band(b, sr);
                        ASSERT_TRUE(c.all_finite()) << k << " f " << f << " g " << g << " q " << q;
                        // Stable: poles inside the unit circle.
                        EXPECT_LT(std::fabs(c.a2), 1.0);
                        // Together with |a2| < 1 this keeps real poles inside too. With a2 = 0.95,
                        // a1 = -1.9 passes (1.9 < 1.95), while -1.96 fails, having a pole near
                        // 1.08.
                        EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2);
                    }
                }
            }
        }
    }
}

TEST(EqDesign, ResponseSumsBandsAndIsNegativeZeroWhenFlat) {
    const float flat_db = eq_response_db(flat(), 1000.0, 48000.0);
    EXPECT_EQ(flat_db, 0.0f);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(flat_db));

    EqSettings s = flat();
    s.mid_gain = 12.0f;
    s.high_cut = 1000.0f;
    const EqBand peak{EqBandKind::peak, 1000.0f, 12.0f, 1.0f};
    const EqBand hc{EqBandKind::high_cut, 1000.0f, 0.0f, 0.0f};
    // Bands in series multiply their gains, so their dB values add. The hand-built peak relies on
    // the default Mid Freq and Q being 1000 Hz and 1.
    EXPECT_NEAR(eq_response_db(s, 1000.0, 44100.0), band_db(peak, 1000.0, 44100.0) + band_db(hc, 1000.0, 44100.0), 1e-4);
    EXPECT_NEAR(eq_response_db(s, 1000.0, 44100.0), 12.0 - 3.01, 0.02);
}
