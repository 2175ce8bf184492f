#pragma once
// Four float lanes for the effects' block loops: an SSE2 register on x86-64 (which both the
// Linux and the Windows targets guarantee), four plain floats elsewhere. Every operation
// works on each lane exactly as the scalar operation written next to it would, so a value
// worked out in a lane is bit for bit the value worked out alone, whichever lane and however
// many lanes are busy.
//
// Masks are F4 values whose lanes are all ones (true) or all zeros (false).
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KARVEL_LANES_SSE2 1
#endif

// For the small lane kernels that must sit inside their callers' loops: out of line, GCC
// rebuilds every constant from a scalar with a shuffle on each call.
#if defined(__GNUC__)
#define KARVEL_LANES_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define KARVEL_LANES_INLINE __forceinline
#else
#define KARVEL_LANES_INLINE inline
#endif

namespace karvel::effects::lanes {

#if defined(KARVEL_LANES_SSE2)

struct F4 {
    __m128 v;
};

inline F4 splat(float x) noexcept { return {_mm_set1_ps(x)}; }
inline F4 zero() noexcept { return {_mm_setzero_ps()}; }
// Lane 0 first.
inline F4 set(float a, float b, float c, float d) noexcept { return {_mm_setr_ps(a, b, c, d)}; }
inline F4 load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
inline void store(float* p, F4 x) noexcept { _mm_storeu_ps(p, x.v); }
// Lanes 0 and 1 from two places, lanes 2 and 3 zero.
inline F4 load_pair(const float* a, const float* b) noexcept { return {_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b))}; }
inline float lane0(F4 x) noexcept { return _mm_cvtss_f32(x.v); }
inline float lane1(F4 x) noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(1, 1, 1, 1))); }
// Lane 0 to a and lane 1 to b, lane 1 first: when a and b are one place, lane 0 stays.
inline void store_pair(float* a, float* b, F4 x) noexcept {
    _mm_store_ss(b, _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(a, x.v);
}

inline F4 operator+(F4 a, F4 b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) noexcept { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) noexcept { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) noexcept { return {_mm_div_ps(a.v, b.v)}; }
inline F4 sqrt(F4 a) noexcept { return {_mm_sqrt_ps(a.v)}; }
// a < b ? a : b and a > b ? a : b: the second operand wins when either is NaN.
inline F4 min(F4 a, F4 b) noexcept { return {_mm_min_ps(a.v, b.v)}; }
inline F4 max(F4 a, F4 b) noexcept { return {_mm_max_ps(a.v, b.v)}; }
inline F4 abs(F4 a) noexcept { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))}; }

inline F4 lt(F4 a, F4 b) noexcept { return {_mm_cmplt_ps(a.v, b.v)}; }
inline F4 le(F4 a, F4 b) noexcept { return {_mm_cmple_ps(a.v, b.v)}; }
inline F4 gt(F4 a, F4 b) noexcept { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline F4 ge(F4 a, F4 b) noexcept { return {_mm_cmpge_ps(a.v, b.v)}; }
inline F4 eq(F4 a, F4 b) noexcept { return {_mm_cmpeq_ps(a.v, b.v)}; }
// Neither a nor b is NaN.
inline F4 ordered(F4 a, F4 b) noexcept { return {_mm_cmpord_ps(a.v, b.v)}; }

inline F4 operator&(F4 a, F4 b) noexcept { return {_mm_and_ps(a.v, b.v)}; }
inline F4 operator|(F4 a, F4 b) noexcept { return {_mm_or_ps(a.v, b.v)}; }
// x where the mask is false, 0 where it is true.
inline F4 and_not(F4 mask, F4 x) noexcept { return {_mm_andnot_ps(mask.v, x.v)}; }
// mask ? a : b
inline F4 select(F4 mask, F4 a, F4 b) noexcept { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
// One bit per lane, lane 0 lowest.
inline int bits(F4 mask) noexcept { return _mm_movemask_ps(mask.v); }
// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline F4 join_low(F4 a, F4 b) noexcept { return {_mm_movelh_ps(a.v, b.v)}; }
// Lanes 0 and 1 copied into lanes 2 and 3.
inline F4 low_twice(F4 a) noexcept { return {_mm_movelh_ps(a.v, a.v)}; }
// Lane 3 of prev, then lanes 0 to 2 of x: a series moved on by one.
inline F4 shift_in(F4 prev, F4 x) noexcept {
    const __m128 t = _mm_shuffle_ps(prev.v, x.v, _MM_SHUFFLE(0, 0, 3, 3));
    return {_mm_shuffle_ps(t, x.v, _MM_SHUFFLE(2, 1, 2, 0))};
}
// Rows to columns: lane j of the i-th result is lane i of the j-th argument.
inline void transpose(F4& a, F4& b, F4& c, F4& d) noexcept { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
// Lane i in every lane.
template <int i>
inline F4 broadcast(F4 a) noexcept {
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(i, i, i, i))};
}
// Two floats from p in lanes 0 and 1, lanes 2 and 3 zero.
inline F4 load_two(const float* p) noexcept {
    return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
}

// Four 32-bit integer lanes, for ring and table indices.
struct I4 {
    __m128i v;
};
inline I4 splat_int(std::int32_t x) noexcept { return {_mm_set1_epi32(x)}; }
inline I4 set_int(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept {
    return {_mm_setr_epi32(a, b, c, d)};
}
inline I4 operator+(I4 a, I4 b) noexcept { return {_mm_add_epi32(a.v, b.v)}; }
inline I4 operator-(I4 a, I4 b) noexcept { return {_mm_sub_epi32(a.v, b.v)}; }
inline I4 operator&(I4 a, I4 b) noexcept { return {_mm_and_si128(a.v, b.v)}; }
inline I4 shift_left(I4 a, int bits) noexcept { return {_mm_slli_epi32(a.v, bits)}; }
// Toward zero, as a float-to-int cast (the caller keeps the values in range).
inline I4 truncate(F4 x) noexcept { return {_mm_cvttps_epi32(x.v)}; }
inline F4 to_float(I4 x) noexcept { return {_mm_cvtepi32_ps(x.v)}; }
inline void store(std::int32_t* p, I4 x) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
// The bits of an integer lane as a float lane (for sign flips and masks).
inline F4 as_float(I4 x) noexcept { return {_mm_castsi128_ps(x.v)}; }
inline I4 as_int(F4 x) noexcept { return {_mm_castps_si128(x.v)}; }
inline F4 operator^(F4 a, F4 b) noexcept { return {_mm_xor_ps(a.v, b.v)}; }
// A mask of the lanes where a equals b.
inline F4 eq(I4 a, I4 b) noexcept { return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))}; }
// Lanes 2 and 3 moved down to lanes 0 and 1 (and kept in 2 and 3).
inline F4 high_twice(F4 a) noexcept { return {_mm_movehl_ps(a.v, a.v)}; }

#else

struct F4 {
    float v[4];
};

namespace detail {
inline float from_bits(std::uint32_t u) noexcept {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline std::uint32_t to_bits(float f) noexcept {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float truth(bool b) noexcept { return from_bits(b ? 0xffffffffu : 0u); }
template <typename Op>
inline F4 each(F4 a, F4 b, Op op) noexcept {
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
inline F4 bitwise(F4 a, F4 b, std::uint32_t (*op)(std::uint32_t, std::uint32_t)) noexcept {
    return each(a, b, [op](float x, float y) { return from_bits(op(to_bits(x), to_bits(y))); });
}
}  // namespace detail

inline F4 splat(float x) noexcept { return {{x, x, x, x}}; }
inline F4 zero() noexcept { return splat(0.0f); }
inline F4 set(float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
inline F4 load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, F4 x) noexcept { std::memcpy(p, x.v, sizeof x.v); }
inline F4 load_pair(const float* a, const float* b) noexcept { return {{*a, *b, 0.0f, 0.0f}}; }
inline float lane0(F4 x) noexcept { return x.v[0]; }
inline float lane1(F4 x) noexcept { return x.v[1]; }
inline void store_pair(float* a, float* b, F4 x) noexcept {
    *b = x.v[1];
    *a = x.v[0];
}

inline F4 operator+(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x + y; });
}
inline F4 operator-(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x - y; });
}
inline F4 operator*(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x * y; });
}
inline F4 operator/(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x / y; });
}
inline F4 sqrt(F4 a) noexcept {
    return detail::each(a, a, [](float x, float) { return std::sqrt(x); });
}
inline F4 min(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x < y ? x : y; });
}
inline F4 max(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return x > y ? x : y; });
}
inline F4 abs(F4 a) noexcept {
    return detail::each(a, a, [](float x, float) { return detail::from_bits(detail::to_bits(x) & 0x7fffffffu); });
}

inline F4 lt(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x < y); });
}
inline F4 le(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x <= y); });
}
inline F4 gt(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x > y); });
}
inline F4 ge(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x >= y); });
}
inline F4 eq(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x == y); });
}
inline F4 ordered(F4 a, F4 b) noexcept {
    return detail::each(a, b, [](float x, float y) { return detail::truth(x == x && y == y); });
}

inline F4 operator&(F4 a, F4 b) noexcept {
    return detail::bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
}
inline F4 operator|(F4 a, F4 b) noexcept {
    return detail::bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x | y; });
}
inline F4 and_not(F4 mask, F4 x) noexcept {
    return detail::bitwise(mask, x, [](std::uint32_t m, std::uint32_t y) { return ~m & y; });
}
inline F4 select(F4 mask, F4 a, F4 b) noexcept { return (mask & a) | and_not(mask, b); }
inline int bits(F4 mask) noexcept {
    int r = 0;
    for (int i = 0; i < 4; ++i) r |= static_cast<int>(detail::to_bits(mask.v[i]) >> 31) << i;
    return r;
}
inline F4 join_low(F4 a, F4 b) noexcept { return {{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
inline F4 low_twice(F4 a) noexcept { return {{a.v[0], a.v[1], a.v[0], a.v[1]}}; }
inline F4 shift_in(F4 prev, F4 x) noexcept { return {{prev.v[3], x.v[0], x.v[1], x.v[2]}}; }
inline void transpose(F4& a, F4& b, F4& c, F4& d) noexcept {
    const F4 r[4] = {a, b, c, d};
    a = {{r[0].v[0], r[1].v[0], r[2].v[0], r[3].v[0]}};
    b = {{r[0].v[1], r[1].v[1], r[2].v[1], r[3].v[1]}};
    c = {{r[0].v[2], r[1].v[2], r[2].v[2], r[3].v[2]}};
    d = {{r[0].v[3], r[1].v[3], r[2].v[3], r[3].v[3]}};
}
inline F4 load_two(const float* p) noexcept { return {{p[0], p[1], 0.0f, 0.0f}}; }
template <int i>
inline F4 broadcast(F4 a) noexcept {
    return splat(a.v[i]);
}

struct I4 {
    std::int32_t v[4];
};
inline I4 splat_int(std::int32_t x) noexcept { return {{x, x, x, x}}; }
inline I4 set_int(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept { return {{a, b, c, d}}; }
namespace detail {
template <typename Op>
inline I4 each_int(I4 a, I4 b, Op op) noexcept {
    I4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = static_cast<std::int32_t>(op(static_cast<std::uint32_t>(a.v[i]), static_cast<std::uint32_t>(b.v[i])));
    return r;
}
}  // namespace detail
inline I4 operator+(I4 a, I4 b) noexcept {
    return detail::each_int(a, b, [](std::uint32_t x, std::uint32_t y) { return x + y; });
}
inline I4 operator-(I4 a, I4 b) noexcept {
    return detail::each_int(a, b, [](std::uint32_t x, std::uint32_t y) { return x - y; });
}
inline I4 operator&(I4 a, I4 b) noexcept {
    return detail::each_int(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
}
inline I4 shift_left(I4 a, int bits) noexcept {
    return detail::each_int(a, a, [bits](std::uint32_t x, std::uint32_t) { return x << bits; });
}
inline I4 truncate(F4 x) noexcept {
    return {{static_cast<std::int32_t>(x.v[0]), static_cast<std::int32_t>(x.v[1]), static_cast<std::int32_t>(x.v[2]),
             static_cast<std::int32_t>(x.v[3])}};
}
inline F4 to_float(I4 x) noexcept {
    return {
        {static_cast<float>(x.v[0]), static_cast<float>(x.v[1]), static_cast<float>(x.v[2]), static_cast<float>(x.v[3])}};
}
inline void store(std::int32_t* p, I4 x) noexcept { std::memcpy(p, x.v, sizeof x.v); }
inline F4 as_float(I4 x) noexcept {
    F4 r;
    std::memcpy(r.v, x.v, sizeof r.v);
    return r;
}
inline I4 as_int(F4 x) noexcept {
    I4 r;
    std::memcpy(r.v, x.v, sizeof r.v);
    return r;
}
inline F4 operator^(F4 a, F4 b) noexcept {
    return detail::bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x ^ y; });
}
inline F4 eq(I4 a, I4 b) noexcept {
    return {{detail::truth(a.v[0] == b.v[0]), detail::truth(a.v[1] == b.v[1]), detail::truth(a.v[2] == b.v[2]),
             detail::truth(a.v[3] == b.v[3])}};
}
inline F4 high_twice(F4 a) noexcept { return {{a.v[2], a.v[3], a.v[2], a.v[3]}}; }

#endif

// The sample-hygiene rules of sample_hygiene.h, lane by lane.

// x where |x| is a normal finite float, else 0 (flush_to_zero).
#if defined(KARVEL_LANES_SSE2)
inline F4 flush_to_zero(F4 x) noexcept {
    // The exponent field is neither all zeros (zero, subnormal) nor all ones (infinite, NaN):
    // moved up by one step it stays above one step (all ones overflows to negative).
    const __m128i step = _mm_set1_epi32(0x00800000);
    const __m128i e = _mm_add_epi32(_mm_and_si128(_mm_castps_si128(x.v), _mm_set1_epi32(0x7f800000)), step);
    return {_mm_and_ps(x.v, _mm_castsi128_ps(_mm_cmpgt_epi32(e, step)))};
}
#else
inline F4 flush_to_zero(F4 x) noexcept {
    const F4 a = abs(x);
    return x & (ge(a, splat(1.17549435e-38f)) & le(a, splat(3.40282347e+38f)));
}
#endif

// Both states of a lane back to 0 when either is not finite (sanitize_pair).
inline void sanitize_pair(F4& a, F4& b) noexcept {
    // x * 0 is NaN exactly when x is infinite or NaN.
    const F4 finite = ordered(a * zero(), b * zero());
    a = a & finite;
    b = b & finite;
}

// Both states of a lane to 0 when both are below 1e-24 in magnitude (flush_tiny_pair).
inline void flush_tiny_pair(F4& a, F4& b) noexcept {
    const F4 tiny = lt(abs(a), splat(1e-24f)) & lt(abs(b), splat(1e-24f));
    a = and_not(tiny, a);
    b = and_not(tiny, b);
}

}  // namespace karvel::effects::lanes
