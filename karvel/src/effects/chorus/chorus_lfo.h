#pragma once
// LFO waveforms shared by the chorus and the flanger. p is in turns.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/rounded_sine.h"

namespace karvel::effects {

// Triangle starting at 0 and rising, in phase with sin(2 pi p).
inline float fx_lfo_triangle(float p) {
    const float f = p - std::floor(p);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

// p - floor(p), the phase wrapped into [0, 1): through an integer for the usual phases (floor is
// a library call on the baseline processor), the same value bit for bit.
inline double fx_lfo_wrap(double p) {
    if (p >= 0.0 && p < 0x1p52) return p - static_cast<double>(static_cast<std::int64_t>(p));
    return p - std::floor(p);
}

// sin(2 pi p): the float argument as the library would get it, reduced and evaluated in double
// precision and rounded once, so it is the correctly rounded sine but for values within about
// 1e-15 of a rounding midpoint (the float library's own is off by one unit in the last place
// for about one argument in a hundred).
inline float fx_lfo_sine(float p) {
    const float x = 2.0f * std::numbers::pi_v<float> * p;
    if (!(std::fabs(x) < rounded_sine::k_reduce_limit)) return std::sin(x);
    return static_cast<float>(rounded_sine::sine(static_cast<double>(x)));
}

// fx_lfo_sine of two phases at once, the same values.
KARVEL_LANES_INLINE void fx_lfo_sine_pair(float pa, float pb, float& sa, float& sb) {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const float xa = two_pi * pa;
    const float xb = two_pi * pb;
#if defined(KARVEL_LANES_SSE2)
    constexpr float limit = rounded_sine::k_reduce_limit;
    if (std::fabs(xa) < limit && std::fabs(xb) < limit) {
        const __m128 y = _mm_cvtpd_ps(rounded_sine::sine(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(xa), _mm_set_ss(xb)))));
        sa = _mm_cvtss_f32(y);
        sb = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        return;
    }
#endif
    sa = fx_lfo_sine(pa);
    sb = fx_lfo_sine(pb);
}

// The flanger's two LFO values: the left at phase p, the right `offset` turns on, each a
// triangle or a sine.
KARVEL_LANES_INLINE void fx_lfo_value_pair(float p, float offset, bool triangle, float& left, float& right) {
    if (triangle) {
        left = fx_lfo_triangle(p);
        right = fx_lfo_triangle(p + offset);
    } else {
        fx_lfo_sine_pair(p, p + offset, left, right);
    }
}

// sin and cos of 2 pi p as fx_lfo_sine has the sine; the cosine is the sine a quarter turn on,
// the quarter added in double precision (within one unit in the last place of the library's).
inline void fx_lfo_sine_cosine(float p, float& s, float& c) {
    const float x = 2.0f * std::numbers::pi_v<float> * p;
    if (!(std::fabs(x) < rounded_sine::k_reduce_limit)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    s = static_cast<float>(rounded_sine::sine(static_cast<double>(x)));
    c = static_cast<float>(rounded_sine::sine(static_cast<double>(x) + rounded_sine::k_half_pi));
}

// fx_lfo_sine_cosine of four phases, the same values.
inline void fx_lfo_sine_cosine4(const float* p, float* s, float* c) {
#if defined(KARVEL_LANES_SSE2)
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const __m128 x = _mm_mul_ps(_mm_set1_ps(two_pi), _mm_loadu_ps(p));
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    if (_mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(rounded_sine::k_reduce_limit))) == 0xf) {
        const __m128d x01 = _mm_cvtps_pd(x);
        const __m128d x23 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d quarter = _mm_set1_pd(rounded_sine::k_half_pi);
        const __m128 sines = _mm_movelh_ps(_mm_cvtpd_ps(rounded_sine::sine(x01)), _mm_cvtpd_ps(rounded_sine::sine(x23)));
        const __m128 cosines = _mm_movelh_ps(_mm_cvtpd_ps(rounded_sine::sine(_mm_add_pd(x01, quarter))),
                                             _mm_cvtpd_ps(rounded_sine::sine(_mm_add_pd(x23, quarter))));
        _mm_storeu_ps(s, sines);
        _mm_storeu_ps(c, cosines);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) fx_lfo_sine_cosine(p[k], s[k], c[k]);
}

}  // namespace karvel::effects
