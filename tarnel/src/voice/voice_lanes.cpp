#include "tarnel/src/voice/voice_lanes.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <type_traits>

#if !defined(__SSE2__)
#error "The voice lanes need SSE2 (every x86-64 processor has it)."
#endif
#include <emmintrin.h>
#include <immintrin.h>

#include "karvel/src/effects/building_blocks/lanes_wide.h"
#include "tarnel/src/voice/exp2_rounded.h"
#include "tarnel/src/voice/exp2_rounded_wide.h"
#include "tarnel/src/voice/lane_isa.h"
#include "tarnel/src/voice/voice_scales.h"
#include "tarnel/src/voice/phase_distortion.h"
#include "tarnel/src/voice/poly_math.h"

namespace tarnel::voice {

namespace {

using V = __m128;
using I = __m128i;

// The per-sample pieces are small and called with constant waves: inlined, their constants
// stay in registers and nothing is spilled around a call.
#define TARNEL_LANES_INLINE inline __attribute__((always_inline))
#define TARNEL_LANES_LAMBDA __attribute__((always_inline))
// The VEX encoding of the same 128-bit operations (lane_isa.h); no wider vectors, and no fused
// multiply-add, which would round differently.
#if defined(__clang__)
// clang takes one target string (the fuzz targets build with it; they compare no bits).
#define TARNEL_LANES_AVX __attribute__((target("avx"), noinline))
#else
#define TARNEL_LANES_AVX __attribute__((target("avx", "prefer-vector-width=128"), noinline))
#endif

// The eight-lane pieces (AVX2), inlined into their callers, and those callers.
#define TARNEL_WIDE inline __attribute__((always_inline, target("avx2")))
#define TARNEL_WIDE_ENTRY __attribute__((target("avx2"), noinline))
// The eight-lane pieces a kernel written for both widths calls: compiled for AVX2, and inlined
// once that kernel is inlined into an AVX2 caller.
#define TARNEL_WIDE_OPS inline __attribute__((target("avx2")))

namespace lanes = karvel::effects::lanes;
using F4 = lanes::F4;
using F8 = lanes::F8;

constexpr std::uint8_t k_line_select_line1 = 0;
constexpr std::uint8_t k_line_select_line2 = 1;
constexpr std::uint8_t k_modulation_ring = 1;
constexpr std::uint8_t k_modulation_noise = 2;

inline V set(float x) { return _mm_set1_ps(x); }

// The constants of the four-lane steps, each in four lanes, in one table read through a pointer
// the compiler cannot see into. GCC builds a four-lane constant it cannot keep in a register
// again at every use, with two instructions (movss, shufps); read from the table, each one is a
// memory operand of the instruction that uses it. k(x) is x in four lanes.
struct alignas(16) Splat {
    float v[4];
};
namespace pd = phase_distortion_detail;
namespace pm = poly_math_detail;
inline constexpr float k_splat_values[] = {
    // The steps' own numbers.
    -0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 8.0f, 12.0f, 16.0f, 64.0f, 109.0f, 0.49f, 0.058f, 0.98f, 8388608.0f, 99.077f,
    k_stage_full_scale, EnvelopeRunner::k_cruise_max_level, k_dca_octaves_per_level, k_dca_gain_floor, k_dca_gain_span,
    k_reference_pitch_hz, k_noise_pitch_scale, k_noise_pitch_offset_hz, pd::k_two_pi, pd::k_saw_pulse_overshoot,
    // cos_poly and exp2_poly.
    pm::k_inverse_two_pi, pm::k_round, pm::k_two_pi_1, pm::k_two_pi_2, pm::k_two_pi_3, pm::k_pi_1, pm::k_pi_2, pm::k_half_pi,
    pm::k_cos[1], pm::k_cos[2], pm::k_cos[3], pm::k_cos[4], pm::k_cos[5], pm::k_exp2[1], pm::k_exp2[2], pm::k_exp2[3],
    pm::k_exp2[4], pm::k_exp2[5], pm::k_exp2[6]};
inline constexpr std::size_t k_splat_count = std::size(k_splat_values);
constexpr std::array<Splat, k_splat_count> splat_table() {
    std::array<Splat, k_splat_count> t{};
    for (std::size_t i = 0; i < k_splat_count; ++i)
        t[i] = Splat{{k_splat_values[i], k_splat_values[i], k_splat_values[i], k_splat_values[i]}};
    return t;
}
inline constexpr std::array<Splat, k_splat_count> k_splats = splat_table();
consteval std::size_t splat_slot(float x) {
    for (std::size_t i = 0; i < k_splat_count; ++i)
        if (std::bit_cast<std::uint32_t>(k_splat_values[i]) == std::bit_cast<std::uint32_t>(x)) return i;
    throw "a constant missing from k_splat_values";
}
// A constant's place in the table, found while compiling.
struct SplatSlot {
    std::size_t index;
    consteval SplatSlot(float x) : index(splat_slot(x)) {}
};
TARNEL_LANES_INLINE V k(SplatSlot slot) {
    const Splat* table = k_splats.data();
    __asm__("" : "+r"(table));  // the compiler no longer knows what the table holds
    return _mm_load_ps(table[slot.index].v);
}
inline V load(const std::array<float, k_lane_count>& a, std::size_t g) { return _mm_load_ps(a.data() + 4 * g); }
inline I load(const std::array<std::int32_t, k_lane_count>& a, std::size_t g) {
    return _mm_load_si128(reinterpret_cast<const I*>(a.data() + 4 * g));
}
inline I load(const std::array<std::uint32_t, k_lane_count>& a, std::size_t g) {
    return _mm_load_si128(reinterpret_cast<const I*>(a.data() + 4 * g));
}
inline void store(std::array<float, k_lane_count>& a, std::size_t g, V x) { _mm_store_ps(a.data() + 4 * g, x); }
inline void store(std::array<std::int32_t, k_lane_count>& a, std::size_t g, I x) {
    _mm_store_si128(reinterpret_cast<I*>(a.data() + 4 * g), x);
}
inline void store(std::array<std::uint32_t, k_lane_count>& a, std::size_t g, I x) {
    _mm_store_si128(reinterpret_cast<I*>(a.data() + 4 * g), x);
}

// mask ? a : b, masks being all ones or all zeros per lane, as b ^ (mask & (a ^ b)): the same
// bits as (mask & a) | (~mask & b), and with two-operand instructions it needs no copy of the
// mask.
inline V select(V mask, V a, V b) { return _mm_xor_ps(b, _mm_and_ps(mask, _mm_xor_ps(a, b))); }
inline I select(I mask, I a, I b) { return _mm_xor_si128(b, _mm_and_si128(mask, _mm_xor_si128(a, b))); }
inline V as_float(I x) { return _mm_castsi128_ps(x); }
inline I as_int(V x) { return _mm_castps_si128(x); }

// x > lo ? (x < hi ? x : hi) : lo for lo < hi, NaN landing on lo: maxps gives its second operand
// unless the first is greater (so for a NaN), minps unless the first is less.
inline V clamp_ignore_nan(V x, V lo, V hi) { return _mm_min_ps(_mm_max_ps(x, lo), hi); }

// What a kernel written once for four and eight lanes needs besides the operations of F4 and
// F8: x in every lane (for four lanes read from the table), and mask ? a : b (for four lanes in
// the form select() above takes).
TARNEL_LANES_INLINE F4 splat_as(const F4&, SplatSlot slot) { return {k(slot)}; }
TARNEL_LANES_INLINE F4 pick(F4 mask, F4 a, F4 b) { return {select(mask.v, a.v, b.v)}; }
TARNEL_WIDE_OPS F8 splat_as(const F8&, float x) { return lanes::splat8(x); }
TARNEL_WIDE_OPS F8 pick(F8 mask, F8 a, F8 b) { return lanes::select(mask, a, b); }
TARNEL_LANES_INLINE lanes::I4 splat_int_as(const lanes::I4&, std::int32_t x) { return lanes::splat_int(x); }
TARNEL_WIDE_OPS lanes::I8 splat_int_as(const lanes::I8&, std::int32_t x) { return lanes::splat_int8(x); }

// clamp_ignore_nan for either width.
template <class L>
TARNEL_LANES_INLINE L clamp_lanes(const L& x, const L& lo, const L& hi) {
    return min(max(x, lo), hi);
}

// All ones where x is finite (x - x is 0 only then).
template <class L>
TARNEL_LANES_INLINE L finite_mask(const L& x) {
    return eq(x - x, L{});
}

// x less its whole part, x - trunc(x): the fractional part x - floor(x) of a lane at or above 1
// (from 2^23 on every float is whole, and the lane is 0), x itself in [0, 1), and for the others
// (below 0, NaN) a value outside [0, 1) or 0.
inline V fraction_part(V x) {
    const V whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return _mm_andnot_ps(_mm_cmpge_ps(x, k(8388608.0f)), _mm_sub_ps(x, whole));
}

// advance_phase of voice_tick, per lane: the new phase, and the wrap mask. A lane that did not
// wrap keeps its sum through fraction_part, so no lane needs picking between the two. A phase
// that is not in [0, 1) (NaN, negative, or a wrap gone non-finite) restarts at 0: the fractional
// part of a sum at or above 0 is in [0, 1) (0 from 2^23 on), and that of any other sum is
// dropped (where it is in [0, 1), it is 0 already).
inline V advance_phase(V phase, V increment, V& wrapped) {
    const V p = _mm_add_ps(phase, increment);
    wrapped = _mm_cmpge_ps(p, k(1.0f));
    return _mm_and_ps(fraction_part(p), _mm_cmpge_ps(p, _mm_setzero_ps()));
}

// cos_poly per lane, the same operations.
template <class L>
TARNEL_LANES_INLINE L cos_lanes(const L& x) {
    const L round = splat_as(x, pm::k_round);
    const L n = x * splat_as(x, pm::k_inverse_two_pi) + round - round;
    L r = x - n * splat_as(x, pm::k_two_pi_1);
    r = r - n * splat_as(x, pm::k_two_pi_2);
    r = r - n * splat_as(x, pm::k_two_pi_3);
    const L a = and_not(splat_as(x, -0.0f), r);
    const L far = gt(a, splat_as(x, pm::k_half_pi));
    const L folded = splat_as(x, pm::k_pi_1) - a + splat_as(x, pm::k_pi_2);
    const L b = select(far, folded, a);
    const L u = b * b;
    L c = splat_as(x, pm::k_cos[5]) * u + splat_as(x, pm::k_cos[4]);
    c = c * u + splat_as(x, pm::k_cos[3]);
    c = c * u + splat_as(x, pm::k_cos[2]);
    c = c * u + splat_as(x, pm::k_cos[1]);
    c = c * u + splat_as(x, pm::k_cos[0]);
    c = c ^ (far & splat_as(x, -0.0f));
    return clamp_lanes(c, splat_as(x, -1.0f), splat_as(x, 1.0f));
}

// exp2_poly per lane, the same operations.
template <class L>
TARNEL_LANES_INLINE L exp2_lanes(const L& x) {
    auto n = truncate(x);
    n = n + as_int(gt(to_float(n), x));
    const L f = x - to_float(n);
    L p = splat_as(x, pm::k_exp2[6]) * f + splat_as(x, pm::k_exp2[5]);
    p = p * f + splat_as(x, pm::k_exp2[4]);
    p = p * f + splat_as(x, pm::k_exp2[3]);
    p = p * f + splat_as(x, pm::k_exp2[2]);
    p = p * f + splat_as(x, pm::k_exp2[1]);
    p = p * f + splat_as(x, pm::k_exp2[0]);
    return p * as_float(shift_left(n + splat_int_as(n, 127), 23));
}

// The bent phase of waves 0..4 (phase_distortion_detail::bent_phase), per lane.
template <class L>
TARNEL_LANES_INLINE L bent_phase(std::uint8_t wave, const L& a, const L& d, const L& e) {
    const L half = splat_as(a, 0.5f);
    const L one = splat_as(a, 1.0f);
    switch (wave) {
        case 1: {  // Square
            const L rise = half * a / e;
            const L fall = half + (a - half) * half / e;
            L x = pick(lt(a, e + half), fall, one);
            x = pick(lt(a, half), half, x);
            return pick(lt(a, e), rise, x);
        }
        case 2: {  // Pulse
            const L c = a - half;
            const L edge = half + c / (splat_as(a, 2.0f) * e);
            const L x = pick(lt(c, e), edge, one);
            return pick(lt(c, L{} - e), L{}, x);
        }
        case 3:  // Double Sine
            return pick(lt(a, e), a / e, (a - e) / (one - e));
        case 4: {  // Saw-Pulse
            const L knee = one - splat_as(a, 0.49f) * d;
            const L b = one + splat_as(a, pd::k_saw_pulse_overshoot) * d * (one - d);
            const L up = half + (b - half) * (a - half) / (knee - half);
            const L settle = b + (one - b) * (a - knee) / (one - knee);
            const L x = pick(lt(a, knee), up, settle);
            return pick(lt(a, half), a, x);
        }
        default: {  // Saw
            const L rise = half * a / e;
            const L fall = half + half * (a - e) / (one - e);
            return pick(lt(a, e), rise, fall);
        }
    }
}

// A line's timbre amount as the waves take it: as it is (the resonant waves), and held to
// [0, 1] (d) with the bend point e that follows from it (the others). Worked out where a wave
// needs it, or once for the two waves of a pair.
template <class L>
struct Amount {
    L raw;
    L d;
    L e;
};

template <class L>
TARNEL_LANES_INLINE L bend_point(const L& d) {
    return splat_as(d, 0.5f) - splat_as(d, 0.49f) * d;
}

template <class L>
TARNEL_LANES_INLINE Amount<L> amount_of(const L& raw) {
    const L d = clamp_lanes(raw, L{}, splat_as(raw, 1.0f));
    return {raw, d, bend_point(d)};
}

// phase_distortion_transfer for one wave over lanes whose phases are in [0, 1), in two halves
// around its cosine: the argument of the cosine (and, for the resonant waves, their window),
// then what the wave makes of the cosine. `Amounts` is L (the raw amount) or Amount<L>.
template <std::uint8_t wave, class L, class Amounts>
TARNEL_LANES_INLINE L cos_argument_of(const L& a, const Amounts& amount, L& window) {
    const L two_pi = splat_as(a, pd::k_two_pi);
    const L one = splat_as(a, 1.0f);
    if constexpr (wave >= 5 && wave <= 7) {
        L raw;
        if constexpr (std::is_same_v<Amounts, Amount<L>>)
            raw = amount.raw;
        else
            raw = amount;
        const L q = clamp_lanes(raw, splat_as(a, 0.058f), splat_as(a, 0.98f)) * splat_as(a, 16.0f);
        if constexpr (wave == 5) {
            window = one - a;
        } else if constexpr (wave == 6) {
            const L centred = splat_as(a, 2.0f) * a - one;
            window = one - and_not(splat_as(a, -0.0f), centred);
        } else {
            window = pick(gt(a, splat_as(a, 0.5f)), splat_as(a, 2.0f) - splat_as(a, 2.0f) * a, one);
        }
        return two_pi * q * a;
    } else {
        window = one;  // the plain waves use none
        if constexpr (std::is_same_v<Amounts, Amount<L>>) {
            return two_pi * bent_phase(wave, a, amount.d, amount.e);
        } else {
            const L d = clamp_lanes(amount, L{}, one);
            return two_pi * bent_phase(wave, a, d, bend_point(d));
        }
    }
}

// One jump to the wave's own form. The settings hold waves 0..7 (lane_settings).
template <class L, class Amounts>
TARNEL_LANES_INLINE L cos_argument(std::uint8_t wave, const L& a, const Amounts& amount, L& window) {
    switch (wave & 7u) {
        case 0: return cos_argument_of<0>(a, amount, window);
        case 1: return cos_argument_of<1>(a, amount, window);
        case 2: return cos_argument_of<2>(a, amount, window);
        case 3: return cos_argument_of<3>(a, amount, window);
        case 4: return cos_argument_of<4>(a, amount, window);
        case 5: return cos_argument_of<5>(a, amount, window);
        case 6: return cos_argument_of<6>(a, amount, window);
        default: return cos_argument_of<7>(a, amount, window);
    }
}

template <class L>
TARNEL_LANES_INLINE L after_cos(std::uint8_t wave, const L& c, const L& window) {
    if (wave >= 5 && wave <= 7) return (splat_as(c, 1.0f) - c) * window - splat_as(c, 1.0f);
    return splat_as(c, -0.0f) ^ c;  // exactly -cos
}

template <std::uint8_t wave, class L>
TARNEL_LANES_INLINE L transfer_of(const L& a, const L& amount) {
    L window;
    const L arg = cos_argument_of<wave>(a, amount, window);
    return after_cos(wave, cos_lanes(arg), window);
}

// One jump to the wave's whole form.
template <class L>
TARNEL_LANES_INLINE L transfer(std::uint8_t wave, const L& a, const L& amount) {
    switch (wave & 7u) {
        case 0: return transfer_of<0>(a, amount);
        case 1: return transfer_of<1>(a, amount);
        case 2: return transfer_of<2>(a, amount);
        case 3: return transfer_of<3>(a, amount);
        case 4: return transfer_of<4>(a, amount);
        case 5: return transfer_of<5>(a, amount);
        case 6: return transfer_of<6>(a, amount);
        default: return transfer_of<7>(a, amount);
    }
}

// Phases outside [0, 1) (never left so by the lanes, but a Voice may carry one) are brought
// in the way phase_distortion_transfer does.
inline void bring_phases_inside(float* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float& x = p[i];
        if (x >= 0.0f && x < 1.0f) continue;
        x = x - std::floor(x);
        if (!(x >= 0.0f && x < 1.0f)) x = 0.0f;
    }
}
inline F4 usable_phase(const F4& phase) {
    const V inside = _mm_and_ps(_mm_cmpge_ps(phase.v, _mm_setzero_ps()), _mm_cmplt_ps(phase.v, k(1.0f)));
    if (_mm_movemask_ps(inside) == 0xf) return phase;
    alignas(16) float p[4];
    _mm_store_ps(p, phase.v);
    bring_phases_inside(p, 4);
    return {_mm_load_ps(p)};
}
TARNEL_WIDE_OPS F8 usable_phase(const F8& phase) {
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(phase.v, _mm256_setzero_ps(), _CMP_GE_OQ),
                                        _mm256_cmp_ps(phase.v, _mm256_set1_ps(1.0f), _CMP_LT_OQ));
    if (_mm256_movemask_ps(inside) == 0xff) return phase;
    float p[8];  // unaligned: some 64-bit Windows compilers cannot align their stack to 32 bytes
    _mm256_storeu_ps(p, phase.v);
    bring_phases_inside(p, 8);
    return {_mm256_loadu_ps(p)};
}
// The mask bits of every lane.
constexpr int all_lanes(const F4&) { return 0xf; }
constexpr int all_lanes(const F8&) { return 0xff; }

// The line's oscillator with wave A where `on_b` is clear and wave B where it is set.
// Where the lanes play both waves, one cosine serves both: each lane takes the argument of its
// own wave.
template <class L>
TARNEL_LANES_INLINE L line_transfer(std::uint8_t wave_a, std::uint8_t wave_b, const L& on_b, const L& phase, const L& amount,
                                    bool phases_inside) {
    const L a = phases_inside ? phase : usable_phase(phase);
    // Each form is inlined once per call: all lanes on one wave take the same path.
    const int toggled = wave_a == wave_b ? 0 : bits(on_b);
    if (toggled == 0 || toggled == all_lanes(a)) return transfer(toggled == 0 ? wave_a : wave_b, a, amount);
    const auto resonant = [](std::uint8_t wave) { return wave >= 5 && wave <= 7; };
    // Two resonant waves take the amount as it is.
    const Amount<L> both = resonant(wave_a) && resonant(wave_b) ? Amount<L>{amount, amount, amount} : amount_of(amount);
    L window_a, window_b;
    const L arg_a = cos_argument(wave_a, a, both, window_a);
    const L arg_b = cos_argument(wave_b, a, both, window_b);
    const L c = cos_lanes(pick(on_b, arg_b, arg_a));
    return pick(on_b, after_cos(wave_b, c, window_b), after_cos(wave_a, c, window_a));
}

// ring_dc_block of voice_tick, per lane: the blocked sample; the state moves in `x_prev` and
// `y_prev` (kept where `run` is clear).
// `states_finite`: every lane's state is known finite, so none restarts.
template <bool states_finite, class L>
TARNEL_LANES_INLINE L ring_dc_block(L& x_prev, L& y_prev, const L& x, const L& r, const L& run) {
    L xp = x_prev;
    L yp = y_prev;
    if constexpr (!states_finite) {
        const L usable = finite_mask(x_prev) & finite_mask(y_prev);
        xp = xp & usable;
        yp = yp & usable;
    }
    const L y = r * yp + x - xp;
    x_prev = pick(run, x, x_prev);
    y_prev = pick(run, y, y_prev);
    return y;
}

// xorshift32 (13, 17, 5) per lane.
inline I xorshift(I x) {
    x = _mm_xor_si128(x, _mm_slli_epi32(x, 13));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 17));
    return _mm_xor_si128(x, _mm_slli_epi32(x, 5));
}

}  // namespace

void VoiceLanes::load(std::size_t k, const Voice& v) {
    phase1[k] = v.phase[0];
    phase2[k] = v.phase[1];
    noise_phase[k] = v.noise_phase;
    toggle1[k] = v.wave_toggle[0] ? -1 : 0;
    toggle2[k] = v.wave_toggle[1] ? -1 : 0;
    noise_state[k] = v.noise_state;
    noise_countdown[k] = v.noise_countdown;
    noise_sign[k] = v.noise_sign ? -1 : 0;
    ring1_x[k] = v.ring_dc[0].x_prev;
    ring1_y[k] = v.ring_dc[0].y_prev;
    ring2_x[k] = v.ring_dc[1].x_prev;
    ring2_y[k] = v.ring_dc[1].y_prev;
    const auto inside = [](float x) { return x >= 0.0f && x < 1.0f; };
    if (!inside(phase1[k]) || !inside(phase2[k]) || !inside(noise_phase[k])) phases_inside = false;
    if (!std::isfinite(ring1_x[k]) || !std::isfinite(ring1_y[k]) || !std::isfinite(ring2_x[k]) || !std::isfinite(ring2_y[k]))
        ring_states_finite = false;
    time[k] = v.time;
    active[k] = v.active ? -1 : 0;
}

bool VoiceLanes::all_phases_inside() const {
    const auto inside = [](float x) { return x >= 0.0f && x < 1.0f; };
    for (std::size_t k = 0; k < k_lane_count; ++k)
        if (!inside(phase1[k]) || !inside(phase2[k]) || !inside(noise_phase[k])) return false;
    return true;
}

bool VoiceLanes::all_ring_states_finite() const {
    for (std::size_t k = 0; k < k_lane_count; ++k)
        if (!std::isfinite(ring1_x[k]) || !std::isfinite(ring1_y[k]) || !std::isfinite(ring2_x[k]) ||
            !std::isfinite(ring2_y[k]))
            return false;
    return true;
}

void VoiceLanes::store(std::size_t k, Voice& v) const {
    v.phase[0] = phase1[k];
    v.phase[1] = phase2[k];
    v.noise_phase = noise_phase[k];
    v.wave_toggle[0] = toggle1[k] != 0 ? 1 : 0;
    v.wave_toggle[1] = toggle2[k] != 0 ? 1 : 0;
    v.noise_state = noise_state[k];
    v.noise_countdown = noise_countdown[k];
    v.noise_sign = noise_sign[k] != 0 ? 1 : 0;
    v.ring_dc[0] = {ring1_x[k], ring1_y[k]};
    v.ring_dc[1] = {ring2_x[k], ring2_y[k]};
    v.time = time[k];
}

namespace {
const EnvelopeRunner& runner(const Voice& v, std::uint32_t slot) {
    switch (slot) {
        case runner_slot::dco1: return v.dco[0];
        case runner_slot::dco2: return v.dco[1];
        case runner_slot::dcw1: return v.dcw[0];
        case runner_slot::dcw2: return v.dcw[1];
        case runner_slot::dca1: return v.dca[0];
        default: return v.dca[1];
    }
}
EnvelopeRunner& runner(Voice& v, std::uint32_t slot) {
    return const_cast<EnvelopeRunner&>(runner(static_cast<const Voice&>(v), slot));
}
}  // namespace

void VoiceLanes::load_runners(std::size_t k, const Voice& v, const VoiceFrame& frame, const VoiceDestinationSums& sums,
                              std::uint32_t by_hand) {
    for (std::uint32_t s = 0; s < runner_slot::count; ++s) {
        const EnvelopeRunner& r = runner(v, s);
        runner_level[s][k] = r.level;
        runner_step[s][k] = r.cruise_step;
        runner_step_size[s][k] = std::fabs(r.cruise_step);
        runner_target[s][k] = r.cruise_target;
        runner_cruising[s][k] = r.cruising ? -1 : 0;
    }
    dcw_multiplier1[k] = v.dcw_level_multiplier[0];
    dcw_multiplier2[k] = v.dcw_level_multiplier[1];
    timbre_sum1[k] = sums[2];
    timbre_sum2[k] = sums[3];
    pitch_depth1[k] = frame.pitch_depth[0];
    pitch_depth2[k] = frame.pitch_depth[1];
    pitch_key1[k] = v.pitch_semitones_key[0];
    pitch_key2[k] = v.pitch_semitones_key[1];
    pitch_held1[k] = v.pitch_ratio[0];
    pitch_held2[k] = v.pitch_ratio[1];
    envelope_lanes[k] = -1;
    any_by_hand[k] = by_hand != 0 ? -1 : 0;
    refresh |= 1u << k;
}

void VoiceLanes::store_runner_levels(std::size_t k, Voice& v) const {
    for (std::uint32_t s = 0; s < runner_slot::count; ++s) runner(v, s).level = runner_level[s][k];
    v.pitch_semitones_key = {pitch_key1[k], pitch_key2[k]};
    v.pitch_ratio = {pitch_held1[k], pitch_held2[k]};
}

void VoiceLanes::set_frame(std::size_t k, const Voice& v, const VoiceFrame& frame, const VoiceContext& context) {
    glide_ratio[k] = v.glide_ratio;
    pitch_factor[k] = frame.pitch_factor;
    pitch_ratio1[k] = frame.pitch_ratio[0];
    pitch_ratio2[k] = frame.pitch_ratio[1];
    detune_ratio[k] = frame.detune_ratio;
    uses_own_vibrato[k] = frame.own_vibrato ? -1 : 0;
    if (frame.own_vibrato) own_vibrato[k] = own_vibrato_factor(frame, context);
    d1[k] = frame.d1;
    d2[k] = frame.d2;
    a1[k] = frame.a1;
    a2[k] = frame.a2;
    lv1[k] = frame.lv1;
    lv2[k] = frame.lv2;
    gain[k] = frame.gain;
    running[k] = -1;
}

namespace {

// dca_level_gain of voice_tick, per lane.
template <class L>
TARNEL_LANES_INLINE L dca_gain_lanes(const L& level) {
    const L full = splat_as(level, k_stage_full_scale);
    const L l = clamp_lanes(level, L{}, full);
    const L g = exp2_lanes((l - full) * splat_as(level, k_dca_octaves_per_level));
    const L a = max((g - splat_as(level, k_dca_gain_floor)) / splat_as(level, k_dca_gain_span), L{});
    return gt(l, L{}) & a;  // level 0 is silence
}

// The semitones of a line's pitch level at its depth (update_pitch_ratios of voice_tick), per lane.
template <class L>
TARNEL_LANES_INLINE L pitch_semitones(const L& level, const L& depth) {
    const L c = clamp_lanes(level, L{}, splat_as(level, 123.0f));
    const L whole_tones = (c - splat_as(level, 64.0f)) * splat_as(level, 2.0f) + splat_as(level, 8.0f);
    L semitones = pick(le(c, splat_as(level, 109.0f)), whole_tones, splat_as(level, 99.077f));
    semitones = pick(le(c, splat_as(level, 64.0f)), c / splat_as(level, 8.0f), semitones);
    return semitones * depth;
}

// The pitch ratio of a line (update_pitch_ratios of voice_tick), per lane: worked out again where
// the semitones differ from `key` (a NaN always does), which then takes them, else `held`.
TARNEL_LANES_INLINE V pitch_ratio_lanes(V level, V depth, V& key, V& held) {
    const V semitones = pitch_semitones(F4{level}, F4{depth}).v;
    const V same = _mm_cmpeq_ps(semitones, key);
    if (_mm_movemask_ps(same) != 0xf) {
        const V ratio =
            select(_mm_cmpeq_ps(semitones, _mm_setzero_ps()), k(1.0f), exp2_rounded(_mm_div_ps(semitones, k(12.0f))));
        held = select(same, held, ratio);
        key = semitones;
    }
    return held;
}

// All ones in lane q where bit q of `bits` is set.
inline V lane_mask(std::uint32_t bits) {
    const I each = _mm_setr_epi32(1, 2, 4, 8);
    return as_float(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<std::int32_t>(bits)), each), each));
}

// A line's pitch ratio in the lanes of `moved`, with its semitones key and held ratio.
TARNEL_LANES_INLINE void step_pitch_ratio(V moved, V level, V depth, std::array<float, k_lane_count>& key,
                                          std::array<float, k_lane_count>& held, std::array<float, k_lane_count>& ratio,
                                          std::size_t g) {
    V semitones = load(key, g);
    V h = load(held, g);
    const V r = pitch_ratio_lanes(level, depth, semitones, h);
    store(key, g, select(moved, semitones, load(key, g)));
    store(held, g, select(moved, h, load(held, g)));
    store(ratio, g, select(moved, r, load(ratio, g)));
}

// The timbre amount of voice_tick, per lane.
template <class L>
TARNEL_LANES_INLINE L timbre_lanes(const L& level, const L& multiplier, const L& sum) {
    return clamp_lanes(level / splat_as(level, k_stage_full_scale) * multiplier + sum, L{}, splat_as(level, 1.0f));
}

}  // namespace

namespace {

TARNEL_LANES_INLINE EnvelopeLanesResult envelope_lanes_step(VoiceLanes& l) {
    EnvelopeLanesResult result;
    const V sign = k(-0.0f);
    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        const V lanes = as_float(load(l.envelope_lanes, g));
        if (_mm_movemask_ps(lanes) == 0) continue;
        V by_hand = _mm_and_ps(lanes, as_float(load(l.any_by_hand, g)));
        std::uint32_t here[runner_slot::count] = {};  // the lanes of this group that stepped
        // EnvelopeRunner::cruise(), per lane, for the runners of slot s.
        const auto cruise = [&](std::uint32_t s) TARNEL_LANES_LAMBDA {
            const V cruising = _mm_and_ps(lanes, as_float(load(l.runner_cruising[s], g)));
            if (_mm_movemask_ps(cruising) == 0) return;
            const V level = load(l.runner_level[s], g);
            const V step = load(l.runner_step[s], g);
            const V remaining = _mm_sub_ps(load(l.runner_target[s], g), level);
            const V reach = _mm_cmpge_ps(load(l.runner_step_size[s], g), _mm_andnot_ps(sign, remaining));
            const V go = _mm_andnot_ps(reach, cruising);
            by_hand = _mm_or_ps(by_hand, _mm_and_ps(reach, cruising));
            const V next =
                clamp_ignore_nan(_mm_add_ps(level, step), _mm_setzero_ps(), k(EnvelopeRunner::k_cruise_max_level));
            store(l.runner_level[s], g, select(go, next, level));
            here[s] = static_cast<std::uint32_t>(_mm_movemask_ps(go));
            result.stepped[s] |= here[s] << (4 * g);
        };
        // The pitch envelopes, which most sounds leave at rest, with one test for both; each
        // line's pitch ratio where its pitch envelope stepped (that of a line whose level holds
        // stays as it is).
        const V pitch_cruising = _mm_and_ps(lanes, _mm_or_ps(as_float(load(l.runner_cruising[runner_slot::dco1], g)),
                                                             as_float(load(l.runner_cruising[runner_slot::dco2], g))));
        if (_mm_movemask_ps(pitch_cruising) != 0) {
            cruise(runner_slot::dco1);
            cruise(runner_slot::dco2);
            if (const std::uint32_t moved = here[runner_slot::dco1])
                step_pitch_ratio(lane_mask(moved), load(l.runner_level[runner_slot::dco1], g), load(l.pitch_depth1, g),
                                 l.pitch_key1, l.pitch_held1, l.pitch_ratio1, g);
            if (const std::uint32_t moved = here[runner_slot::dco2])
                step_pitch_ratio(lane_mask(moved), load(l.runner_level[runner_slot::dco2], g), load(l.pitch_depth2, g),
                                 l.pitch_key2, l.pitch_held2, l.pitch_ratio2, g);
        }
        cruise(runner_slot::dcw1);
        cruise(runner_slot::dcw2);
        cruise(runner_slot::dca1);
        cruise(runner_slot::dca2);
        result.by_hand |= static_cast<std::uint32_t>(_mm_movemask_ps(by_hand)) << (4 * g);
        // Timbre amounts (which follow the levels and the sums) and amplitude gains (the levels),
        // both lines at once, only where a level stepped or a lane is to be refreshed.
        const std::uint32_t refresh = (l.refresh >> (4 * g)) & 0xfu;
        if ((here[runner_slot::dcw1] | here[runner_slot::dcw2] | refresh) != 0) {
            store(l.d1, g,
                  select(lanes,
                         timbre_lanes(F4{load(l.runner_level[runner_slot::dcw1], g)}, F4{load(l.dcw_multiplier1, g)},
                                      F4{load(l.timbre_sum1, g)})
                             .v,
                         load(l.d1, g)));
            store(l.d2, g,
                  select(lanes,
                         timbre_lanes(F4{load(l.runner_level[runner_slot::dcw2], g)}, F4{load(l.dcw_multiplier2, g)},
                                      F4{load(l.timbre_sum2, g)})
                             .v,
                         load(l.d2, g)));
        }
        if ((here[runner_slot::dca1] | here[runner_slot::dca2] | refresh) != 0) {
            store(l.a1, g, select(lanes, dca_gain_lanes(F4{load(l.runner_level[runner_slot::dca1], g)}).v, load(l.a1, g)));
            store(l.a2, g, select(lanes, dca_gain_lanes(F4{load(l.runner_level[runner_slot::dca2], g)}).v, load(l.a2, g)));
        }
    }
    l.refresh = 0;
    result.pitch_moved = result.stepped[runner_slot::dco1] | result.stepped[runner_slot::dco2];
    return result;
}

}  // namespace

LaneSettings lane_settings(const VoiceContext& context, float sample_period) {
    LaneSettings s;
    s.sample_rate = context.sample_rate;
    s.bend_factor = context.bend_factor;
    s.octave_factor = context.octave_factor;
    s.dc_coefficient = context.dc_coefficient;
    s.sample_period = sample_period;
    s.line_select = context.line_select;
    s.line_modulation = context.line_modulation;
    // A wave number past the last plays as Saw.
    const auto wave = [](std::uint8_t w) { return w < k_waveform_count ? w : std::uint8_t{0}; };
    s.line1_wave_a = wave(context.line1.wave_a);
    s.line1_wave_b = wave(context.line1.wave_b);
    s.line2_wave_a = wave(context.line2.wave_a);
    s.line2_wave_b = wave(context.line2.wave_b);
    s.noise_hold = static_cast<std::int32_t>(noise_hold_samples(context.sample_rate));
    s.bend_lanes.fill(s.bend_factor);
    s.octave_lanes.fill(s.octave_factor);
    s.sample_period_lanes.fill(s.sample_period);
    return s;
}

namespace {

// What the lines make together, which picks the form of the four-lane step: each form is
// compiled on its own, without the tests of the others.
enum class LineMix : std::uint8_t { line1, line2, both, ring, noise };

LineMix line_mix(const LaneSettings& s) {
    if (s.line_select == k_line_select_line1) return LineMix::line1;
    if (s.line_select == k_line_select_line2) return LineMix::line2;
    if (s.line_modulation == k_modulation_ring) return LineMix::ring;
    if (s.line_modulation == k_modulation_noise) return LineMix::noise;
    return LineMix::both;
}

// 9..11. Both lines' frequencies in group g, in the order of update_frame_pitch.
struct LaneFrequencies {
    V line1;
    V line2;
};
TARNEL_LANES_INLINE LaneFrequencies lanes_frequencies(const VoiceLanes& l, const LaneSettings& s, float vibrato_factor,
                                                      std::size_t g) {
    const V vibrato = select(as_float(load(l.uses_own_vibrato, g)), load(l.own_vibrato, g), set(vibrato_factor));
    const V f =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k(k_reference_pitch_hz), load(l.glide_ratio, g)), vibrato),
                                         _mm_load_ps(s.bend_lanes.data())),
                              load(l.pitch_factor, g)),
                   _mm_load_ps(s.octave_lanes.data()));
    return {_mm_mul_ps(f, load(l.pitch_ratio1, g)),
            _mm_mul_ps(_mm_mul_ps(f, load(l.detune_ratio, g)), load(l.pitch_ratio2, g))};
}

// 14. Line 1's wave in group g; its phase advances in the lanes that run, and its toggle flips
// where the phase wraps.
TARNEL_LANES_INLINE V lanes_line1(VoiceLanes& l, const LaneSettings& s, V frequency, V sample_rate, V run,
                                  bool phases_inside, std::size_t g) {
    const I toggle = load(l.toggle1, g);
    const V phase = load(l.phase1, g);
    const V o1 =
        line_transfer(s.line1_wave_a, s.line1_wave_b, F4{as_float(toggle)}, F4{phase}, F4{load(l.d1, g)}, phases_inside).v;
    V wrap;
    const V next = advance_phase(phase, _mm_div_ps(frequency, sample_rate), wrap);
    store(l.phase1, g, select(run, next, phase));
    store(l.toggle1, g, _mm_xor_si128(toggle, as_int(_mm_and_ps(wrap, run))));
    return o1;
}

// The noise line's sign in group g for this sample (all ones: the noise pitch): a lane that runs
// draws a new one once every noise_hold samples, so most samples none of the four does.
TARNEL_LANES_INLINE I lanes_noise_sign(VoiceLanes& l, const LaneSettings& s, V run, std::size_t g) {
    const I countdown = load(l.noise_countdown, g);
    const I zero = _mm_setzero_si128();
    const I all_ones = _mm_cmpeq_epi32(zero, zero);
    const I draw = _mm_and_si128(_mm_cmpeq_epi32(countdown, zero), as_int(run));
    I sign;
    I next_count = _mm_add_epi32(countdown, all_ones);  // one less
    if (_mm_movemask_ps(as_float(draw)) != 0) {
        const I state = load(l.noise_state, g);
        const I drawn = xorshift(state);
        store(l.noise_state, g, select(draw, drawn, state));
        sign = select(draw, _mm_cmpgt_epi32(drawn, all_ones), load(l.noise_sign, g));
        store(l.noise_sign, g, sign);
        next_count = select(draw, _mm_set1_epi32(s.noise_hold - 1), next_count);
    } else {
        sign = load(l.noise_sign, g);
    }
    store(l.noise_countdown, g, select(as_int(run), next_count, countdown));
    return sign;
}

// 15. Line 2's wave in group g (0 where line 1 plays alone). Its phase advances in the lanes
// that run; its toggle flips where it wraps, or with noise where the noise phase wraps.
template <LineMix mode>
TARNEL_LANES_INLINE V lanes_line2(VoiceLanes& l, const LaneSettings& s, V frequency, V sample_rate, V run,
                                  bool phases_inside, std::size_t g) {
    constexpr bool noise = mode == LineMix::noise;
    I toggle = load(l.toggle2, g);
    V o2 = _mm_setzero_ps();
    if constexpr (noise) {
        const I sign = lanes_noise_sign(l, s, run, g);
        const V f_noise =
            select(as_float(sign), _mm_add_ps(_mm_mul_ps(frequency, k(k_noise_pitch_scale)), k(k_noise_pitch_offset_hz)),
                   frequency);
        const V noise_phase = load(l.noise_phase, g);
        o2 = line_transfer(s.line2_wave_a, s.line2_wave_b, F4{as_float(toggle)}, F4{noise_phase}, F4{load(l.d2, g)},
                           phases_inside)
                 .v;
        V wrap;
        const V next = advance_phase(noise_phase, _mm_div_ps(f_noise, sample_rate), wrap);
        store(l.noise_phase, g, select(run, next, noise_phase));
        toggle = _mm_xor_si128(toggle, as_int(_mm_and_ps(wrap, run)));
    } else if constexpr (mode != LineMix::line1) {
        o2 = line_transfer(s.line2_wave_a, s.line2_wave_b, F4{as_float(toggle)}, F4{load(l.phase2, g)}, F4{load(l.d2, g)},
                           phases_inside)
                 .v;
    }
    const V phase = load(l.phase2, g);
    V wrap;
    const V next = advance_phase(phase, _mm_div_ps(frequency, sample_rate), wrap);
    store(l.phase2, g, select(run, next, phase));
    if constexpr (!noise) toggle = _mm_xor_si128(toggle, as_int(_mm_and_ps(wrap, run)));
    store(l.toggle2, g, toggle);
    return o2;
}

// 16. Both lines' waves in group g at their levels and amplitudes, mixed by line select.
template <LineMix mode, bool ring_finite>
TARNEL_LANES_INLINE V lanes_mix(VoiceLanes& l, const LaneSettings& s, V o1, V o2, V run, std::size_t g) {
    const V out1 = _mm_mul_ps(_mm_mul_ps(o1, load(l.lv1, g)), load(l.a1, g));
    if constexpr (mode == LineMix::line1) return out1;
    const V lv2 = load(l.lv2, g);
    const V a2 = load(l.a2, g);
    if constexpr (mode == LineMix::line2) {
        return _mm_mul_ps(_mm_mul_ps(o2, lv2), a2);
    } else if constexpr (mode == LineMix::ring) {
        const F4 r{set(s.dc_coefficient)};
        F4 r1x{load(l.ring1_x, g)};
        F4 r1y{load(l.ring1_y, g)};
        F4 r2x{load(l.ring2_x, g)};
        F4 r2y{load(l.ring2_y, g)};
        const V b1 = ring_dc_block<ring_finite>(r1x, r1y, F4{o1}, r, F4{run}).v;
        const V b2 = ring_dc_block<ring_finite>(r2x, r2y, F4{o2}, r, F4{run}).v;
        store(l.ring1_x, g, r1x.v);
        store(l.ring1_y, g, r1y.v);
        store(l.ring2_x, g, r2x.v);
        store(l.ring2_y, g, r2y.v);
        return _mm_add_ps(out1, _mm_mul_ps(_mm_mul_ps(lv2, a2), _mm_mul_ps(b1, b2)));
    } else {
        return _mm_add_ps(out1, _mm_mul_ps(_mm_mul_ps(o2, lv2), a2));
    }
}

// 17. The voice gain on the mix of group g; a sample that is not finite is silence and clears
// the ring blockers of its lane.
TARNEL_LANES_INLINE V lanes_voice_gain(VoiceLanes& l, V mix, V run, std::size_t g) {
    V y = _mm_mul_ps(load(l.gain, g), mix);
    const V cleared = _mm_andnot_ps(finite_mask(F4{y}).v, run);
    if (_mm_movemask_ps(cleared) != 0) {
        y = _mm_andnot_ps(cleared, y);
        store(l.ring1_x, g, _mm_andnot_ps(cleared, load(l.ring1_x, g)));
        store(l.ring1_y, g, _mm_andnot_ps(cleared, load(l.ring1_y, g)));
        store(l.ring2_x, g, _mm_andnot_ps(cleared, load(l.ring2_x, g)));
        store(l.ring2_y, g, _mm_andnot_ps(cleared, load(l.ring2_y, g)));
    }
    return y;
}

// One sample of every lane, four at a time: the sum of the lanes' outputs at their fades.
// `ring_finite`: the ring blockers' states are all finite (VoiceLanes::ring_states_finite) and
// stay so.
template <LineMix mode, bool ring_finite = false>
TARNEL_LANES_INLINE float lanes_render(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {
    const V sr = set(s.sample_rate);
    const bool phases_inside = l.phases_inside;
    alignas(16) float contribution[k_lane_count];

    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        // Time runs for every active lane.
        const V active = as_float(load(l.active, g));
        store(l.time, g, _mm_add_ps(load(l.time, g), _mm_and_ps(active, _mm_load_ps(s.sample_period_lanes.data()))));

        const V run = as_float(load(l.running, g));
        if (_mm_movemask_ps(run) == 0) {
            _mm_store_ps(contribution + 4 * g, _mm_setzero_ps());
            continue;
        }
        const LaneFrequencies f = lanes_frequencies(l, s, vibrato_factor, g);
        const V o1 = lanes_line1(l, s, f.line1, sr, run, phases_inside, g);
        const V o2 = lanes_line2<mode>(l, s, f.line2, sr, run, phases_inside, g);
        const V y = lanes_voice_gain(l, lanes_mix<mode, ring_finite>(l, s, o1, o2, run, g), run, g);
        _mm_store_ps(contribution + 4 * g, _mm_and_ps(run, _mm_mul_ps(y, load(l.fade, g))));
    }

    // The lanes that ran left their phases in [0, 1); one that did not may still hold a voice's
    // phase from outside.
    if (!phases_inside) l.phases_inside = l.all_phases_inside();

    // In voice order, as the engine adds them (a lane that does not run adds exactly 0).
    float mix = 0.0f;
    for (float c : contribution) mix += c;
    return mix;
}

// All eight lanes in one 256-bit step (AVX2): the same operations on the same lanes as
// envelope_lanes_step, whose groups of four become the two halves here.

using W = __m256;

TARNEL_WIDE W wset(float x) { return _mm256_set1_ps(x); }
TARNEL_WIDE W wload(const std::array<float, k_lane_count>& a) { return _mm256_loadu_ps(a.data()); }
TARNEL_WIDE W wload(const std::array<std::int32_t, k_lane_count>& a) {
    return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.data())));
}
TARNEL_WIDE void wstore(std::array<float, k_lane_count>& a, W x) { _mm256_storeu_ps(a.data(), x); }
TARNEL_WIDE W wselect(W mask, W a, W b) { return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b)); }
TARNEL_WIDE W wclamp_ignore_nan(W x, W lo, W hi) { return _mm256_min_ps(_mm256_max_ps(x, lo), hi); }
// All ones in lane q where bit q of `bits` is set.
TARNEL_WIDE W wlane_mask(std::uint32_t bits) {
    const __m256i each = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<std::int32_t>(bits)), each), each));
}
// The lanes of each half of which any lane's bit is set in `bits`.
TARNEL_WIDE W whalves(std::uint32_t bits) {
    return wlane_mask(((bits & 0xfu) != 0 ? 0xfu : 0u) | ((bits & 0xf0u) != 0 ? 0xf0u : 0u));
}

// step_pitch_ratio over both halves: a half where every lane's semitones equal its key keeps its
// keys, as pitch_ratio_lanes keeps them.
TARNEL_WIDE void wstep_pitch_ratio(W moved, W level, W depth, std::array<float, k_lane_count>& key_lanes,
                                   std::array<float, k_lane_count>& held_lanes,
                                   std::array<float, k_lane_count>& ratio_lanes) {
    const W zero = _mm256_setzero_ps();
    const W semitones = pitch_semitones(F8{level}, F8{depth}).v;
    const W key = wload(key_lanes);
    const W held = wload(held_lanes);
    const W same = _mm256_cmp_ps(semitones, key, _CMP_EQ_OQ);
    const auto differ = static_cast<std::uint32_t>(_mm256_movemask_ps(same)) ^ 0xffu;
    W k = key;
    W h = held;
    if (differ != 0) {
        const W q = _mm256_div_ps(semitones, wset(12.0f));
        const W ratio = wselect(_mm256_cmp_ps(semitones, zero, _CMP_EQ_OQ), wset(1.0f), exp2_rounded(q));
        const W redone = whalves(differ);
        h = wselect(_mm256_andnot_ps(same, redone), ratio, held);
        k = wselect(redone, semitones, key);
    }
    wstore(key_lanes, wselect(moved, k, key));
    wstore(held_lanes, wselect(moved, h, held));
    wstore(ratio_lanes, wselect(moved, h, wload(ratio_lanes)));
}

TARNEL_WIDE_ENTRY EnvelopeLanesResult step_envelope_lanes_wide(VoiceLanes& l) {
    EnvelopeLanesResult result;
    const W lanes = wload(l.envelope_lanes);
    if (_mm256_movemask_ps(lanes) != 0) {
        const W sign = wset(-0.0f);
        const W zero = _mm256_setzero_ps();
        W by_hand = _mm256_and_ps(lanes, wload(l.any_by_hand));
#pragma GCC unroll 6
        for (std::uint32_t s = 0; s < runner_slot::count; ++s) {
            const W cruising = _mm256_and_ps(lanes, wload(l.runner_cruising[s]));
            if (_mm256_movemask_ps(cruising) == 0) continue;
            const W level = wload(l.runner_level[s]);
            const W step = wload(l.runner_step[s]);
            const W remaining = _mm256_sub_ps(wload(l.runner_target[s]), level);
            const W reach = _mm256_cmp_ps(wload(l.runner_step_size[s]), _mm256_andnot_ps(sign, remaining), _CMP_GE_OQ);
            const W go = _mm256_andnot_ps(reach, cruising);
            by_hand = _mm256_or_ps(by_hand, _mm256_and_ps(reach, cruising));
            const W next = wclamp_ignore_nan(_mm256_add_ps(level, step), zero, wset(EnvelopeRunner::k_cruise_max_level));
            wstore(l.runner_level[s], wselect(go, next, level));
            result.stepped[s] = static_cast<std::uint32_t>(_mm256_movemask_ps(go));
        }
        result.by_hand = static_cast<std::uint32_t>(_mm256_movemask_ps(by_hand));
        if (const std::uint32_t moved = result.stepped[runner_slot::dco1])
            wstep_pitch_ratio(wlane_mask(moved), wload(l.runner_level[runner_slot::dco1]), wload(l.pitch_depth1),
                              l.pitch_key1, l.pitch_held1, l.pitch_ratio1);
        if (const std::uint32_t moved = result.stepped[runner_slot::dco2])
            wstep_pitch_ratio(wlane_mask(moved), wload(l.runner_level[runner_slot::dco2]), wload(l.pitch_depth2),
                              l.pitch_key2, l.pitch_held2, l.pitch_ratio2);
        const std::uint32_t refresh = l.refresh & 0xffu;
        if (const std::uint32_t timbre = result.stepped[runner_slot::dcw1] | result.stepped[runner_slot::dcw2] | refresh) {
            const W where = _mm256_and_ps(lanes, whalves(timbre));
            wstore(l.d1, wselect(where,
                                 timbre_lanes(F8{wload(l.runner_level[runner_slot::dcw1])}, F8{wload(l.dcw_multiplier1)},
                                              F8{wload(l.timbre_sum1)})
                                     .v,
                                 wload(l.d1)));
            wstore(l.d2, wselect(where,
                                 timbre_lanes(F8{wload(l.runner_level[runner_slot::dcw2])}, F8{wload(l.dcw_multiplier2)},
                                              F8{wload(l.timbre_sum2)})
                                     .v,
                                 wload(l.d2)));
        }
        if (const std::uint32_t gain = result.stepped[runner_slot::dca1] | result.stepped[runner_slot::dca2] | refresh) {
            const W where = _mm256_and_ps(lanes, whalves(gain));
            wstore(l.a1, wselect(where, dca_gain_lanes(F8{wload(l.runner_level[runner_slot::dca1])}).v, wload(l.a1)));
            wstore(l.a2, wselect(where, dca_gain_lanes(F8{wload(l.runner_level[runner_slot::dca2])}).v, wload(l.a2)));
        }
    }
    l.refresh = 0;
    result.pitch_moved = result.stepped[runner_slot::dco1] | result.stepped[runner_slot::dco2];
    return result;
}

// The oscillators of all eight lanes in one 256-bit step (AVX2), each piece the same operations
// as its four-lane form above.
using WI = __m256i;

TARNEL_WIDE W wcast(WI x) { return _mm256_castsi256_ps(x); }
TARNEL_WIDE WI wcasti(W x) { return _mm256_castps_si256(x); }
TARNEL_WIDE WI wloadi(const std::array<std::int32_t, k_lane_count>& a) {
    return _mm256_loadu_si256(reinterpret_cast<const WI*>(a.data()));
}
TARNEL_WIDE WI wloadi(const std::array<std::uint32_t, k_lane_count>& a) {
    return _mm256_loadu_si256(reinterpret_cast<const WI*>(a.data()));
}
TARNEL_WIDE void wstore(std::array<std::int32_t, k_lane_count>& a, WI x) {
    _mm256_storeu_si256(reinterpret_cast<WI*>(a.data()), x);
}
TARNEL_WIDE void wstore(std::array<std::uint32_t, k_lane_count>& a, WI x) {
    _mm256_storeu_si256(reinterpret_cast<WI*>(a.data()), x);
}
TARNEL_WIDE WI wselect(WI mask, WI a, WI b) {
    return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}
TARNEL_WIDE W wge(W a, W b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }

TARNEL_WIDE W wadvance_phase(W phase, W increment, W& wrapped) {
    const W p = _mm256_add_ps(phase, increment);
    wrapped = wge(p, wset(1.0f));
    const W whole = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(p));
    const W fraction = _mm256_andnot_ps(wge(p, wset(8388608.0f)), _mm256_sub_ps(p, whole));
    return _mm256_and_ps(fraction, wge(p, _mm256_setzero_ps()));
}

TARNEL_WIDE WI wxorshift(WI x) {
    x = _mm256_xor_si256(x, _mm256_slli_epi32(x, 13));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 17));
    return _mm256_xor_si256(x, _mm256_slli_epi32(x, 5));
}

TARNEL_WIDE_ENTRY float render_lanes_wide(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {
    const W sr = wset(s.sample_rate);
    const bool phases_inside = l.phases_inside;
    const bool noise = s.line_modulation == k_modulation_noise && s.line_select >= 2;
    const bool ring = s.line_modulation == k_modulation_ring && s.line_select >= 2;

    const W active = wload(l.active);
    wstore(l.time, _mm256_add_ps(wload(l.time), _mm256_and_ps(active, wset(s.sample_period))));

    const W run = wload(l.running);
    if (_mm256_movemask_ps(run) == 0) return 0.0f;

    const W vibrato = wselect(wload(l.uses_own_vibrato), wload(l.own_vibrato), wset(vibrato_factor));
    const W f = _mm256_mul_ps(
        _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(wset(k_reference_pitch_hz), wload(l.glide_ratio)), vibrato),
                                    wset(s.bend_factor)),
                      wload(l.pitch_factor)),
        wset(s.octave_factor));
    const W f1 = _mm256_mul_ps(f, wload(l.pitch_ratio1));
    const W f2 = _mm256_mul_ps(_mm256_mul_ps(f, wload(l.detune_ratio)), wload(l.pitch_ratio2));

    WI toggle1 = wloadi(l.toggle1);
    const W phase1 = wload(l.phase1);
    const W o1 =
        line_transfer(s.line1_wave_a, s.line1_wave_b, F8{wcast(toggle1)}, F8{phase1}, F8{wload(l.d1)}, phases_inside).v;
    W wrap1;
    const W next1 = wadvance_phase(phase1, _mm256_div_ps(f1, sr), wrap1);
    wstore(l.phase1, wselect(run, next1, phase1));
    toggle1 = _mm256_xor_si256(toggle1, wcasti(_mm256_and_ps(wrap1, run)));
    wstore(l.toggle1, toggle1);

    WI toggle2 = wloadi(l.toggle2);
    W o2 = _mm256_setzero_ps();
    W out2 = _mm256_setzero_ps();
    const W lv2 = wload(l.lv2);
    const W a2 = wload(l.a2);
    if (s.line_select != k_line_select_line1) {
        if (noise) {
            const WI countdown = wloadi(l.noise_countdown);
            const WI zero = _mm256_setzero_si256();
            const WI draw = _mm256_and_si256(_mm256_cmpeq_epi32(countdown, zero), wcasti(run));
            const WI state = wloadi(l.noise_state);
            const WI drawn = wxorshift(state);
            wstore(l.noise_state, wselect(draw, drawn, state));
            const WI sign = wselect(draw, _mm256_cmpgt_epi32(drawn, _mm256_set1_epi32(-1)), wloadi(l.noise_sign));
            wstore(l.noise_sign, sign);
            const WI counted = _mm256_sub_epi32(countdown, _mm256_set1_epi32(1));
            const WI next_count = wselect(draw, _mm256_set1_epi32(s.noise_hold - 1), counted);
            wstore(l.noise_countdown, wselect(wcasti(run), next_count, countdown));
            const W f_noise = wselect(
                wcast(sign), _mm256_add_ps(_mm256_mul_ps(f2, wset(k_noise_pitch_scale)), wset(k_noise_pitch_offset_hz)), f2);
            const W noise_phase = wload(l.noise_phase);
            o2 = line_transfer(s.line2_wave_a, s.line2_wave_b, F8{wcast(toggle2)}, F8{noise_phase}, F8{wload(l.d2)},
                               phases_inside)
                     .v;
            W wrap;
            const W next = wadvance_phase(noise_phase, _mm256_div_ps(f_noise, sr), wrap);
            wstore(l.noise_phase, wselect(run, next, noise_phase));
            toggle2 = _mm256_xor_si256(toggle2, wcasti(_mm256_and_ps(wrap, run)));
        } else {
            o2 = line_transfer(s.line2_wave_a, s.line2_wave_b, F8{wcast(toggle2)}, F8{wload(l.phase2)}, F8{wload(l.d2)},
                               phases_inside)
                     .v;
        }
        out2 = _mm256_mul_ps(_mm256_mul_ps(o2, lv2), a2);
    }
    const W phase2 = wload(l.phase2);
    W wrap2;
    const W next2 = wadvance_phase(phase2, _mm256_div_ps(f2, sr), wrap2);
    wstore(l.phase2, wselect(run, next2, phase2));
    if (!noise) toggle2 = _mm256_xor_si256(toggle2, wcasti(_mm256_and_ps(wrap2, run)));
    wstore(l.toggle2, toggle2);

    const W out1 = _mm256_mul_ps(_mm256_mul_ps(o1, wload(l.lv1)), wload(l.a1));
    W mix;
    if (s.line_select == k_line_select_line1) {
        mix = out1;
    } else if (s.line_select == k_line_select_line2) {
        mix = out2;
    } else if (ring) {
        const F8 r{wset(s.dc_coefficient)};
        F8 r1x{wload(l.ring1_x)};
        F8 r1y{wload(l.ring1_y)};
        F8 r2x{wload(l.ring2_x)};
        F8 r2y{wload(l.ring2_y)};
        const W b1 = ring_dc_block<false>(r1x, r1y, F8{o1}, r, F8{run}).v;
        const W b2 = ring_dc_block<false>(r2x, r2y, F8{o2}, r, F8{run}).v;
        wstore(l.ring1_x, r1x.v);
        wstore(l.ring1_y, r1y.v);
        wstore(l.ring2_x, r2x.v);
        wstore(l.ring2_y, r2y.v);
        mix = _mm256_add_ps(out1, _mm256_mul_ps(_mm256_mul_ps(lv2, a2), _mm256_mul_ps(b1, b2)));
    } else {
        mix = _mm256_add_ps(out1, out2);
    }

    W y = _mm256_mul_ps(wload(l.gain), mix);
    const W cleared = _mm256_andnot_ps(finite_mask(F8{y}).v, run);
    if (_mm256_movemask_ps(cleared) != 0) {
        y = _mm256_andnot_ps(cleared, y);
        wstore(l.ring1_x, _mm256_andnot_ps(cleared, wload(l.ring1_x)));
        wstore(l.ring1_y, _mm256_andnot_ps(cleared, wload(l.ring1_y)));
        wstore(l.ring2_x, _mm256_andnot_ps(cleared, wload(l.ring2_x)));
        wstore(l.ring2_y, _mm256_andnot_ps(cleared, wload(l.ring2_y)));
    }

    float contribution[k_lane_count];
    _mm256_storeu_ps(contribution, _mm256_and_ps(run, _mm256_mul_ps(y, wload(l.fade))));
    float sum = 0.0f;
    for (float c : contribution) sum += c;
    return sum;
}

// The ring blockers of a lane restart where their state is not finite. With every state finite
// and a coefficient below 1 in size, the state stays finite (the blocked sample is bounded), so
// the test can be left out until a voice brings a state that is not.
TARNEL_LANES_INLINE float ring_lanes_render(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {
    if (l.ring_states_finite && std::fabs(s.dc_coefficient) < 1.0f)
        return lanes_render<LineMix::ring, true>(l, s, vibrato_factor);
    const float y = lanes_render<LineMix::ring>(l, s, vibrato_factor);
    l.ring_states_finite = l.all_ring_states_finite();
    return y;
}

// One sample of every lane in the form the line mix picks.
TARNEL_LANES_INLINE float lanes_render_mixed(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {
    switch (line_mix(s)) {
        case LineMix::line1: return lanes_render<LineMix::line1>(l, s, vibrato_factor);
        case LineMix::line2: return lanes_render<LineMix::line2>(l, s, vibrato_factor);
        case LineMix::ring: return ring_lanes_render(l, s, vibrato_factor);
        case LineMix::noise: return lanes_render<LineMix::noise>(l, s, vibrato_factor);
        default: return lanes_render<LineMix::both>(l, s, vibrato_factor);
    }
}

// The four-lane loops compiled for one encoding (see lane_isa.h); `attributes` picks it.
#define TARNEL_FOUR_LANE_ENTRIES(isa, attributes)                                                              \
    attributes EnvelopeLanesResult step_envelope_lanes_##isa(VoiceLanes& l) { return envelope_lanes_step(l); } \
    attributes float render_lanes_##isa(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {          \
        return lanes_render_mixed(l, s, vibrato_factor);                                                       \
    }
TARNEL_FOUR_LANE_ENTRIES(sse2, __attribute__((noinline)))
TARNEL_FOUR_LANE_ENTRIES(avx, TARNEL_LANES_AVX)
#undef TARNEL_FOUR_LANE_ENTRIES

// A run in one encoding: the loops are called directly, each compiled once (a copy per run would
// multiply the kernels).
template <EnvelopeLanesResult (*step)(VoiceLanes&), float (*render)(VoiceLanes&, const LaneSettings&, float)>
LaneRunResult lane_run(VoiceLanes& l, const LaneSettings& s, const float* vibrato_factors, std::uint32_t count,
                       bool step_envelopes, float* mix) {
    LaneRunResult out;
    for (std::uint32_t j = 0; j < count; ++j) {
        if (step_envelopes) {
            const EnvelopeLanesResult r = step(l);
            if (r.by_hand != 0) {
                out.rendered = j;
                out.stopped = r;
                return out;
            }
            out.pitch_moved |= r.pitch_moved;
        }
        mix[j] = render(l, s, vibrato_factors[j]);
    }
    out.rendered = count;
    return out;
}

// The loops of each encoding, by LaneIsa.
struct VoiceLaneLoops {
    EnvelopeLanesResult (*step_envelopes)(VoiceLanes&);
    float (*render)(VoiceLanes&, const LaneSettings&, float);
    LaneRunResult (*run)(VoiceLanes&, const LaneSettings&, const float*, std::uint32_t, bool, float*);
};
template <EnvelopeLanesResult (*step)(VoiceLanes&), float (*render)(VoiceLanes&, const LaneSettings&, float)>
constexpr VoiceLaneLoops loops_of() {
    return {step, render, lane_run<step, render>};
}
constexpr VoiceLaneLoops k_voice_lane_loops[] = {
    loops_of<step_envelope_lanes_sse2, render_lanes_sse2>(),
    loops_of<step_envelope_lanes_avx, render_lanes_avx>(),
    loops_of<step_envelope_lanes_wide, render_lanes_wide>(),
};
static_assert(std::size(k_voice_lane_loops) == static_cast<std::size_t>(LaneIsa::avx2) + 1);
const VoiceLaneLoops& voice_lane_loops() { return k_voice_lane_loops[static_cast<std::size_t>(lane_isa())]; }

}  // namespace

EnvelopeLanesResult step_envelope_lanes(VoiceLanes& l) { return voice_lane_loops().step_envelopes(l); }

float render_lanes(VoiceLanes& l, const LaneSettings& s, float vibrato_factor) {
    return voice_lane_loops().render(l, s, vibrato_factor);
}

LaneRunResult render_lane_run(VoiceLanes& l, const LaneSettings& s, const float* vibrato_factors, std::uint32_t count,
                              bool step_envelopes, float* mix) {
    return voice_lane_loops().run(l, s, vibrato_factors, count, step_envelopes, mix);
}

}  // namespace tarnel::voice
