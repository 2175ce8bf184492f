#pragma once
// Cosine, sine and 2^x by polynomial, for the voices' per-sample arithmetic: the oscillators'
// cosine (a cosine per line and sample of every voice) and the amplitude envelopes' gain.
// The cosine and sine are within 2e-7 of the true value for arguments up to a few thousand
// radians, 2^x within 2e-7 relative, at about half the cost of the library's. One scalar and
// one four-lane form of each, the same operations in the same order, so a voice in a SIMD lane
// sounds exactly like a voice worked out alone.
//
// The argument is reduced by whole turns with 2 pi split in three parts (Cody and Waite), which
// is exact for the first two parts while the turn count stays below 2^12; the remainder in
// [-pi, pi] is folded onto [0, pi/2] (pi - |r| with pi split in two, so that the fold adds
// one rounding at most) and goes through an even (cosine) or odd (sine) polynomial fitted to
// that quarter. The results stay within [-1, 1].
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::voice {

namespace poly_math_detail {

inline constexpr float k_inverse_two_pi = 1.591549367e-01f;
inline constexpr float k_round = 12582912.0f;                 // 1.5 * 2^23: adding and taking it away rounds to whole
inline constexpr float k_two_pi_1 = 6.28125f;                 // 8 significant bits
inline constexpr float k_two_pi_2 = 1.9350051879882812e-03f;  // 12 significant bits
inline constexpr float k_two_pi_3 = 3.019916051e-07f;

inline constexpr float k_pi_1 = 3.140625f;  // 8 significant bits
inline constexpr float k_pi_2 = 9.676535847e-04f;
inline constexpr float k_half_pi = 1.570796371e+00f;

// cos(b) = c0 + c1 b^2 + ... + c5 b^10 and sin(b) = b (s0 + s1 b^2 + ... + s5 b^10) on [0, pi/2].
inline constexpr float k_cos[6] = {1.000000000e+00f,  -5.000000000e-01f, 4.166663438e-02f,
                                   -1.388836070e-03f, 2.476010923e-05f,  -2.605065674e-07f};
inline constexpr float k_sin[6] = {1.000000000e+00f,  -1.666666716e-01f, 8.333330974e-03f,
                                   -1.984086121e-04f, 2.752527053e-06f,  -2.388921772e-08f};

// 2^f = e0 + e1 f + ... + e6 f^6 on [0, 1).
inline constexpr float k_exp2[7] = {
    1.0f, 6.931469440e-01f, 2.402304560e-01f, 5.548062921e-02f, 9.684186429e-03f, 1.239133184e-03f, 2.186578495e-04f};

inline float exp2_fraction(float f) {
    return (((((k_exp2[6] * f + k_exp2[5]) * f + k_exp2[4]) * f + k_exp2[3]) * f + k_exp2[2]) * f + k_exp2[1]) * f +
           k_exp2[0];
}

// x less its nearest whole number of turns, in [-pi, pi].
inline float reduce(float x) {
    const float n = (x * k_inverse_two_pi + k_round) - k_round;
    return ((x - n * k_two_pi_1) - n * k_two_pi_2) - n * k_two_pi_3;
}

inline float even(const float (&c)[6], float u) {
    return ((((c[5] * u + c[4]) * u + c[3]) * u + c[2]) * u + c[1]) * u + c[0];
}

// Held to [-1, 1] (the polynomials overshoot by a unit in the last place at most), as
// _mm_max_ps and _mm_min_ps do it.
inline float unit(float x) {
    x = x > -1.0f ? x : -1.0f;
    return x < 1.0f ? x : 1.0f;
}

// |r| folded onto [0, pi/2]: pi - |r| beyond pi/2. `far` tells whether it was folded.
inline float fold(float r, bool& far) {
    const float a = r < 0.0f ? -r : r;
    far = a > k_half_pi;
    return far ? (k_pi_1 - a) + k_pi_2 : a;
}

#if defined(__SSE2__)
inline __m128 reduce(__m128 x) {
    const __m128 round = _mm_set1_ps(k_round);
    const __m128 n = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(k_inverse_two_pi)), round), round);
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(k_two_pi_1)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(k_two_pi_2)));
    return _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(k_two_pi_3)));
}

inline __m128 even(const float (&c)[6], __m128 u) {
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c[5]), u), _mm_set1_ps(c[4]));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(c[3]));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(c[2]));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(c[1]));
    return _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(c[0]));
}

inline __m128 unit(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f)); }

inline __m128 fold(__m128 r, __m128& far) {
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), r);
    far = _mm_cmpgt_ps(a, _mm_set1_ps(k_half_pi));
    const __m128 folded = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(k_pi_1), a), _mm_set1_ps(k_pi_2));
    return _mm_or_ps(_mm_and_ps(far, folded), _mm_andnot_ps(far, a));
}
#endif

}  // namespace poly_math_detail

// 2^x for x from -126 to 127: x = n + f with n whole and f in [0, 1), 2^f by polynomial.
inline float exp2_poly(float x) {
    namespace d = poly_math_detail;
    auto n = static_cast<std::int32_t>(x);
    if (static_cast<float>(n) > x) --n;
    const float f = x - static_cast<float>(n);
    const float p = d::exp2_fraction(f);
    return p * std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23);
}

inline float cos_poly(float x) {
    namespace d = poly_math_detail;
    bool far;
    const float b = d::fold(d::reduce(x), far);
    const float c = d::even(d::k_cos, b * b);
    return d::unit(far ? -c : c);
}

inline float sin_poly(float x) {
    namespace d = poly_math_detail;
    const float r = d::reduce(x);
    bool far;
    const float b = d::fold(r, far);
    const float s = b * d::even(d::k_sin, b * b);
    return d::unit(r < 0.0f ? -s : s);
}

#if defined(__SSE2__)
inline __m128 exp2_poly(__m128 x) {
    namespace d = poly_math_detail;
    __m128i n = _mm_cvttps_epi32(x);
    // Truncation rounds a negative x up: one less where the whole part lies above x.
    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(n), x)));
    const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(d::k_exp2[6]), f), _mm_set1_ps(d::k_exp2[5]));
    for (int i = 4; i >= 0; --i) p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(d::k_exp2[i]));
    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(p, _mm_castsi128_ps(scale));
}

inline __m128 cos_poly(__m128 x) {
    namespace d = poly_math_detail;
    __m128 far;
    const __m128 b = d::fold(d::reduce(x), far);
    const __m128 c = d::even(d::k_cos, _mm_mul_ps(b, b));
    return d::unit(_mm_xor_ps(c, _mm_and_ps(far, _mm_set1_ps(-0.0f))));
}

inline __m128 sin_poly(__m128 x) {
    namespace d = poly_math_detail;
    const __m128 r = d::reduce(x);
    __m128 far;
    const __m128 b = d::fold(r, far);
    const __m128 s = _mm_mul_ps(b, d::even(d::k_sin, _mm_mul_ps(b, b)));
    const __m128 negative = _mm_cmplt_ps(r, _mm_setzero_ps());
    return d::unit(_mm_xor_ps(s, _mm_and_ps(negative, _mm_set1_ps(-0.0f))));
}
#endif

}  // namespace tarnel::voice
