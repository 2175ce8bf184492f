#pragma once
// The sine of a float argument evaluated in double precision and rounded once: the correctly
// rounded float sine but for arguments within about 1e-15 of a rounding midpoint (the float
// library's own sine is off by one unit in the last place for about one argument in a
// hundred). Two arguments to a double lane pair, with the same operations as one alone.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects::rounded_sine {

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
    // The polynomial in z in Estrin's order: short dependency chains.
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p = (((k_s1 + z * k_s2) + z2 * (k_s3 + z * k_s4)) + z4 * ((k_s5 + z * k_s6) + z2 * (k_s7 + z * k_s8))) +
                     (z4 * z4) * k_s9;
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
// The constants as lane pairs read from memory, one load (or operand) each: written as
// constants, GCC rebuilds every one from a scalar with a shuffle on each use. Never written.
enum Pair { one_over_pi, round, pi_1, pi_1t, s1, s2, s3, s4, s5, s6, s7, s8, s9, pair_count };
alignas(16) inline double k_pairs[pair_count][2] = {{k_one_over_pi, k_one_over_pi},
                                                    {k_round, k_round},
                                                    {k_pi_1, k_pi_1},
                                                    {k_pi_1t, k_pi_1t},
                                                    {k_s1, k_s1},
                                                    {k_s2, k_s2},
                                                    {k_s3, k_s3},
                                                    {k_s4, k_s4},
                                                    {k_s5, k_s5},
                                                    {k_s6, k_s6},
                                                    {k_s7, k_s7},
                                                    {k_s8, k_s8},
                                                    {k_s9, k_s9}};
KARVEL_LANES_INLINE __m128d pair(Pair p) noexcept { return _mm_load_pd(k_pairs[p]); }

// sine of both lanes, operation for operation.
KARVEL_LANES_INLINE __m128d sine(__m128d x) noexcept {
    const __m128d t = _mm_add_pd(_mm_mul_pd(x, pair(one_over_pi)), pair(round));
    const __m128d n = _mm_sub_pd(t, pair(round));
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, pair(pi_1))), _mm_mul_pd(n, pair(pi_1t)));
    const __m128d z = _mm_mul_pd(r, r);
    const __m128d z2 = _mm_mul_pd(z, z);
    const __m128d z4 = _mm_mul_pd(z2, z2);
    const __m128d low = _mm_add_pd(_mm_add_pd(pair(s1), _mm_mul_pd(z, pair(s2))),
                                   _mm_mul_pd(z2, _mm_add_pd(pair(s3), _mm_mul_pd(z, pair(s4)))));
    const __m128d high = _mm_add_pd(_mm_add_pd(pair(s5), _mm_mul_pd(z, pair(s6))),
                                    _mm_mul_pd(z2, _mm_add_pd(pair(s7), _mm_mul_pd(z, pair(s8)))));
    const __m128d p = _mm_add_pd(_mm_add_pd(low, _mm_mul_pd(z4, high)), _mm_mul_pd(_mm_mul_pd(z4, z4), pair(s9)));
    const __m128d y = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), p));
    return _mm_xor_pd(y, _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63)));
}
#endif

// The float sine of x; arguments beyond k_reduce_limit (or not finite) go to the library.
inline float sin(float x) noexcept {
    return std::fabs(x) < k_reduce_limit ? static_cast<float>(sine(static_cast<double>(x))) : std::sin(x);
}

// The float sine of each lane, as sin; arguments beyond k_reduce_limit (or not finite) go to the
// library.
KARVEL_LANES_INLINE lanes::F4 sin4(lanes::F4 x) noexcept {
#if defined(KARVEL_LANES_SSE2)
    if (lanes::bits(lanes::lt(lanes::abs(x), lanes::splat(k_reduce_limit))) == 0xf) {
        const __m128d low = sine(_mm_cvtps_pd(x.v));
        const __m128d high = sine(_mm_cvtps_pd(_mm_movehl_ps(x.v, x.v)));
        return {_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high))};
    }
#endif
    alignas(16) float v[4];
    lanes::store(v, x);
    for (float& e : v) e = sin(e);
    return lanes::load(v);
}

}  // namespace karvel::effects::rounded_sine
