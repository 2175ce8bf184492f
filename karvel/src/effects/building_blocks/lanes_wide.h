#pragma once
// Eight float lanes, the twin of F4 (lanes.h) for the loops that run in AVX2: each operation is
// the 256-bit form of the F4 operation of the same name, lane by lane, so a kernel written once
// over either type gives the same bits in every lane. No fused multiply-add.
//
// The operations are compiled for AVX2 and inlined into callers that are; they must never run
// where AVX2 is absent. A kernel written over both types takes its F8 arguments by reference,
// since it is itself compiled without AVX and only inlined into AVX2 code.
#include <immintrin.h>

#include <cstdint>

#include "karvel/src/effects/building_blocks/lanes.h"

#define KARVEL_LANES_WIDE inline __attribute__((target("avx2")))

namespace karvel::effects::lanes {

struct F8 {
    __m256 v;
};

KARVEL_LANES_WIDE F8 splat8(float x) noexcept { return {_mm256_set1_ps(x)}; }

KARVEL_LANES_WIDE F8 operator+(F8 a, F8 b) noexcept { return {_mm256_add_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 operator-(F8 a, F8 b) noexcept { return {_mm256_sub_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 operator*(F8 a, F8 b) noexcept { return {_mm256_mul_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 operator/(F8 a, F8 b) noexcept { return {_mm256_div_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 min(F8 a, F8 b) noexcept { return {_mm256_min_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 max(F8 a, F8 b) noexcept { return {_mm256_max_ps(a.v, b.v)}; }

KARVEL_LANES_WIDE F8 lt(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
KARVEL_LANES_WIDE F8 le(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
KARVEL_LANES_WIDE F8 gt(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
KARVEL_LANES_WIDE F8 ge(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
KARVEL_LANES_WIDE F8 eq(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }

KARVEL_LANES_WIDE F8 operator&(F8 a, F8 b) noexcept { return {_mm256_and_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 operator|(F8 a, F8 b) noexcept { return {_mm256_or_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 operator^(F8 a, F8 b) noexcept { return {_mm256_xor_ps(a.v, b.v)}; }
KARVEL_LANES_WIDE F8 and_not(F8 mask, F8 x) noexcept { return {_mm256_andnot_ps(mask.v, x.v)}; }
KARVEL_LANES_WIDE F8 select(F8 mask, F8 a, F8 b) noexcept {
    return {_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v))};
}
KARVEL_LANES_WIDE int bits(F8 mask) noexcept { return _mm256_movemask_ps(mask.v); }

// Eight 32-bit integer lanes, the twin of I4.
struct I8 {
    __m256i v;
};
KARVEL_LANES_WIDE I8 splat_int8(std::int32_t x) noexcept { return {_mm256_set1_epi32(x)}; }
KARVEL_LANES_WIDE I8 operator+(I8 a, I8 b) noexcept { return {_mm256_add_epi32(a.v, b.v)}; }
KARVEL_LANES_WIDE I8 shift_left(I8 a, int bits) noexcept { return {_mm256_slli_epi32(a.v, bits)}; }
KARVEL_LANES_WIDE I8 truncate(F8 x) noexcept { return {_mm256_cvttps_epi32(x.v)}; }
KARVEL_LANES_WIDE F8 to_float(I8 x) noexcept { return {_mm256_cvtepi32_ps(x.v)}; }
KARVEL_LANES_WIDE F8 as_float(I8 x) noexcept { return {_mm256_castsi256_ps(x.v)}; }
KARVEL_LANES_WIDE I8 as_int(F8 x) noexcept { return {_mm256_castps_si256(x.v)}; }

}  // namespace karvel::effects::lanes

#undef KARVEL_LANES_WIDE
