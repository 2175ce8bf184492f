#pragma once
// exp2_rounded for eight lanes at once, for the loops that run in AVX2 (lane_isa.h): the same
// double-precision operations in the same order as the scalar and four-lane forms, four lanes per
// 256-bit step, the table entries fetched with one gather per four lanes. Each lane gets the float
// the scalar form gives. Compiled into its callers (it must never run where AVX2 is absent).
#include <immintrin.h>

#include "tarnel/src/voice/exp2_rounded.h"

namespace tarnel::voice {

namespace exp2_rounded_detail {

#define TARNEL_EXP2_WIDE inline __attribute__((always_inline, target("avx2")))

// exp2_pair for four lanes.
TARNEL_EXP2_WIDE __m256d exp2_quad(__m256d xd) {
    const __m256d shift = _mm256_set1_pd(k_shift);
    __m256d kd = _mm256_add_pd(xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_sub_pd(xd, kd);
    const __m256i t =
        _mm256_i64gather_epi64(reinterpret_cast<const long long*>(k_table), _mm256_and_si256(ki, _mm256_set1_epi64x(31)), 8);
    const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(t, _mm256_slli_epi64(ki, 47)));
    const __m256d z = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(k_c0), r), _mm256_set1_pd(k_c1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(k_c2), r), _mm256_set1_pd(1.0));
    y = _mm256_add_pd(_mm256_mul_pd(z, r2), y);
    return _mm256_mul_pd(y, s);
}

// The scalar form for each of eight floats in place: the lanes' way out for arguments at or beyond
// +-128 and NaN, which few sounds ever reach.
[[gnu::noinline, gnu::cold]] inline void exp2_rounded_each(float* v) {
    for (int i = 0; i < 8; ++i) v[i] = exp2_rounded(v[i]);
}

}  // namespace exp2_rounded_detail

TARNEL_EXP2_WIDE __m256 exp2_rounded(__m256 x) {
    namespace d = exp2_rounded_detail;
    const __m256 inside = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), x), _mm256_set1_ps(128.0f), _CMP_LT_OQ);
    if (_mm256_movemask_ps(inside) != 0xff) {
        alignas(32) float v[8];
        _mm256_store_ps(v, x);
        d::exp2_rounded_each(v);
        return _mm256_load_ps(v);
    }
    const __m128 low = _mm256_cvtpd_ps(d::exp2_quad(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
    const __m128 high = _mm256_cvtpd_ps(d::exp2_quad(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
    return _mm256_set_m128(high, low);
}

#undef TARNEL_EXP2_WIDE

}  // namespace tarnel::voice
