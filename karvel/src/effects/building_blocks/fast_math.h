#pragma once
// Polynomial stand-ins for the few libm calls the effects make per sample, accurate to about
// one or two units in the last place of a float over the ranges their callers use. Plain
// arithmetic only: no tables, no branches but the range checks. Each function has a scalar
// and a four-lane form with the same operations in the same order (equal bit for bit).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "karvel/src/effects/building_blocks/lanes.h"

namespace karvel::effects::fast {

// e^x for x in about [-87, 88]; outside that the result saturates toward 0 or a large value
// (callers keep their arguments well inside; NaN counts as -87).
inline float exp(float x) noexcept {
    x = x > -87.0f ? x : -87.0f;
    x = x < 88.0f ? x : 88.0f;
    // x = n ln 2 + r with |r| <= ln 2 / 2; ln 2 split in two for an exact product n * hi.
    const float n = static_cast<float>(static_cast<std::int32_t>(x * 1.44269504f + (x >= 0.0f ? 0.5f : -0.5f)));
    const float r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    // e^r = 1 + r + r^2 p(r), p of degree 5 fitted on the reduced range.
    float p = 1.9875691e-4f;
    p = p * r + 1.3981999e-3f;
    p = p * r + 8.3334519e-3f;
    p = p * r + 4.1665795e-2f;
    p = p * r + 1.6666665e-1f;
    p = p * r + 5.0000001e-1f;
    p = p * r * r + r + 1.0f;
    const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// ln(1 + t) for t in [0, 1]: with s = t / (2 + t) (at most 1/3), ln(1 + t) = 2 atanh(s).
inline float log1p_unit(float t) noexcept {
    const float s = t / (2.0f + t);
    const float z = s * s;
    float p = 2.0f / 15.0f;
    p = p * z + 2.0f / 13.0f;
    p = p * z + 2.0f / 11.0f;
    p = p * z + 2.0f / 9.0f;
    p = p * z + 2.0f / 7.0f;
    p = p * z + 2.0f / 5.0f;
    p = p * z + 2.0f / 3.0f;
    return s * 2.0f + s * z * p;
}

// ln x for a positive normal finite x.
inline float log(float x) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)).
    std::int32_t e = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.41421356f) {
        m *= 0.5f;
        ++e;
    }
    // ln m = 2 atanh((m - 1) / (m + 1)), |s| <= 0.1716.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float z = s * s;
    float p = 2.0f / 9.0f;
    p = p * z + 2.0f / 7.0f;
    p = p * z + 2.0f / 5.0f;
    p = p * z + 2.0f / 3.0f;
    const float fe = static_cast<float>(e);
    return (s * 2.0f + s * z * p + fe * -2.12194440e-4f) + fe * 0.693359375f;
}

// tanh x: an odd polynomial below 0.625 in magnitude, 1 - 2 / (e^2|x| + 1) with the sign of
// x above (saturating to +-1 as e^2|x| does).
inline float tanh(float x) noexcept {
    const float a = std::fabs(x);
    if (a < 0.625f) {
        const float z = x * x;
        float p = -5.70498872745e-3f;
        p = p * z + 2.06390887954e-2f;
        p = p * z - 5.37397155531e-2f;
        p = p * z + 1.33314422036e-1f;
        p = p * z - 3.33332819422e-1f;
        return p * z * x + x;
    }
    const float e = exp(a + a);
    const float v = 1.0f - 2.0f / (e + 1.0f);
    // The sign of x joined to v (never negative for a finite x here), as the lanes do it.
    std::uint32_t vb, xb;
    std::memcpy(&vb, &v, sizeof vb);
    std::memcpy(&xb, &x, sizeof xb);
    vb |= xb & 0x80000000u;
    float r;
    std::memcpy(&r, &vb, sizeof r);
    return r;
}

// Sine and cosine of x for 0 <= x < 2 pi (and somewhat beyond): x less its nearest multiple q
// of pi/2 (pi/2 split in three, exact for the first two products), polynomials on
// [-pi/4, pi/4], then the quadrant q picks and signs them. Within about 1e-7.
struct SinCos {
    float sin;
    float cos;
};
inline SinCos sin_cos(float x) noexcept {
    const float n = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const float r = ((x - n * 1.5703125f) - n * 4.837512969970703125e-4f) - n * 7.54978995489188216e-8f;
    const float z = r * r;
    const float sr = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float cr =
        ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z + 1.0f;
    const auto q = static_cast<std::int32_t>(n);
    const bool swap = (q & 1) != 0;
    float sv = swap ? cr : sr;
    float cv = swap ? sr : cr;
    std::uint32_t sb, cb;
    std::memcpy(&sb, &sv, sizeof sb);
    std::memcpy(&cb, &cv, sizeof cb);
    sb ^= static_cast<std::uint32_t>(q & 2) << 30;
    cb ^= static_cast<std::uint32_t>((q + 1) & 2) << 30;
    std::memcpy(&sv, &sb, sizeof sv);
    std::memcpy(&cv, &cb, sizeof cv);
    return {sv, cv};
}

// The four-lane forms.

#if defined(KARVEL_LANES_SSE2)

KARVEL_LANES_INLINE lanes::F4 exp(lanes::F4 xv) noexcept {
    __m128 x = _mm_max_ps(xv.v, _mm_set1_ps(-87.0f));
    x = _mm_min_ps(x, _mm_set1_ps(88.0f));
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), _mm_andnot_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_set1_ps(-0.0f)));
    const __m128i ni = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504f)), half));
    const __m128 n = _mm_cvtepi32_ps(ni);
    const __m128 r =
        _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))), _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    __m128 p = _mm_set1_ps(1.9875691e-4f);
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.3981999e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(8.3334519e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(4.1665795e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.6666665e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(5.0000001e-1f));
    p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, r), r), r), _mm_set1_ps(1.0f));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(ni, _mm_set1_epi32(127)), 23));
    return {_mm_mul_ps(p, scale)};
}

KARVEL_LANES_INLINE lanes::F4 log1p_unit(lanes::F4 tv) noexcept {
    const __m128 t = tv.v;
    const __m128 s = _mm_div_ps(t, _mm_add_ps(_mm_set1_ps(2.0f), t));
    const __m128 z = _mm_mul_ps(s, s);
    __m128 p = _mm_set1_ps(2.0f / 15.0f);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 13.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 11.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 9.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 7.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 5.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 3.0f));
    return {_mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(2.0f)), _mm_mul_ps(_mm_mul_ps(s, z), p))};
}

KARVEL_LANES_INLINE lanes::F4 log(lanes::F4 xv) noexcept {
    const __m128i bits = _mm_castps_si128(xv.v);
    __m128i e = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff)), _mm_set1_epi32(127));
    __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    const __m128 high = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
    m = _mm_or_ps(_mm_and_ps(high, _mm_mul_ps(m, _mm_set1_ps(0.5f))), _mm_andnot_ps(high, m));
    e = _mm_sub_epi32(e, _mm_castps_si128(high));  // a true mask is -1
    const __m128 s = _mm_div_ps(_mm_sub_ps(m, _mm_set1_ps(1.0f)), _mm_add_ps(m, _mm_set1_ps(1.0f)));
    const __m128 z = _mm_mul_ps(s, s);
    __m128 p = _mm_set1_ps(2.0f / 9.0f);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 7.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 5.0f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.0f / 3.0f));
    const __m128 fe = _mm_cvtepi32_ps(e);
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(2.0f)), _mm_mul_ps(_mm_mul_ps(s, z), p)),
                                  _mm_mul_ps(fe, _mm_set1_ps(-2.12194440e-4f)));
    return {_mm_add_ps(sum, _mm_mul_ps(fe, _mm_set1_ps(0.693359375f)))};
}

#else

inline lanes::F4 exp(lanes::F4 x) noexcept { return {{exp(x.v[0]), exp(x.v[1]), exp(x.v[2]), exp(x.v[3])}}; }
inline lanes::F4 log1p_unit(lanes::F4 t) noexcept {
    return {{log1p_unit(t.v[0]), log1p_unit(t.v[1]), log1p_unit(t.v[2]), log1p_unit(t.v[3])}};
}
inline lanes::F4 log(lanes::F4 x) noexcept { return {{log(x.v[0]), log(x.v[1]), log(x.v[2]), log(x.v[3])}}; }

#endif

KARVEL_LANES_INLINE lanes::F4 tanh(lanes::F4 x) noexcept {
    using namespace lanes;
    const F4 a = abs(x);
    const F4 z = x * x;
    F4 p = splat(-5.70498872745e-3f);
    p = p * z + splat(2.06390887954e-2f);
    p = p * z - splat(5.37397155531e-2f);
    p = p * z + splat(1.33314422036e-1f);
    p = p * z - splat(3.33332819422e-1f);
    const F4 near = p * z * x + x;
    const F4 e = exp(a + a);
    const F4 far = (splat(1.0f) - splat(2.0f) / (e + splat(1.0f))) | (x & splat(-0.0f));
    return select(lt(a, splat(0.625f)), near, far);
}

struct SinCosLanes {
    lanes::F4 sin;
    lanes::F4 cos;
};
KARVEL_LANES_INLINE SinCosLanes sin_cos(lanes::F4 x) noexcept {
    using namespace lanes;
    const F4 big = splat(12582912.0f);
    const F4 n = (x * splat(0.636619772f) + big) - big;
    const F4 r = ((x - n * splat(1.5703125f)) - n * splat(4.837512969970703125e-4f)) - n * splat(7.54978995489188216e-8f);
    const F4 z = r * r;
    const F4 sr = ((splat(-1.9515295891e-4f) * z + splat(8.3321608736e-3f)) * z - splat(1.6666654611e-1f)) * z * r + r;
    const F4 cr =
        ((splat(2.443315711809948e-5f) * z - splat(1.388731625493765e-3f)) * z + splat(4.166664568298827e-2f)) * z * z -
        splat(0.5f) * z + splat(1.0f);
    const I4 q = truncate(n);
    const F4 swap_mask = eq(q & splat_int(1), splat_int(1));
    const F4 sv = select(swap_mask, cr, sr);
    const F4 cv = select(swap_mask, sr, cr);
    return {sv ^ as_float(shift_left(q & splat_int(2), 30)),
            cv ^ as_float(shift_left((q + splat_int(1)) & splat_int(2), 30))};
}

}  // namespace karvel::effects::fast
