#include "karvel/src/effects/eq/eq_effect.h"

#include <cmath>

#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/fast_minmax.h"

namespace karvel::effects {

namespace {

double sanitize_input(float x) {
    return std::isfinite(x) ? num::clamp_to(double(x), -100.0, 100.0) : 0.0;
}

// x - x is 0 for every finite x and NaN otherwise: one test for three values.
inline bool all_finite(double a, double b, double c) { return (a - a) + (b - b) + (c - c) == 0.0; }

// Transposed direct form II. A state that went non-finite resets the band and passes the
// input for this sample; tiny states are flushed so no subnormals build up.
inline double run_biquad(const BiquadCoeffs& c, double& s1, double& s2, double x) {
    const double y = c.b0 * x + s1;
    const double n1 = c.b1 * x - c.a1 * y + s2;
    const double n2 = c.b2 * x - c.a2 * y;
    if (!all_finite(y, n1, n2)) {
        s1 = 0.0;
        s2 = 0.0;
        return x;
    }
    const bool tiny = std::fabs(n1) < 1e-30 && std::fabs(n2) < 1e-30;
    s1 = tiny ? 0.0 : n1;
    s2 = tiny ? 0.0 : n2;
    return y;
}

// Whether a slot designed for `have` must be redesigned for `want` of the same kind.
bool band_values_differ(const EqBand& have, const EqBand& want) {
    switch (want.kind) {
        case EqBandKind::low_cut:
        case EqBandKind::high_cut:
            return have.frequency != want.frequency;
        case EqBandKind::low_shelf:
        case EqBandKind::high_shelf:
            return have.frequency != want.frequency || have.gain != want.gain;
        case EqBandKind::peak:
            return have.frequency != want.frequency || have.gain != want.gain || have.q != want.q;
        case EqBandKind::off:
            break;
    }
    return false;
}

}  // namespace

void EqEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    fade_step_ = 1.0 / num::max_to(double(0.01f) * double(sample_rate), 1.0);
    reset();
    for (Slot& s : slots_) s.terms_frequency = -1.0f;  // the terms depend on the rate
}

void EqEffect::reset() noexcept {
    cache_valid_ = false;
    cached_ = EqSettings{};
    for (Slot& s : slots_) s.empty();
}

void EqEffect::redesign(const EqSettings& settings) {
    cache_valid_ = true;
    cached_ = settings;
    const auto bands = eq_band_descriptors(settings);
    for (int i = 0; i < k_eq_band_count; ++i) {
        Slot& slot = slots_[i];
        const EqBand& want = bands[i];
        slot.fading_out = want.kind == EqBandKind::off;
        if (slot.fading_out) continue;  // keeps its design while it fades out
        if (slot.band.kind != want.kind || band_values_differ(slot.band, want)) {
            const bool shelf = want.kind == EqBandKind::low_shelf || want.kind == EqBandKind::high_shelf;
            if (shelf) {
                if (!(want.frequency == slot.terms_frequency)) {
                    slot.terms = shelf_terms(want.frequency, sample_rate_);
                    slot.terms_frequency = want.frequency;
                }
                slot.left = design_eq_shelf(want, slot.terms, sample_rate_);
            } else {
                slot.left = design_eq_band(want, sample_rate_);
            }
            slot.right = slot.left;
            slot.band = want;
        }
    }
}

StereoSample EqEffect::process(StereoSample in, const EqSettings& settings, float mix) noexcept {
    const double dry_l = sanitize_input(in.left);
    const double dry_r = sanitize_input(in.right);
    const double m = std::isfinite(mix) ? num::clamp_to(double(mix), 0.0, 1.0) : 0.0;

    if (!cache_valid_ || !settings.same_as(cached_)) redesign(settings);

    double xl = dry_l;
    double xr = dry_r;
    for (Slot& slot : slots_) {
        if (slot.band.kind == EqBandKind::off) continue;
        if (slot.fading_out) {
            slot.fade = num::max_to(slot.fade - fade_step_, 0.0);
            if (slot.fade == 0.0) {
                slot.empty();
                continue;
            }
        } else {
            slot.fade = num::min_to(slot.fade + fade_step_, 1.0);
        }
        const double yl = run_biquad(slot.left, slot.left_state.s1, slot.left_state.s2, xl);
        const double yr = run_biquad(slot.right, slot.right_state.s1, slot.right_state.s2, xr);
        xl += (yl - xl) * slot.fade;
        xr += (yr - xr) * slot.fade;
    }
    return {static_cast<float>(dry_l + (xl - dry_l) * m),
            static_cast<float>(dry_r + (xr - dry_r) * m)};
}

}  // namespace karvel::effects
