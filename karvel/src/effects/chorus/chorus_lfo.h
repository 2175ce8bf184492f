#pragma once
// LFO waveforms shared by the chorus and the flanger. p is in turns.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "karvel/src/effects/building_blocks/lanes.h"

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

namespace lfo_sine_detail {

// pi as a 34-bit head (n times it is exact for |n| below 2^19) and a tail.
inline constexpr double k_pi_1 = 3.14159265346825122833e+00;
inline constexpr double k_pi_1t = 1.21542010130123844986e-10;
inline constexpr double k_one_over_pi = 3.18309886183790671538e-01;
inline constexpr double k_half_pi = 1.57079632679489655800e+00;
inline constexpr double k_round = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
// Taylor coefficients of sin to the 19th power: within 3e-16 on [-pi/2, pi/2].
inline constexpr double k_s1 = -1.0 / 6.0, k_s2 = 1.0 / 120.0, k_s3 = -1.0 / 5040.0, k_s4 = 1.0 / 362880.0,
                        k_s5 = -1.0 / 39916800.0, k_s6 = 1.0 / 6227020800.0, k_s7 = -1.0 / 1307674368000.0,
                        k_s8 = 1.0 / 355687428096000.0, k_s9 = -1.0 / 121645100408832000.0;
// Beyond this (or not finite) the library reduces the argument.
inline constexpr float k_reduce_limit = 0x1p20f;

// sin x = (-1)^n sin(x - n pi), n the nearest integer to x / pi.
inline double sine(double x) noexcept {
    const double t = x * k_one_over_pi + k_round;
    const double n = t - k_round;
    const double r = (x - n * k_pi_1) - n * k_pi_1t;
    const double z = r * r;
    double p = k_s9;
    p = p * z + k_s8;
    p = p * z + k_s7;
    p = p * z + k_s6;
    p = p * z + k_s5;
    p = p * z + k_s4;
    p = p * z + k_s3;
    p = p * z + k_s2;
    p = p * z + k_s1;
    double y = r + r * z * p;
    std::uint64_t tb;
    std::uint64_t yb;
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&yb, &y, sizeof yb);
    yb ^= tb << 63;
    std::memcpy(&y, &yb, sizeof y);
    return y;
}

#if defined(KARVEL_LANES_SSE2)
// sine of both lanes, operation for operation.
KARVEL_LANES_INLINE __m128d sine(__m128d x) noexcept {
    const __m128d round = _mm_set1_pd(k_round);
    const __m128d t = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(k_one_over_pi)), round);
    const __m128d n = _mm_sub_pd(t, round);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(k_pi_1))), _mm_mul_pd(n, _mm_set1_pd(k_pi_1t)));
    const __m128d z = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(k_s9);
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s8));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s7));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s6));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s5));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s4));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s3));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s2));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(k_s1));
    const __m128d y = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), p));
    return _mm_xor_pd(y, _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63)));
}
#endif

}  // namespace lfo_sine_detail

// sin(2 pi p): the float argument as the library would get it, reduced and evaluated in double
// precision and rounded once, so it is the correctly rounded sine but for values within about
// 1e-15 of a rounding midpoint (the float library's own is off by one unit in the last place
// for about one argument in a hundred).
inline float fx_lfo_sine(float p) {
    const float x = 2.0f * std::numbers::pi_v<float> * p;
    if (!(std::fabs(x) < lfo_sine_detail::k_reduce_limit)) return std::sin(x);
    return static_cast<float>(lfo_sine_detail::sine(static_cast<double>(x)));
}

// fx_lfo_sine of two phases at once, the same values.
KARVEL_LANES_INLINE void fx_lfo_sine_pair(float pa, float pb, float& sa, float& sb) {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const float xa = two_pi * pa;
    const float xb = two_pi * pb;
#if defined(KARVEL_LANES_SSE2)
    constexpr float limit = lfo_sine_detail::k_reduce_limit;
    if (std::fabs(xa) < limit && std::fabs(xb) < limit) {
        const __m128 y = _mm_cvtpd_ps(lfo_sine_detail::sine(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(xa), _mm_set_ss(xb)))));
        sa = _mm_cvtss_f32(y);
        sb = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        return;
    }
#endif
    sa = fx_lfo_sine(pa);
    sb = fx_lfo_sine(pb);
}

// sin and cos of 2 pi p as fx_lfo_sine has the sine; the cosine is the sine a quarter turn on,
// the quarter added in double precision (within one unit in the last place of the library's).
inline void fx_lfo_sine_cosine(float p, float& s, float& c) {
    const float x = 2.0f * std::numbers::pi_v<float> * p;
    if (!(std::fabs(x) < lfo_sine_detail::k_reduce_limit)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    s = static_cast<float>(lfo_sine_detail::sine(static_cast<double>(x)));
    c = static_cast<float>(lfo_sine_detail::sine(static_cast<double>(x) + lfo_sine_detail::k_half_pi));
}

// fx_lfo_sine_cosine of four phases, the same values.
inline void fx_lfo_sine_cosine4(const float* p, float* s, float* c) {
#if defined(KARVEL_LANES_SSE2)
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const __m128 x = _mm_mul_ps(_mm_set1_ps(two_pi), _mm_loadu_ps(p));
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    if (_mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(lfo_sine_detail::k_reduce_limit))) == 0xf) {
        const __m128d x01 = _mm_cvtps_pd(x);
        const __m128d x23 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d quarter = _mm_set1_pd(lfo_sine_detail::k_half_pi);
        const __m128 sines =
            _mm_movelh_ps(_mm_cvtpd_ps(lfo_sine_detail::sine(x01)), _mm_cvtpd_ps(lfo_sine_detail::sine(x23)));
        const __m128 cosines = _mm_movelh_ps(_mm_cvtpd_ps(lfo_sine_detail::sine(_mm_add_pd(x01, quarter))),
                                             _mm_cvtpd_ps(lfo_sine_detail::sine(_mm_add_pd(x23, quarter))));
        _mm_storeu_ps(s, sines);
        _mm_storeu_ps(c, cosines);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) fx_lfo_sine_cosine(p[k], s[k], c[k]);
}

}  // namespace karvel::effects
