#pragma once
// 2^x rounded to float, for the pitch ratios and factors the voices work out per sample: x is
// split into k/32 + r with |r| <= 1/64, 2^(k/32) comes from a table and 2^r from a cubic, all in
// double, and the product is rounded once. That gives the float the C library's exp2f gives
// (the same every float of [-20, 20] was checked against), deterministically on every platform.
// One scalar and one four-lane (SSE2) form with the same operations in the same order, so a
// voice in a lane sounds exactly like a voice worked out alone; outside (-128, 128) and for NaN
// both hand over to the library. The four-lane form is always inlined, so that each encoding's
// loops (lane_isa.h) run it in their own; exp2_rounded_wide.h has the eight-lane AVX2 form.
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::voice {

namespace exp2_rounded_detail {

// The bits of 2^(i/32) less i << 47, so that adding k << 47 for k = 32 n + i puts n into the
// exponent.
inline constexpr std::uint64_t k_table[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull, 0x3fef72b83c7d517bull,
    0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull, 0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull,
    0x3feedea64c123422ull, 0x3feece086061892dull, 0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull,
    0x3feea47eb03a5585ull, 0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull, 0x3feee89f995ad3adull,
    0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull, 0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full,
    0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
// 1.5 * 2^52 / 32: adding and taking it away rounds to a whole number of 32nds.
inline constexpr double k_shift = 0x1.8p+52 / 32;
// 2^r ~ 1 + c2 r + c1 r^2 + c0 r^3 on [-1/64, 1/64].
inline constexpr double k_c0 = 0x1.c6af84b912394p-5;
inline constexpr double k_c1 = 0x1.ebfce50fac4f3p-3;
inline constexpr double k_c2 = 0x1.62e42ff0c52d6p-1;

}  // namespace exp2_rounded_detail

inline float exp2_rounded(float x) {
    namespace d = exp2_rounded_detail;
    if (!(std::fabs(x) < 128.0f)) return std::exp2(x);
    const double xd = x;
    double kd = xd + d::k_shift;
    const auto ki = std::bit_cast<std::uint64_t>(kd);
    kd -= d::k_shift;
    const double r = xd - kd;
    const double s = std::bit_cast<double>(d::k_table[ki & 31u] + (ki << 47));
    const double z = d::k_c0 * r + d::k_c1;
    const double r2 = r * r;
    double y = d::k_c2 * r + 1.0;
    y = z * r2 + y;
    return static_cast<float>(y * s);
}

#if defined(__SSE2__)
namespace exp2_rounded_detail {

inline __attribute__((always_inline)) __m128d exp2_pair(__m128d xd) {
    const __m128d shift = _mm_set1_pd(k_shift);
    __m128d kd = _mm_add_pd(xd, shift);
    const __m128i ki = _mm_castpd_si128(kd);
    kd = _mm_sub_pd(kd, shift);
    const __m128d r = _mm_sub_pd(xd, kd);
    const auto i0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(ki)) & 31u;
    const auto i1 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ki, ki))) & 31u;
    const __m128i t = _mm_set_epi64x(static_cast<long long>(k_table[i1]), static_cast<long long>(k_table[i0]));
    const __m128d s = _mm_castsi128_pd(_mm_add_epi64(t, _mm_slli_epi64(ki, 47)));
    const __m128d z = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(k_c0), r), _mm_set1_pd(k_c1));
    const __m128d r2 = _mm_mul_pd(r, r);
    __m128d y = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(k_c2), r), _mm_set1_pd(1.0));
    y = _mm_add_pd(_mm_mul_pd(z, r2), y);
    return _mm_mul_pd(y, s);
}

}  // namespace exp2_rounded_detail

inline __attribute__((always_inline)) __m128 exp2_rounded(__m128 x) {
    namespace d = exp2_rounded_detail;
    // Lanes at or beyond +-128, or NaN, go one by one.
    const __m128 inside = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(128.0f));
    if (_mm_movemask_ps(inside) != 0xf) {
        alignas(16) float v[4];
        _mm_store_ps(v, x);
        for (float& e : v) e = exp2_rounded(e);
        return _mm_load_ps(v);
    }
    const __m128 low = _mm_cvtpd_ps(d::exp2_pair(_mm_cvtps_pd(x)));
    const __m128 high = _mm_cvtpd_ps(d::exp2_pair(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(low, high);
}
#endif

}  // namespace tarnel::voice
