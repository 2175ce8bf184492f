#include "karvel/src/effects/eq/eq_effect.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/effects/eq/eq_design.h"
#include "karvel/src/util/numeric.h"

#ifdef KARVEL_EQ_SSE2
#include <emmintrin.h>
#endif

namespace karvel::effects {

namespace {

double sanitize_input(float x) { return std::isfinite(x) ? num::clamp_ignore_nan(double(x), -100.0, 100.0) : 0.0; }

// Mix as the EQ applies it: limited to [0, 1], a non-finite Mix counting as 0.
double mix_amount(float mix) { return std::isfinite(mix) ? num::clamp_ignore_nan(double(mix), 0.0, 1.0) : 0.0; }

}  // namespace

// One band on both channels, transposed direct form II, then the band's fade. Per channel: a
// state that went non-finite resets that channel's states and passes its input for this
// sample; states that decayed below 1e-30 are flushed so no subnormals build up.
#ifdef KARVEL_EQ_SSE2
void EqEffect::run_stereo_biquad(Slot& slot, double fade, double& xl, double& xr) noexcept {
    const BiquadCoeffs& c = slot.coeffs;
    const __m128d x = _mm_set_pd(xr, xl);
    const __m128d s1 = _mm_load_pd(slot.s1);
    const __m128d s2 = _mm_load_pd(slot.s2);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(c.b0), x), s1);
    const __m128d n1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(c.b1), x), _mm_mul_pd(_mm_set1_pd(c.a1), y)), s2);
    const __m128d n2 = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(c.b2), x), _mm_mul_pd(_mm_set1_pd(c.a2), y));
    // v - v is 0 for finite v and NaN otherwise; == 0 is false for NaN.
    const __m128d probe = _mm_add_pd(_mm_add_pd(_mm_sub_pd(y, y), _mm_sub_pd(n1, n1)), _mm_sub_pd(n2, n2));
    const __m128d finite = _mm_cmpeq_pd(probe, _mm_setzero_pd());
    const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d limit = _mm_set1_pd(1e-30);
    const __m128d tiny =
        _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(n1, abs_mask), limit), _mm_cmplt_pd(_mm_and_pd(n2, abs_mask), limit));
    const __m128d keep = _mm_andnot_pd(tiny, finite);  // finite and not tiny: store the states
    _mm_store_pd(slot.s1, _mm_and_pd(keep, n1));
    _mm_store_pd(slot.s2, _mm_and_pd(keep, n2));
    // The common case branches past the blend, keeping it off the chain from band to band.
    const __m128d out = _mm_movemask_pd(finite) == 3 ? y : _mm_or_pd(_mm_and_pd(finite, y), _mm_andnot_pd(finite, x));
    const __m128d faded = _mm_add_pd(x, _mm_mul_pd(_mm_sub_pd(out, x), _mm_set1_pd(fade)));
    alignas(16) double r[2];
    _mm_store_pd(r, faded);
    xl = r[0];
    xr = r[1];
}
#else
void EqEffect::run_stereo_biquad(Slot& slot, double fade, double& xl, double& xr) noexcept {
    const BiquadCoeffs& c = slot.coeffs;
    double* x[2] = {&xl, &xr};
    for (int ch = 0; ch < 2; ++ch) {
        const double in = *x[ch];
        const double y = c.b0 * in + slot.s1[ch];
        const double n1 = c.b1 * in - c.a1 * y + slot.s2[ch];
        const double n2 = c.b2 * in - c.a2 * y;
        const bool finite = (y - y) + (n1 - n1) + (n2 - n2) == 0.0;
        const bool tiny = std::fabs(n1) < 1e-30 && std::fabs(n2) < 1e-30;
        slot.s1[ch] = finite && !tiny ? n1 : 0.0;
        slot.s2[ch] = finite && !tiny ? n2 : 0.0;
        *x[ch] = in + ((finite ? y : in) - in) * fade;
    }
}
#endif

namespace {

// Whether a slot designed for `have` must be redesigned for `want` of the same kind.
bool band_values_differ(const EqBand& have, const EqBand& want) {
    switch (want.kind) {
        case EqBandKind::low_cut:
        case EqBandKind::high_cut: return have.frequency != want.frequency;
        case EqBandKind::low_shelf:
        case EqBandKind::high_shelf: return have.frequency != want.frequency || have.gain != want.gain;
        case EqBandKind::peak: return have.frequency != want.frequency || have.gain != want.gain || have.q != want.q;
        case EqBandKind::off: break;
    }
    return false;
}

}  // namespace

void EqEffect::prepare(float sample_rate, std::size_t /*max_block*/) {
    sample_rate_ = sample_rate;
    fade_step_ = 1.0 / num::max_ignore_nan(double(0.01f) * double(sample_rate), 1.0);
    reset();
    for (Slot& s : slots_) s.terms_frequency = -1.0f;  // the terms depend on the rate
}

void EqEffect::reset() noexcept {
    for (Slot& s : slots_) {
        s.empty();
        s.inputs_valid = false;
    }
}

void EqEffect::look_up_slot(int index, const EqSlotInputs& inputs) {
    Slot& slot = slots_[index];
    slot.inputs = inputs;
    slot.inputs_valid = true;
    const EqBand want = eq_band_descriptor(index, inputs);
    const bool has_gain = index == 1 || index == 2 || index == 3;
    slot.gain_decides = has_gain && !eq_gain_switches_on(inputs.gain);
    slot.fading_out = want.kind == EqBandKind::off;
    if (slot.fading_out) return;  // keeps its design while it fades out
    if (slot.band.kind == want.kind && !band_values_differ(slot.band, want)) return;
    const bool shelf = want.kind == EqBandKind::low_shelf || want.kind == EqBandKind::high_shelf;
    if (shelf) {
        if (!(want.frequency == slot.terms_frequency)) {
            slot.terms = shelf_terms(want.frequency, sample_rate_);
            slot.terms_frequency = want.frequency;
        }
        slot.coeffs = design_eq_shelf(want, slot.terms, sample_rate_);
    } else if (want.kind == EqBandKind::peak) {
        if (!(want.gain == slot.peak_gain) || !(want.q == slot.peak_q)) {
            slot.peak = peak_terms(want.gain, want.q);
            slot.peak_gain = want.gain;
            slot.peak_q = want.q;
        }
        slot.coeffs = design_eq_peak(want, slot.peak, sample_rate_);
    } else {
        slot.coeffs = design_eq_band(want, sample_rate_);
    }
    slot.band = want;
}

StereoSample EqEffect::process(StereoSample in, const EqSettings& settings, float mix) noexcept {
    const double dry_l = sanitize_input(in.left);
    const double dry_r = sanitize_input(in.right);
    const double m = mix_amount(mix);

    for (int i = 0; i < k_eq_band_count; ++i) update_slot(i, eq_slot_inputs(settings, i));

    double xl = dry_l;
    double xr = dry_r;
    for (Slot& slot : slots_) {
        if (slot.band.kind == EqBandKind::off) continue;
        if (slot.fading_out) {
            slot.fade = num::max_ignore_nan(slot.fade - fade_step_, 0.0);
            if (slot.fade == 0.0) {
                slot.empty();
                continue;
            }
        } else {
            slot.fade = num::min_ignore_nan(slot.fade + fade_step_, 1.0);
        }
        run_stereo_biquad(slot, slot.fade, xl, xr);
    }
    return {static_cast<float>(dry_l + (xl - dry_l) * m), static_cast<float>(dry_r + (xr - dry_r) * m)};
}

void EqEffect::run_band(Slot& slot, double* pairs, std::size_t n) noexcept {
    for (std::size_t t = 0; t < n; ++t) {
        if (slot.fading_out) {
            slot.fade = num::max_ignore_nan(slot.fade - fade_step_, 0.0);
            if (slot.fade == 0.0) {
                slot.empty();
                return;  // an empty slot passes the rest
            }
        } else {
            slot.fade = num::min_ignore_nan(slot.fade + fade_step_, 1.0);
        }
        run_stereo_biquad(slot, slot.fade, pairs[2 * t], pairs[2 * t + 1]);
    }
}

namespace {

// n samples of both channels, sanitised, as [left, right] pairs.
void read_pairs(const float* left, const float* right, std::size_t n, double* pairs) noexcept {
#ifdef KARVEL_EQ_SSE2
    // sanitize_input on both lanes: max and min keep their first operand exactly as its
    // comparisons do, and v - v == 0 only for a finite v.
    const __m128d lo = _mm_set1_pd(-100.0);
    const __m128d hi = _mm_set1_pd(100.0);
    for (std::size_t t = 0; t < n; ++t) {
        const __m128d v = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + t), _mm_load_ss(right + t)));
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(v, v), _mm_setzero_pd());
        _mm_store_pd(pairs + 2 * t, _mm_and_pd(_mm_min_pd(_mm_max_pd(v, lo), hi), finite));
    }
#else
    for (std::size_t t = 0; t < n; ++t) {
        pairs[2 * t] = sanitize_input(left[t]);
        pairs[2 * t + 1] = sanitize_input(right[t]);
    }
#endif
}

// The dry and wet pairs blended by each sample's Mix, back to the two channels.
void write_pairs(const double* dry, const double* wet, std::size_t n, const FxSettings* records, std::size_t stride,
                 float* left, float* right) noexcept {
    float mix = records[0].eq_mix;
    double m = mix_amount(mix);
    for (std::size_t t = 0; t < n; ++t) {
        if (!(records[t * stride].eq_mix == mix)) {
            mix = records[t * stride].eq_mix;
            m = mix_amount(mix);
        }
#ifdef KARVEL_EQ_SSE2
        const __m128d d = _mm_load_pd(dry + 2 * t);
        const __m128d y = _mm_add_pd(d, _mm_mul_pd(_mm_sub_pd(_mm_load_pd(wet + 2 * t), d), _mm_set1_pd(m)));
        const __m128 f = _mm_cvtpd_ps(y);
        _mm_store_ss(left + t, f);
        _mm_store_ss(right + t, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        left[t] = static_cast<float>(dry[2 * t] + (wet[2 * t] - dry[2 * t]) * m);
        right[t] = static_cast<float>(dry[2 * t + 1] + (wet[2 * t + 1] - dry[2 * t + 1]) * m);
#endif
    }
}

// Slot `slot`'s settings in a record, as eq_slot_inputs reads them from EqSettings.
template <int slot>
EqSlotInputs record_slot_inputs(const FxSettings& s) {
    if constexpr (slot == 0) return {s.eq_lcut, 0.0f, 0.0f};
    if constexpr (slot == 1) return {s.eq_lfreq, s.eq_lgain, 0.0f};
    if constexpr (slot == 2) return {s.eq_mfreq, s.eq_mgain, s.eq_mq};
    if constexpr (slot == 3) return {s.eq_hfreq, s.eq_hgain, 0.0f};
    if constexpr (slot == 4) return {s.eq_hcut, 0.0f, 0.0f};
}

// a.same_as(b) for two of slot `slot`'s inputs, left out the places it never reads (always 0).
template <int slot>
bool same_slot_inputs(const EqSlotInputs& a, const EqSlotInputs& b) {
    if constexpr (slot == 0 || slot == 4) return a.frequency == b.frequency;
    if constexpr (slot == 1 || slot == 3) return a.frequency == b.frequency && a.gain == b.gain;
    if constexpr (slot == 2) return a.same_as(b);
}

}  // namespace

template <int index>
void EqEffect::run_slot(double* pairs, std::size_t n, const FxSettings* records, std::size_t stride) noexcept {
    Slot& slot = slots_[index];
    std::size_t t = 0;
    while (t < n) {
        update_slot(index, record_slot_inputs<index>(records[t * stride]));
        // The stretch over which the band stays as it is (slot.holds, with its test hoisted).
        std::size_t end = t + 1;
        const EqSlotInputs held = slot.inputs;
        if (slot.gain_decides) {
            while (end < n && record_slot_inputs<index>(records[end * stride]).gain == held.gain) ++end;
        } else {
            while (end < n && same_slot_inputs<index>(record_slot_inputs<index>(records[end * stride]), held)) ++end;
        }
        if (slot.band.kind != EqBandKind::off) run_band(slot, pairs + 2 * t, end - t);
        t = end;
    }
}

void EqEffect::process_block(float* left, float* right, std::size_t n, const FxSettings* settings,
                             std::size_t stride) noexcept {
    constexpr std::size_t k_most = 64;
    alignas(16) double dry[2 * k_most];
    alignas(16) double x[2 * k_most];
    for (std::size_t at = 0; at < n; at += k_most) {
        const std::size_t m = n - at < k_most ? n - at : k_most;
        const FxSettings* records = settings + at * stride;
        read_pairs(left + at, right + at, m, dry);
        std::copy_n(dry, 2 * m, x);
        // Each band in turn over the piece, in stretches over which its own settings hold.
        run_slot<0>(x, m, records, stride);
        run_slot<1>(x, m, records, stride);
        run_slot<2>(x, m, records, stride);
        run_slot<3>(x, m, records, stride);
        run_slot<4>(x, m, records, stride);
        write_pairs(dry, x, m, records, stride, left + at, right + at);
    }
}

}  // namespace karvel::effects
