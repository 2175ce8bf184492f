/*
 * Moves the modulation of up to eight voices forward one step at a time, holding each voice as one
 * lane of parallel arrays. A voice is loaded into a lane, and its LFO values, envelope levels and
 * glide pitch then advance there. The sums step multiplies those values through the route plan
 * built by sum_routes and turns each destination's sum into the pitch factor, gain, timbre or line
 * level that the voices read. The LFO and envelope steps write the same value table the sums step
 * reads, so they have to run first for the sums to see the current values. Every public step goes
 * through a table picked by lane_isa(), whose rows do the same arithmetic four or eight lanes at a
 * time.
 */
#include "tarnel/src/voice/sum_lanes.h"

#include <cmath>
#include <iterator>

#include <emmintrin.h>
#include <immintrin.h>

#include "tarnel/src/modulation/lfo.h"
#include "tarnel/src/voice/exp2_rounded.h"
#include "tarnel/src/voice/exp2_rounded_wide.h"
#include "tarnel/src/voice/lane_isa.h"
#include "tarnel/src/voice/voice_scales.h"

namespace tarnel::voice {

namespace {

using SumV = __m128;

// The loops' bodies are compiled into each encoding's entry (lane_isa.h): the VEX encoding of
// the same 128-bit operations, no wider vectors, and no fused multiply-add.
#define SUM_LANES_INLINE inline __attribute__((always_inline))
// A lambda's body is a function of its own, so it has to carry the attribute itself to end up
// inside the loop that calls it.
#define SUM_LANES_LAMBDA __attribute__((always_inline))
#if defined(__clang__)
// clang takes one target string (the fuzz targets build with it; they compare no bits).
#define SUM_LANES_AVX __attribute__((target("avx"), noinline))
#else
// The "avx" target does not switch on FMA, so a product and a sum stay two rounded operations as
// in the SSE2 build. Being noinline keeps the VEX code in a function that is reached only through
// the table at the end.
#define SUM_LANES_AVX __attribute__((target("avx", "prefer-vector-width=128"), noinline))
#endif

// Group g is lanes 4g to 4g + 3, so g is 0 or 1 with eight lanes. The load is an aligned one: the
// array has to start on a 16-byte boundary, and group 1 then lies 16 bytes further on.
inline SumV sum_lane_load(const std::array<float, k_lane_count>& a, std::size_t g) { return _mm_load_ps(a.data() + 4 * g); }
inline void sum_lane_store(std::array<float, k_lane_count>& a, std::size_t g, SumV x) { _mm_store_ps(a.data() + 4 * g, x); }
// Takes a where the mask is set and b elsewhere, bit by bit. Each mask lane therefore has to be
// all ones or all zeros, as the compares give it; SSE2 has no blend instruction that would look at
// the sign bit alone.
inline SumV sum_lane_select(SumV mask, SumV a, SumV b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// x > lo ? (x < hi ? x : hi) : lo, NaN landing on lo (voice_tick's clamp).
inline SumV sum_lane_clamp(SumV x, SumV lo, SumV hi) {
    return sum_lane_select(_mm_cmpgt_ps(x, lo), sum_lane_select(_mm_cmplt_ps(x, hi), x, hi), lo);
}

}  // namespace

// Puts voice v and its current sums into lane k and marks the lane as present. Only the sums, the
// timbre bases, the velocity gain and the mask are set here; the LFO phases, envelope stages and
// glide fields of the lane are left as they were.
void SumLanes::load(std::size_t k, const Voice& v, const VoiceDestinationSums& s) {
    for (std::size_t d = 0; d < s.size(); ++d) {
        sums[d][k] = s[d];
        // One bit per destination stands for all lanes together, so it is only ever added here. A
        // bit that no lane needs any more goes away when the sums step next works that destination
        // out. A NaN sum counts as other than 0.
        if (s[d] != 0.0f) nonzero |= 1u << d;
    }
    set_timbre_levels(k, v);
    velocity_gain[k] = v.velocity_gain;
    // -1 has every bit set, so the same integer serves as a select mask and gives a 1 in movemask,
    // which reads the sign bit.
    lanes[k] = -1;
}

// Works out the timbre each line has before modulation: the stage level as a fraction of full
// scale, times the line's multiplier. Half of full scale with a multiplier of 0.8 gives 0.4; a
// timbre sum of 0.3 then makes 0.7, and one of 0.9 is held at 1 by the clamp in the sums step. The
// bases keep their value until this runs again for the lane.
void SumLanes::set_timbre_levels(std::size_t k, const Voice& v) {
    timbre_base1[k] = v.dcw[0].level / k_stage_full_scale * v.dcw_level_multiplier[0];
    timbre_base2[k] = v.dcw[1].level / k_stage_full_scale * v.dcw_level_multiplier[1];
}

// Collects lane k's column out of the per-destination arrays, the reverse of the first loop in
// load. It changes nothing, so the lane stays in use.
VoiceDestinationSums SumLanes::lane_sums(std::size_t k) const {
    VoiceDestinationSums s;
    for (std::size_t d = 0; d < s.size(); ++d) s[d] = sums[d][k];
    return s;
}

namespace {

using SumD = __m128d;

// lfo_sine of the LFO for two lanes: the same double-precision steps, so the same floats.
inline SumD lfo_sine_pair(SumD x) {
    using namespace tarnel::modulation::lfo_sine_terms;
    const auto& s = k_sine_polynomial;
    // Adding k_round and taking it away again leaves the number of turns rounded to a whole one.
    // This depends on the compiler keeping both operations in order; under relaxed floating-point
    // rules they would cancel out.
    const SumD n =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(1.0 / k_two_pi_hi)), _mm_set1_pd(k_round)), _mm_set1_pd(k_round));
    // The angle less its whole turns, in about -pi to pi. 2 pi is subtracted in two parts so that
    // the small one puts back what rounding the large one to a double lost. For x = 5, n is 1 and
    // r is -1.283.
    const SumD r =
        _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(k_two_pi_hi))), _mm_mul_pd(n, _mm_set1_pd(k_two_pi_lo)));
    const SumD sign = _mm_set1_pd(-0.0);
    SumD b = _mm_andnot_pd(sign, r);
    // sin(pi - b) equals sin(b), so a magnitude beyond pi/2 is mirrored into the quarter turn the
    // polynomial is used on. A b of 3 becomes 0.1416, while 1.283 stays as it is.
    const SumD fold = _mm_cmpgt_pd(b, _mm_set1_pd(k_half_pi));
    b = _mm_or_pd(_mm_and_pd(fold, _mm_sub_pd(_mm_set1_pd(k_pi), b)), _mm_andnot_pd(fold, b));
    // Sine is odd, so the polynomial runs in b squared and is multiplied by b at the end; the sign
    // of r goes back on last. For x = 5 that gives sin(1.283) = 0.959, turned into -0.959.
    const SumD u = _mm_mul_pd(b, b);
    SumD p = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(s[6]), u), _mm_set1_pd(s[5]));
    p = _mm_add_pd(_mm_mul_pd(p, u), _mm_set1_pd(s[4]));
    p = _mm_add_pd(_mm_mul_pd(p, u), _mm_set1_pd(s[3]));
    p = _mm_add_pd(_mm_mul_pd(p, u), _mm_set1_pd(s[2]));
    p = _mm_add_pd(_mm_mul_pd(p, u), _mm_set1_pd(s[1]));
    p = _mm_add_pd(_mm_mul_pd(p, u), _mm_set1_pd(s[0]));
    const SumD v = _mm_mul_pd(b, p);
    // r < 0 ? -v : v
    return _mm_xor_pd(v, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), sign));
}

}  // namespace

// Sorts the flat route list into one run per destination, so that the sums step can walk first[d]
// up to first[d + 1]. Destinations count from 1 in the routes and from 0 in the plan, and a route
// to a number outside the loop's range is dropped. Routes to destinations 3, 1, 3 come out as
// slots 1, 0, 2, with first[0] = 0, first[1] = first[2] = 1 and 3 from there on. Source and via
// numbers have to be below 32, as they are used as shift counts.
SumRoutes sum_routes(const modulation::ModRoutes& routes, std::uint32_t moving_sources) {
    SumRoutes out;
    std::uint8_t n = 0;
    for (std::uint8_t d = 1; d <= modulation::mod_dest::vib_depth; ++d) {
        out.first[d - 1] = n;
        // The inner loop keeps the slot order within a destination. The sums are rounded after
        // each addition, so another order could change their last bits.
        for (std::uint8_t i = 0; i < routes.count; ++i) {
            const modulation::ModRoute& route = routes.routes[i];
            if (route.destination != d) continue;
            SumRoute& r = out.routes[n++];
            // The three factors are stored as repeated copies so that the step can load each as a
            // whole vector without spreading it out first.
            r.scale.fill(route.scale);
            r.offset.fill(route.offset);
            r.amount.fill(route.amount);
            r.source = route.source;
            r.via = route.via;
            out.routed |= 1u << (d - 1);
            // A route gives source times via, so a still source with a moving via still changes
            // its sum. The test against k_mod_via_none comes first and keeps that marker from
            // being used as a shift count.
            const bool moves = ((moving_sources >> route.source) & 1u) != 0 ||
                               (route.via != modulation::k_mod_via_none && ((moving_sources >> route.via) & 1u) != 0);
            // A single moving route marks the whole destination, because its sum is always worked
            // out anew from all of its routes.
            if (moves) out.moving |= 1u << (d - 1);
        }
    }
    // Closes the last run, so that first[d + 1] also exists for the last destination. When
    // destinations have no routes, their two bounds are equal and the run is empty.
    out.first[8] = n;
    return out;
}

namespace {

// lfo_lanes_step for one shape (any byte not tri, saw, rsaw or square plays the sine).
template <std::uint8_t Shape>
SUM_LANES_INLINE void lfo_lanes_shape_step(SumLanes& l, std::size_t which, std::uint64_t increment, float delay_s,
                                           const VoiceLanes& voices) {
    namespace lfo = tarnel::modulation::lfo_shape;
    auto& phases = l.lfo_phase[which];
    // The value table row doubles as the output and as the modulation source that the routes refer
    // to.
    auto& out = l.values[tarnel::modulation::mod_source::lfo1 + which];
    // The 64 bits of a phase are one full turn, so overflow is the wrap and needs no test. An
    // increment of 2^62 moves a quarter turn per call.
    const __m128i step = _mm_set1_epi64x(static_cast<long long>(increment));
    // A sine shared by every lane of a group, and the phase it was worked out for.
    bool shared = false;
    std::int32_t shared_top = 0;
    SumV shared_value = _mm_setzero_ps();
    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        const SumV lanes = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l.lanes.data() + 4 * g)));
        // A group without lanes is skipped as a whole, so its phases stand still too.
        if (_mm_movemask_ps(lanes) == 0) continue;
        // Four 64-bit phases take two vectors: lanes 0 and 1 of the group at `at`, lanes 2 and 3
        // at `at + 1`.
        auto* at = reinterpret_cast<__m128i*>(phases.data() + 4 * g);
        // The phases advance (wrapping), lanes outside too: their phases are not read.
        const __m128i low = _mm_add_epi64(_mm_load_si128(at), step);
        const __m128i high = _mm_add_epi64(_mm_load_si128(at + 1), step);
        _mm_store_si128(at, low);
        _mm_store_si128(at + 1, high);
        // The top 24 bits of each phase, in [0, 1).
        const __m128i top = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castsi128_ps(_mm_srli_epi64(low, 40)), _mm_castsi128_ps(_mm_srli_epi64(high, 40)), _MM_SHUFFLE(2, 0, 2, 0)));
        // A float holds 24 bits exactly, so the conversion does not round and the largest p is 1 -
        // 2^-24. Converting more bits could round up to 1, which is outside the range the shapes
        // expect.
        const SumV p = _mm_mul_ps(_mm_cvtepi32_ps(top), _mm_set1_ps(1.0f / 16777216.0f));
        const SumV one = _mm_set1_ps(1.0f);
        const SumV half = _mm_set1_ps(0.5f);
        SumV value;
        // Rises over the first half and falls over the second: p = 0 gives -1, 0.25 gives 0, 0.5
        // gives 1 and 0.75 gives 0 again. Both branches are worked out and the mask picks one for
        // each lane.
        if constexpr (Shape == lfo::tri) {
            value = sum_lane_select(_mm_cmplt_ps(p, half), _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), p), one),
                                    _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(4.0f), p)));
        } else if constexpr (Shape == lfo::saw) {
            value = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), p), one);
        } else if constexpr (Shape == lfo::rsaw) {
            value = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), p));
        } else if constexpr (Shape == lfo::square) {
            value = sum_lane_select(_mm_cmplt_ps(p, half), one, _mm_set1_ps(-1.0f));
        } else {
            const SumV x = _mm_mul_ps(_mm_set1_ps(6.2831855f), p);
            // The sine is worked out once for lanes at the same phase (voices that started
            // together), and only for the pairs of lanes that are here.
            const int present = _mm_movemask_ps(lanes);
            // A lane passes when its phase equals lane 0's or when it is absent. With lanes 0, 1
            // and 3 present at one phase, the compare gives 1011 in binary, the absent lane 2 adds
            // 0100, and the result is 0xf. Lane 0 is the reference, which is why the next test
            // also asks that it be present.
            const int same =
                _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(0, 0, 0, 0))))) |
                (~present & 0xf);
            if ((present & 1) != 0 && same == 0xf) {
                const std::int32_t top0 = _mm_cvtsi128_si32(top);
                // x depends on nothing but these 24 bits, so equal ones give the same sine and the
                // second group can take over the first group's result.
                if (!shared || top0 != shared_top) {
                    const SumV first = _mm_cvtpd_ps(lfo_sine_pair(_mm_cvtps_pd(x)));
                    shared_value = _mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 0, 0, 0));
                    shared_top = top0;
                    shared = true;
                }
                value = shared_value;
            } else {
                // A pair without a lane gets zeros in place of a sine. They never reach the table,
                // since the store at the end of the loop keeps the old value of absent lanes.
                const SumV first = (present & 0x3) != 0 ? _mm_cvtpd_ps(lfo_sine_pair(_mm_cvtps_pd(x))) : _mm_setzero_ps();
                const SumV second =
                    (present & 0xc) != 0 ? _mm_cvtpd_ps(lfo_sine_pair(_mm_cvtps_pd(_mm_movehl_ps(x, x)))) : _mm_setzero_ps();
                value = _mm_movelh_ps(first, second);
            }
        }
        // The LFO is silent until the voice's time reaches delay_s and then fades in over half
        // that time. With a delay of 2 s the factor is 0 at 2 s, 0.5 at 2.5 s and 1 from 3 s on.
        // The test also keeps a delay of 0 from becoming a division by 0.
        if (delay_s > 0.0f) {
            const SumV time = sum_lane_load(voices.time, g);
            const SumV fade = _mm_div_ps(_mm_sub_ps(time, _mm_set1_ps(delay_s)), _mm_set1_ps(0.5f * delay_s));
            value = _mm_mul_ps(value, sum_lane_clamp(fade, _mm_setzero_ps(), one));
        }
        // Absent lanes get back the value they had, so a step never disturbs a lane that is not in
        // use.
        sum_lane_store(out, g, sum_lane_select(lanes, value, sum_lane_load(out, g)));
    }
}

// Picks the shape once per call and hands it on as a template argument, so that the loop over the
// groups has no shape test left in it.
SUM_LANES_INLINE void lfo_lanes_step(SumLanes& l, std::size_t which, std::uint64_t increment, std::uint8_t shape,
                                     float delay_s, const VoiceLanes& voices) {
    namespace lfo = tarnel::modulation::lfo_shape;
    switch (shape) {
        case lfo::tri: lfo_lanes_shape_step<lfo::tri>(l, which, increment, delay_s, voices); break;
        case lfo::saw: lfo_lanes_shape_step<lfo::saw>(l, which, increment, delay_s, voices); break;
        case lfo::rsaw: lfo_lanes_shape_step<lfo::rsaw>(l, which, increment, delay_s, voices); break;
        case lfo::square: lfo_lanes_shape_step<lfo::square>(l, which, increment, delay_s, voices); break;
        default: lfo_lanes_shape_step<lfo::sine>(l, which, increment, delay_s, voices); break;
    }
}

inline __m128i sum_lane_select_int(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Adsr::next for four lanes at a time: each stage the lanes hold is worked out (as next_stage's
// arithmetic) only when a lane holds it.
SUM_LANES_INLINE void env_lanes_step(SumLanes& l, std::size_t which, const modulation::AdsrSteps& steps) {
    namespace mod = tarnel::modulation;
    auto& stages = l.env_stage[which];
    // The table entry is the envelope's only record of its level: each step starts from the value
    // the last one left there. Writing to it from elsewhere moves the envelope itself as well as
    // the modulation.
    auto& levels = l.values[mod::mod_source::env1 + which];
    const SumV zero = _mm_setzero_ps();
    const SumV one = _mm_set1_ps(1.0f);
    const SumV sustain = _mm_set1_ps(steps.sustain);
    const auto stage_of = [](mod::AdsrStage s) { return _mm_set1_epi32(static_cast<int>(s)); };
    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        const __m128i lanes_i = _mm_load_si128(reinterpret_cast<const __m128i*>(l.lanes.data() + 4 * g));
        const SumV lanes = _mm_castsi128_ps(lanes_i);
        if (_mm_movemask_ps(lanes) == 0) continue;
        auto* stage_at = reinterpret_cast<__m128i*>(stages.data() + 4 * g);
        const __m128i before = _mm_load_si128(stage_at);
        const __m128i released = _mm_load_si128(reinterpret_cast<const __m128i*>(l.released.data() + 4 * g));
        const SumV level = sum_lane_load(levels, g);
        // Every lane here in a held sustain, the usual case: the level is the sustain level.
        const __m128i held_sustain = _mm_andnot_si128(released, _mm_cmpeq_epi32(before, stage_of(mod::AdsrStage::Sustain)));
        const int present = _mm_movemask_ps(lanes);
        // Absent lanes may hold any stage, so only the bits of present lanes are compared. The
        // stages need no store on this path because a held sustain does not end by itself.
        if ((_mm_movemask_ps(_mm_castsi128_ps(held_sustain)) & present) == present) {
            sum_lane_store(levels, g, sum_lane_select(lanes, sustain, level));
            continue;
        }
        // Every lane here in a held attack (a slow one): only the attack's arithmetic.
        const __m128i held_attack = _mm_andnot_si128(released, _mm_cmpeq_epi32(before, stage_of(mod::AdsrStage::Attack)));
        if ((_mm_movemask_ps(_mm_castsi128_ps(held_attack)) & present) == present) {
            SumV v = _mm_add_ps(level, _mm_set1_ps(steps.attack));
            // Limited to the lanes here because this mask alone decides which stages are
            // overwritten below; an absent lane with a high level would otherwise be moved to
            // Decay.
            const SumV done = _mm_and_ps(_mm_cmpge_ps(v, one), lanes);
            v = sum_lane_select(done, one, v);
            sum_lane_store(levels, g, sum_lane_select(lanes, v, level));
            if (_mm_movemask_ps(done) != 0)
                _mm_store_si128(stage_at,
                                sum_lane_select_int(_mm_castps_si128(done), stage_of(mod::AdsrStage::Decay), before));
            continue;
        }
        // A released note leaves attack, decay and sustain for the release.
        const __m128i held = _mm_and_si128(_mm_cmpgt_epi32(before, stage_of(mod::AdsrStage::Idle)),
                                           _mm_cmplt_epi32(before, stage_of(mod::AdsrStage::Release)));
        // The release takes effect in this same step, from whatever level the lane has reached. A
        // note let go in the attack at 0.4 with a release step of 0.1 comes out at 0.3. The two
        // compares rely on the order of the enum, with Attack, Decay and Sustain between Idle and
        // Release.
        const __m128i to_release = _mm_and_si128(held, released);
        const __m128i stage = sum_lane_select_int(to_release, stage_of(mod::AdsrStage::Release), before);
        SumV out = zero;  // idle
        __m128i out_stage = stage;
        // All four masks are taken from the stage at the start of the step, before any lane moves
        // on. A lane therefore goes through one stage's arithmetic per call, and one that
        // completes its attack begins to decay on the next.
        const SumV in_attack = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, stage_of(mod::AdsrStage::Attack)));
        const SumV in_decay = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, stage_of(mod::AdsrStage::Decay)));
        const SumV in_sustain = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, stage_of(mod::AdsrStage::Sustain)));
        const SumV in_release = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, stage_of(mod::AdsrStage::Release)));
        if (_mm_movemask_ps(_mm_and_ps(in_attack, lanes)) != 0) {
            SumV v = _mm_add_ps(level, _mm_set1_ps(steps.attack));
            // The peak is exactly 1 whatever the step: a level of 0.95 with a step of 0.1 is
            // stored as 1, not 1.05.
            const SumV done = _mm_cmpge_ps(v, one);
            v = sum_lane_select(done, one, v);
            out = sum_lane_select(in_attack, v, out);
            out_stage = sum_lane_select_int(_mm_castps_si128(_mm_and_ps(in_attack, done)), stage_of(mod::AdsrStage::Decay),
                                            out_stage);
        }
        if (_mm_movemask_ps(_mm_and_ps(in_decay, lanes)) != 0) {
            const SumV step = _mm_set1_ps(steps.decay);
            // A decay step no larger than k_adsr_decay_snap times the level is not subtracted; the
            // lane goes to the sustain level at once, which also makes `done` true.
            const SumV snap = _mm_cmple_ps(step, _mm_mul_ps(level, _mm_set1_ps(mod::k_adsr_decay_snap)));
            SumV v = sum_lane_select(snap, sustain, _mm_sub_ps(level, step));
            // The level never passes below the sustain level: at 0.65 with a step of 0.1 and a
            // sustain of 0.6, the lane lands on 0.6 and changes stage. A lane that is already
            // below the sustain level jumps up to it here.
            const SumV done = _mm_cmple_ps(v, sustain);
            v = sum_lane_select(done, sustain, v);
            out = sum_lane_select(in_decay, v, out);
            out_stage = sum_lane_select_int(_mm_castps_si128(_mm_and_ps(in_decay, done)), stage_of(mod::AdsrStage::Sustain),
                                            out_stage);
        }
        // Sustain copies the current setting on every step, so a changed sustain level is followed
        // immediately. No movemask test guards it, as it is a single select.
        out = sum_lane_select(in_sustain, sustain, out);
        if (_mm_movemask_ps(_mm_and_ps(in_release, lanes)) != 0) {
            SumV v = _mm_sub_ps(level, _mm_set1_ps(steps.release));
            // Not greater than 0, instead of less than or equal to it, so that a NaN level also
            // counts as finished and comes out as 0 and Idle.
            const SumV done = _mm_cmpngt_ps(v, zero);
            v = sum_lane_select(done, zero, v);
            out = sum_lane_select(in_release, v, out);
            out_stage = sum_lane_select_int(_mm_castps_si128(_mm_and_ps(in_release, done)), stage_of(mod::AdsrStage::Idle),
                                            out_stage);
        }
        sum_lane_store(levels, g, sum_lane_select(lanes, out, level));
        _mm_store_si128(stage_at, sum_lane_select_int(lanes_i, out_stage, before));
    }
}

// voice_glide for four lanes at a time; the ratio is worked out where a lane's pitch moved.
SUM_LANES_INLINE std::uint32_t glide_lanes_step(SumLanes& l, const VoiceContext& ctx, VoiceLanes& voices) {
    const bool portamento = ctx.portamento_on != 0;
    // Semitones per call at portamento_time seconds per octave: 0.5 s at 48000 Hz gives 12 / 24000
    // = 0.0005. The time is held to at least 0.001, which keeps the divisor from reaching 0, and
    // the compare is written so that a NaN time takes that bound too.
    const float step_s =
        portamento ? 12.0f / ((ctx.portamento_time > 0.001f ? ctx.portamento_time : 0.001f) * ctx.sample_rate) : 0.0f;
    const SumV step = _mm_set1_ps(step_s);
    std::uint32_t landed = 0;
    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        // The glide has a mask of its own, apart from l.lanes, so that voices already on their
        // note cost nothing.
        auto* mask_at = reinterpret_cast<__m128i*>(l.gliding.data() + 4 * g);
        const SumV lanes = _mm_castsi128_ps(_mm_load_si128(mask_at));
        if (_mm_movemask_ps(lanes) == 0) continue;
        const SumV note = sum_lane_load(l.glide_note, g);
        const SumV before = sum_lane_load(l.glide_pitch, g);
        SumV pitch = note;
        if (portamento) {
            const SumV gap = _mm_sub_ps(note, before);
            // Far from the note: a step towards it; else (also a NaN step or pitch) on it.
            const SumV far = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), gap), step);
            // Steps up or down by the sign of the gap. It is used only where the gap is larger
            // than the step, so it cannot overshoot the note.
            const SumV moved =
                sum_lane_select(_mm_cmpgt_ps(gap, _mm_setzero_ps()), _mm_add_ps(before, step), _mm_sub_ps(before, step));
            // The last bit of the way is covered by taking the note itself. From 59.9996 towards
            // 60 with a step of 0.0005, the gap is within one step and the pitch becomes exactly
            // 60, which the equality test further down needs.
            pitch = sum_lane_select(far, moved, note);
        }
        pitch = sum_lane_select(lanes, pitch, before);
        sum_lane_store(l.glide_pitch, g, pitch);
        // glide_key is the pitch that the stored ratio belongs to. Comparing with it avoids an
        // exp2 while the pitch stands still. The compare is true for a NaN, so such a pitch is
        // always worked out again.
        const SumV key = sum_lane_load(l.glide_key, g);
        const SumV changed = _mm_and_ps(_mm_cmpneq_ps(pitch, key), lanes);
        if (_mm_movemask_ps(changed) != 0) {
            // The ratio is relative to note 69, with 12 semitones to the octave: pitch 81 gives 2,
            // 69 gives 1 and 57 gives 0.5.
            const SumV ratio = exp2_rounded(_mm_div_ps(_mm_sub_ps(pitch, _mm_set1_ps(69.0f)), _mm_set1_ps(12.0f)));
            sum_lane_store(voices.glide_ratio, g, sum_lane_select(changed, ratio, sum_lane_load(voices.glide_ratio, g)));
            sum_lane_store(l.glide_key, g, sum_lane_select(changed, pitch, key));
        }
        // A lane on its note leaves the gliding mask after its ratio has been stored, never
        // before; otherwise the last pitch would not reach the voice.
        const SumV on_note = _mm_and_ps(_mm_cmpeq_ps(pitch, note), lanes);
        const int here = _mm_movemask_ps(on_note);
        if (here != 0) {
            _mm_store_si128(mask_at, _mm_castps_si128(_mm_andnot_ps(on_note, lanes)));
            // Lane numbers run across both groups: the third lane of group 1 is bit 2 here and bit
            // 6 in the result.
            landed |= static_cast<std::uint32_t>(here) << (4 * g);
        }
    }
    return landed;
}

// exp2_rounded of four lanes, worked out once when every lane here holds the same value (the
// pitch sums of voices that started together): the scalar form gives the floats the four-lane
// form gives. The value is kept for the next group.
struct SharedExp2 {
    // A flag of its own, because every float, 0 included, is a possible input and none could stand
    // for an empty entry.
    bool known = false;
    float x = 0.0f;
    SumV value = _mm_setzero_ps();
};
SUM_LANES_INLINE SumV exp2_lanes(SumV x, SumV lanes, SharedExp2& shared) {
    const int present = _mm_movemask_ps(lanes);
    const int same = _mm_movemask_ps(_mm_cmpeq_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0)))) | (~present & 0xf);
    // Without lane 0 there is no reference value, so the four-lane form is used. A NaN is equal to
    // nothing, itself included, and goes that way too.
    if ((present & 1) == 0 || same != 0xf) return exp2_rounded(x);
    const float x0 = _mm_cvtss_f32(x);
    // The test is written as not equal, so a NaN could never match a kept value. The second group,
    // or a later destination in the same step, can reuse the value.
    if (!shared.known || !(x0 == shared.x)) {
        shared.value = _mm_set1_ps(exp2_rounded(x0));
        shared.x = x0;
        shared.known = true;
    }
    return shared.value;
}

// Works out the live destinations and returns one bit for each lane with a Detune or Vibrato Depth
// sum other than 0. Those bits come only from destinations worked out in this call; a sum that is
// merely held does not set one.
SUM_LANES_INLINE std::uint32_t sum_lanes_step(SumLanes& l, VoiceLanes& voices) {
    namespace mod = tarnel::modulation;
    // The code below names its two groups one by one and packs their masks into bits 0 to 3 and 4
    // to 7, so another lane count would need more than a new constant.
    static_assert(k_lane_count == 8, "two groups of four");
    const SumRoutes& plan = l.routes;
    // The destinations to work out: those with a route from a source that moves, and those
    // without a route but with a sum other than 0 somewhere (a route just gone leaves 0 behind
    // it once). The others hold their sums.
    const std::uint32_t live = (plan.routed & plan.moving) | (l.nonzero & ~plan.routed);
    std::uint32_t nonzero = 0;
    const SumV zero = _mm_setzero_ps();
    const SumV one = _mm_set1_ps(1.0f);
    const SumV two = _mm_set1_ps(2.0f);
    SharedExp2 shared;
    // Both groups of four go through each destination together; a group without a lane is
    // left alone.
    const SumV lanes0 = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l.lanes.data())));
    const SumV lanes1 = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l.lanes.data() + 4)));
    const bool here0 = _mm_movemask_ps(lanes0) != 0;
    const bool here1 = _mm_movemask_ps(lanes1) != 0;
    SumV own0 = zero;  // a Detune or Vibrato Depth sum other than 0
    SumV own1 = zero;

    // The sum of destination d + 1 of group g: stored, and the frame values that follow it
    // where it changed.
    const auto follow_sum = [&](std::size_t g, std::size_t d, SumV lanes, SumV sum, SumV& own) SUM_LANES_LAMBDA {
        // The lanes whose sum changed (a NaN always counts as changed): only there can the
        // value that follows it change.
        const int changed = _mm_movemask_ps(_mm_andnot_ps(_mm_cmpeq_ps(sum, sum_lane_load(l.sums[d], g)), lanes));
        // The sum is stored for the whole group, absent lanes included. That is harmless because
        // load overwrites every sum of a lane when a voice takes it.
        sum_lane_store(l.sums[d], g, sum);
        const SumV nonzero_here = _mm_cmpneq_ps(sum, zero);
        if (_mm_movemask_ps(_mm_and_ps(nonzero_here, lanes)) != 0) nonzero |= 1u << d;
        if (d >= 6) {
            // Detune and Vibrato Depth sums other than 0 are voice_control's.
            own = _mm_or_ps(own, nonzero_here);
            return;
        }
        // The values below are rewritten only on a change of sum. A new timbre base or velocity
        // gain by itself does not reach them from here.
        if (changed == 0) return;
        // 9. the pitch factor, 12. timbre amounts, 13. line levels, 17. the voice's gain, in
        // voice_control's order.
        const auto follow = [&](std::array<float, k_lane_count>& field, SumV value) SUM_LANES_LAMBDA {
            // Once one lane of the group has changed, all of its present lanes are written, since
            // the value has been worked out for the whole group anyway.
            sum_lane_store(field, g, sum_lane_select(lanes, value, sum_lane_load(field, g)));
        };
        const auto follow_timbre = [&](std::array<float, k_lane_count>& field, std::array<float, k_lane_count>& sums_field,
                                       SumV value, SumV timbre_sum) SUM_LANES_LAMBDA {
            // The envelope lanes work the timbre out from the moving level and this sum.
            const SumV by_envelopes = _mm_and_ps(
                lanes,
                _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(voices.envelope_lanes.data() + 4 * g))));
            // Each present lane gets one of two things: the finished timbre, or, where the
            // envelopes drive it, only the sum. Writing both would overwrite a timbre that is
            // being worked out from a moving level.
            sum_lane_store(field, g, sum_lane_select(_mm_andnot_ps(by_envelopes, lanes), value, sum_lane_load(field, g)));
            sum_lane_store(sums_field, g, sum_lane_select(by_envelopes, timbre_sum, sum_lane_load(sums_field, g)));
            // Asks for a new timbre only where the sum really changed. Bits are added and never
            // cleared here, so requests from both timbre destinations and both groups gather in
            // the one word.
            voices.refresh |= static_cast<std::uint32_t>(_mm_movemask_ps(by_envelopes) & changed) << (4 * g);
        };
        switch (d) {
            case 0:
                // The sum is in octaves: 0.5 gives a factor of about 1.414 and -1 gives 0.5. A sum
                // of 0 is set to exactly 1 by the select, whatever the exp2 would return.
                follow(voices.pitch_factor, sum_lane_select(_mm_cmpeq_ps(sum, zero), one, exp2_lanes(sum, lanes, shared)));
                break;
            case 1:
                // The sum moves the gain around 1 and is held between silence and double: 0.25
                // gives 1.25, while -1.5 gives 0. The velocity gain is applied after the clamp, so
                // it scales the limits as well.
                follow(voices.gain,
                       _mm_mul_ps(sum_lane_clamp(_mm_add_ps(one, sum), zero, two), sum_lane_load(l.velocity_gain, g)));
                break;
            case 2:
                follow_timbre(voices.d1, voices.timbre_sum1,
                              sum_lane_clamp(_mm_add_ps(sum_lane_load(l.timbre_base1, g), sum), zero, one), sum);
                break;
            case 3:
                follow_timbre(voices.d2, voices.timbre_sum2,
                              sum_lane_clamp(_mm_add_ps(sum_lane_load(l.timbre_base2, g), sum), zero, one), sum);
                break;
            case 4: follow(voices.lv1, sum_lane_clamp(_mm_add_ps(one, sum), zero, two)); break;
            // This is d = 5: the sums with d of 6 and up have already returned above.
            default: follow(voices.lv2, sum_lane_clamp(_mm_add_ps(one, sum), zero, two)); break;
        }
    };

    if (here0 || here1) {
        // Visits the set bits from the lowest up, since m & (m - 1) clears the lowest one. A live
        // mask of 10010 in binary gives d = 1 and then d = 4.
        for (std::uint32_t m = live; m != 0; m &= m - 1) {
            const auto d = static_cast<std::size_t>(__builtin_ctz(m));
            // voice_sums, per lane: this destination's routes in slot order.
            SumV sum0 = zero;
            SumV sum1 = zero;
            // A destination whose routes are gone has an empty run, so its sum comes out as 0 and
            // the value that follows it returns to its resting state.
            for (std::size_t i = plan.first[d]; i < plan.first[d + 1]; ++i) {
                const SumRoute& route = plan.routes[i];
                const SumV scale = _mm_load_ps(route.scale.data());
                const SumV offset = _mm_load_ps(route.offset.data());
                const SumV amount = _mm_load_ps(route.amount.data());
                const auto& source = l.values[route.source];
                // Scale and offset map the source's range before via and amount apply. With scale
                // 2 and offset -1, a source of 0.75 becomes 0.5; a via of 0.5 makes it 0.25, and
                // an amount of 0.4 adds 0.1 to the sum.
                SumV p0 = _mm_add_ps(_mm_mul_ps(scale, sum_lane_load(source, 0)), offset);
                SumV p1 = _mm_add_ps(_mm_mul_ps(scale, sum_lane_load(source, 1)), offset);
                if (route.via != mod::k_mod_via_none) {
                    const auto& via = l.values[route.via];
                    p0 = _mm_mul_ps(p0, sum_lane_load(via, 0));
                    p1 = _mm_mul_ps(p1, sum_lane_load(via, 1));
                }
                sum0 = _mm_add_ps(sum0, _mm_mul_ps(amount, p0));
                sum1 = _mm_add_ps(sum1, _mm_mul_ps(amount, p1));
            }
            if (here0) follow_sum(0, d, lanes0, sum0, own0);
            if (here1) follow_sum(1, d, lanes1, sum1, own1);
        }
    }
    const std::uint32_t leave = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_and_ps(own0, lanes0))) |
                                (static_cast<std::uint32_t>(_mm_movemask_ps(_mm_and_ps(own1, lanes1))) << 4);
    // Only the bits of live destinations are replaced; held ones keep theirs. With 0110 before,
    // 0010 live and no sum other than 0 found, 0100 remains. A routeless destination that has come
    // to 0 thus drops out of the next step.
    l.nonzero = nonzero | (l.nonzero & ~live);
    return leave;
}

// All eight lanes in one 256-bit step (AVX2): the same operations on the same lanes as
// sum_lanes_step, whose groups of four become the two halves here (a half without a lane in
// the sums, or without a changed sum, is left as that form leaves it).
#define SUM_LANES_WIDE inline __attribute__((always_inline, target("avx2")))
#define SUM_LANES_WIDE_ENTRY __attribute__((target("avx2"), noinline))
// A lambda does not take over the target of the function around it, so the AVX2 intrinsics in its
// body need the target named again.
#define SUM_LANES_WIDE_LAMBDA __attribute__((always_inline, target("avx2")))

using SumW = __m256;

// An unaligned load, since the four-lane forms ask only for 16-byte alignment and nothing here
// promises 32.
SUM_LANES_WIDE SumW sum_wide_load(const std::array<float, k_lane_count>& a) { return _mm256_loadu_ps(a.data()); }
SUM_LANES_WIDE SumW sum_wide_load(const std::array<std::int32_t, k_lane_count>& a) {
    return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.data())));
}
SUM_LANES_WIDE void sum_wide_store(std::array<float, k_lane_count>& a, SumW x) { _mm256_storeu_ps(a.data(), x); }
SUM_LANES_WIDE SumW sum_wide_select(SumW mask, SumW a, SumW b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
SUM_LANES_WIDE SumW sum_wide_clamp(SumW x, SumW lo, SumW hi) {
    // The ordered compares are false for a NaN, so it lands on lo just as in the four-lane clamp.
    return sum_wide_select(_mm256_cmp_ps(x, lo, _CMP_GT_OQ), sum_wide_select(_mm256_cmp_ps(x, hi, _CMP_LT_OQ), x, hi), lo);
}
// All the lanes of each half of which any lane's bit is set in `bits`.
SUM_LANES_WIDE SumW sum_wide_halves(std::uint32_t bits) {
    // Spreads a lane mask to whole groups: bits 00000100 set lanes 0 to 3 and leave 4 to 7 clear.
    // This is how the eight-lane form copies decisions that the four-lane form takes per group.
    return _mm256_castsi256_ps(_mm256_setr_epi32((bits & 0xfu) != 0 ? -1 : 0, (bits & 0xfu) != 0 ? -1 : 0,
                                                 (bits & 0xfu) != 0 ? -1 : 0, (bits & 0xfu) != 0 ? -1 : 0,
                                                 (bits & 0xf0u) != 0 ? -1 : 0, (bits & 0xf0u) != 0 ? -1 : 0,
                                                 (bits & 0xf0u) != 0 ? -1 : 0, (bits & 0xf0u) != 0 ? -1 : 0));
}

// exp2_rounded of the lanes here (the others get 1), worked out once when every lane here holds
// the same value (the pitch sums of voices that started together), else in all eight at once.
SUM_LANES_WIDE SumW exp2_wide_lanes(SumW x, SumW lanes) {
    const auto present = static_cast<std::uint32_t>(_mm256_movemask_ps(lanes));
    // An index vector of zeros copies lane 0 into all eight lanes. A plain shuffle works within
    // each 128-bit half and would give the upper half lane 4 instead.
    const SumW first = _mm256_permutevar8x32_ps(x, _mm256_setzero_si256());
    const auto same =
        static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(x, first, _CMP_EQ_OQ))) | (~present & 0xffu);
    if ((present & 1u) != 0 && same == 0xffu) return _mm256_set1_ps(exp2_rounded(_mm256_cvtss_f32(x)));
    // Absent lanes are set to 0 first, so whatever is left over in them never enters the exp2.
    return exp2_rounded(_mm256_and_ps(x, lanes));
}

// Flattened, as the four-lane entries below.
__attribute__((flatten)) SUM_LANES_WIDE_ENTRY std::uint32_t step_sum_lanes_wide(SumLanes& l, VoiceLanes& voices) {
    namespace mod = tarnel::modulation;
    const SumRoutes& plan = l.routes;
    const std::uint32_t live = (plan.routed & plan.moving) | (l.nonzero & ~plan.routed);
    std::uint32_t nonzero = 0;
    std::uint32_t leave = 0;
    const SumW lanes = sum_wide_load(l.lanes);
    const auto present = static_cast<std::uint32_t>(_mm256_movemask_ps(lanes));
    if (present != 0) {
        const SumW zero = _mm256_setzero_ps();
        const SumW one = _mm256_set1_ps(1.0f);
        const SumW two = _mm256_set1_ps(2.0f);
        const SumW halves = sum_wide_halves(present);
        SumW own = zero;

        for (std::uint32_t m = live; m != 0; m &= m - 1) {
            const auto d = static_cast<std::size_t>(__builtin_ctz(m));
            SumW sum = zero;
            for (std::size_t i = plan.first[d]; i < plan.first[d + 1]; ++i) {
                const SumRoute& route = plan.routes[i];
                // The four copies of each factor are loaded once and repeated in both halves, so
                // one plan serves both widths. Multiply and add stay separate operations, as in
                // the four-lane form, to give the same rounding.
                SumW p =
                    _mm256_add_ps(_mm256_mul_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(route.scale.data())),
                                                sum_wide_load(l.values[route.source])),
                                  _mm256_broadcast_ps(reinterpret_cast<const __m128*>(route.offset.data())));
                if (route.via != mod::k_mod_via_none) p = _mm256_mul_ps(p, sum_wide_load(l.values[route.via]));
                sum = _mm256_add_ps(
                    sum, _mm256_mul_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(route.amount.data())), p));
            }
            const auto changed = static_cast<std::uint32_t>(
                _mm256_movemask_ps(_mm256_andnot_ps(_mm256_cmp_ps(sum, sum_wide_load(l.sums[d]), _CMP_EQ_OQ), lanes)));
            sum_wide_store(l.sums[d], sum_wide_select(halves, sum, sum_wide_load(l.sums[d])));
            const SumW nonzero_here = _mm256_cmp_ps(sum, zero, _CMP_NEQ_UQ);
            if (_mm256_movemask_ps(_mm256_and_ps(nonzero_here, lanes)) != 0) nonzero |= 1u << d;
            if (d >= 6) {
                own = _mm256_or_ps(own, nonzero_here);
                // Goes on to the next destination where follow_sum would return, since a Detune or
                // Vibrato Depth sum has no value to update here.
                continue;
            }
            if (changed == 0) continue;
            // The present lanes of each half in which some sum changed. The other half keeps its
            // values, as a group does when follow_sum returns early.
            const SumW here = _mm256_and_ps(lanes, sum_wide_halves(changed));
            const auto follow = [&](std::array<float, k_lane_count>& field, SumW value) SUM_LANES_WIDE_LAMBDA {
                sum_wide_store(field, sum_wide_select(here, value, sum_wide_load(field)));
            };
            const auto follow_timbre = [&](std::array<float, k_lane_count>& field,
                                           std::array<float, k_lane_count>& sums_field, SumW value,
                                           SumW timbre_sum) SUM_LANES_WIDE_LAMBDA {
                const SumW by_envelopes = _mm256_and_ps(lanes, sum_wide_load(voices.envelope_lanes));
                sum_wide_store(field, sum_wide_select(_mm256_andnot_ps(by_envelopes, here), value, sum_wide_load(field)));
                sum_wide_store(sums_field,
                               sum_wide_select(_mm256_and_ps(by_envelopes, here), timbre_sum, sum_wide_load(sums_field)));
                // `changed` has already been limited to present lanes, so the product of the two
                // masks needs no further one.
                voices.refresh |= static_cast<std::uint32_t>(_mm256_movemask_ps(by_envelopes)) & changed;
            };
            switch (d) {
                case 0:
                    follow(voices.pitch_factor,
                           sum_wide_select(_mm256_cmp_ps(sum, zero, _CMP_EQ_OQ), one, exp2_wide_lanes(sum, lanes)));
                    break;
                case 1:
                    follow(voices.gain, _mm256_mul_ps(sum_wide_clamp(_mm256_add_ps(one, sum), zero, two),
                                                      sum_wide_load(l.velocity_gain)));
                    break;
                case 2:
                    follow_timbre(voices.d1, voices.timbre_sum1,
                                  sum_wide_clamp(_mm256_add_ps(sum_wide_load(l.timbre_base1), sum), zero, one), sum);
                    break;
                case 3:
                    follow_timbre(voices.d2, voices.timbre_sum2,
                                  sum_wide_clamp(_mm256_add_ps(sum_wide_load(l.timbre_base2), sum), zero, one), sum);
                    break;
                case 4: follow(voices.lv1, sum_wide_clamp(_mm256_add_ps(one, sum), zero, two)); break;
                default: follow(voices.lv2, sum_wide_clamp(_mm256_add_ps(one, sum), zero, two)); break;
            }
        }
        leave = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_and_ps(own, lanes)));
    }
    l.nonzero = nonzero | (l.nonzero & ~live);
    return leave;
}

SUM_LANES_WIDE __m256i sum_wide_select_int(__m256i mask, __m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}

SUM_LANES_WIDE __m256i sum_wide_stage(modulation::AdsrStage s) { return _mm256_set1_epi32(static_cast<int>(s)); }

// env_lanes_step for all eight lanes at once.
SUM_LANES_WIDE_ENTRY void step_env_lanes_wide(SumLanes& l, std::size_t which, const modulation::AdsrSteps& steps) {
    namespace mod = tarnel::modulation;
    auto& stages = l.env_stage[which];
    auto& levels = l.values[mod::mod_source::env1 + which];
    const __m256i lanes_i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.lanes.data()));
    const SumW lanes = _mm256_castsi256_ps(lanes_i);
    if (_mm256_movemask_ps(lanes) == 0) return;
    const SumW zero = _mm256_setzero_ps();
    const SumW one = _mm256_set1_ps(1.0f);
    const SumW sustain = _mm256_set1_ps(steps.sustain);
    auto* stage_at = reinterpret_cast<__m256i*>(stages.data());
    const __m256i before = _mm256_loadu_si256(stage_at);
    const __m256i released = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.released.data()));
    const SumW level = sum_wide_load(levels);
    const __m256i held_sustain =
        _mm256_andnot_si256(released, _mm256_cmpeq_epi32(before, sum_wide_stage(mod::AdsrStage::Sustain)));
    const int present = _mm256_movemask_ps(lanes);
    // The shortcut now needs all eight lanes' worth of voices in a held sustain, where the
    // four-lane form decides per group. A mix takes the general path below, which gives a held
    // sustain the same level and stage.
    if ((_mm256_movemask_ps(_mm256_castsi256_ps(held_sustain)) & present) == present) {
        sum_wide_store(levels, sum_wide_select(lanes, sustain, level));
        return;
    }
    const __m256i held_attack =
        _mm256_andnot_si256(released, _mm256_cmpeq_epi32(before, sum_wide_stage(mod::AdsrStage::Attack)));
    if ((_mm256_movemask_ps(_mm256_castsi256_ps(held_attack)) & present) == present) {
        SumW v = _mm256_add_ps(level, _mm256_set1_ps(steps.attack));
        // Masked to present lanes for the stage store below, which selects by `done` alone.
        const SumW done = _mm256_and_ps(_mm256_cmp_ps(v, one, _CMP_GE_OQ), lanes);
        v = sum_wide_select(done, one, v);
        sum_wide_store(levels, sum_wide_select(lanes, v, level));
        if (_mm256_movemask_ps(done) != 0)
            _mm256_storeu_si256(
                stage_at, sum_wide_select_int(_mm256_castps_si256(done), sum_wide_stage(mod::AdsrStage::Decay), before));
        return;
    }
    // AVX2 compares integers only for equal and greater, so "before Release" is written with its
    // operands swapped.
    const __m256i held = _mm256_and_si256(_mm256_cmpgt_epi32(before, sum_wide_stage(mod::AdsrStage::Idle)),
                                          _mm256_cmpgt_epi32(sum_wide_stage(mod::AdsrStage::Release), before));
    const __m256i to_release = _mm256_and_si256(held, released);
    const __m256i stage = sum_wide_select_int(to_release, sum_wide_stage(mod::AdsrStage::Release), before);
    SumW out = zero;
    __m256i out_stage = stage;
    const SumW in_attack = _mm256_castsi256_ps(_mm256_cmpeq_epi32(stage, sum_wide_stage(mod::AdsrStage::Attack)));
    const SumW in_decay = _mm256_castsi256_ps(_mm256_cmpeq_epi32(stage, sum_wide_stage(mod::AdsrStage::Decay)));
    const SumW in_sustain = _mm256_castsi256_ps(_mm256_cmpeq_epi32(stage, sum_wide_stage(mod::AdsrStage::Sustain)));
    const SumW in_release = _mm256_castsi256_ps(_mm256_cmpeq_epi32(stage, sum_wide_stage(mod::AdsrStage::Release)));
    if (_mm256_movemask_ps(_mm256_and_ps(in_attack, lanes)) != 0) {
        SumW v = _mm256_add_ps(level, _mm256_set1_ps(steps.attack));
        const SumW done = _mm256_cmp_ps(v, one, _CMP_GE_OQ);
        v = sum_wide_select(done, one, v);
        out = sum_wide_select(in_attack, v, out);
        out_stage = sum_wide_select_int(_mm256_castps_si256(_mm256_and_ps(in_attack, done)),
                                        sum_wide_stage(mod::AdsrStage::Decay), out_stage);
    }
    if (_mm256_movemask_ps(_mm256_and_ps(in_decay, lanes)) != 0) {
        const SumW step = _mm256_set1_ps(steps.decay);
        const SumW snap = _mm256_cmp_ps(step, _mm256_mul_ps(level, _mm256_set1_ps(mod::k_adsr_decay_snap)), _CMP_LE_OQ);
        SumW v = sum_wide_select(snap, sustain, _mm256_sub_ps(level, step));
        const SumW done = _mm256_cmp_ps(v, sustain, _CMP_LE_OQ);
        v = sum_wide_select(done, sustain, v);
        out = sum_wide_select(in_decay, v, out);
        out_stage = sum_wide_select_int(_mm256_castps_si256(_mm256_and_ps(in_decay, done)),
                                        sum_wide_stage(mod::AdsrStage::Sustain), out_stage);
    }
    out = sum_wide_select(in_sustain, sustain, out);
    if (_mm256_movemask_ps(_mm256_and_ps(in_release, lanes)) != 0) {
        SumW v = _mm256_sub_ps(level, _mm256_set1_ps(steps.release));
        // The unordered form of not-greater, so that a NaN level ends the release here as well.
        const SumW done = _mm256_cmp_ps(v, zero, _CMP_NGT_UQ);
        v = sum_wide_select(done, zero, v);
        out = sum_wide_select(in_release, v, out);
        out_stage = sum_wide_select_int(_mm256_castps_si256(_mm256_and_ps(in_release, done)),
                                        sum_wide_stage(mod::AdsrStage::Idle), out_stage);
    }
    sum_wide_store(levels, sum_wide_select(lanes, out, level));
    _mm256_storeu_si256(stage_at, sum_wide_select_int(lanes_i, out_stage, before));
}

// glide_lanes_step for all eight lanes at once.
SUM_LANES_WIDE_ENTRY std::uint32_t step_glide_lanes_wide(SumLanes& l, const VoiceContext& ctx, VoiceLanes& voices) {
    auto* mask_at = reinterpret_cast<__m256i*>(l.gliding.data());
    const SumW lanes = _mm256_castsi256_ps(_mm256_loadu_si256(mask_at));
    // Nothing is worked out, not even the step size, when no lane is gliding.
    if (_mm256_movemask_ps(lanes) == 0) return 0;
    const bool portamento = ctx.portamento_on != 0;
    const float step_s =
        portamento ? 12.0f / ((ctx.portamento_time > 0.001f ? ctx.portamento_time : 0.001f) * ctx.sample_rate) : 0.0f;
    const SumW step = _mm256_set1_ps(step_s);
    const SumW note = sum_wide_load(l.glide_note);
    const SumW before = sum_wide_load(l.glide_pitch);
    SumW pitch = note;
    if (portamento) {
        const SumW gap = _mm256_sub_ps(note, before);
        // Clearing the sign bit gives the size of the gap. The ordered compare is false for a NaN,
        // which puts the lane on its note.
        const SumW far = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), gap), step, _CMP_GT_OQ);
        const SumW moved = sum_wide_select(_mm256_cmp_ps(gap, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_add_ps(before, step),
                                           _mm256_sub_ps(before, step));
        pitch = sum_wide_select(far, moved, note);
    }
    pitch = sum_wide_select(lanes, pitch, before);
    sum_wide_store(l.glide_pitch, pitch);
    const SumW key = sum_wide_load(l.glide_key);
    // The unordered compare treats a NaN pitch as changed, in agreement with the four-lane form.
    const SumW changed = _mm256_and_ps(_mm256_cmp_ps(pitch, key, _CMP_NEQ_UQ), lanes);
    if (_mm256_movemask_ps(changed) != 0) {
        // Only the lanes that moved: the others' pitches are not read.
        const SumW ratio = exp2_rounded(
            _mm256_and_ps(_mm256_div_ps(_mm256_sub_ps(pitch, _mm256_set1_ps(69.0f)), _mm256_set1_ps(12.0f)), changed));
        sum_wide_store(voices.glide_ratio, sum_wide_select(changed, ratio, sum_wide_load(voices.glide_ratio)));
        sum_wide_store(l.glide_key, sum_wide_select(changed, pitch, key));
    }
    const SumW on_note = _mm256_and_ps(_mm256_cmp_ps(pitch, note, _CMP_EQ_OQ), lanes);
    const auto landed = static_cast<std::uint32_t>(_mm256_movemask_ps(on_note));
    // The mask is written back only when a lane has landed; `lanes` is what it held on entry, so
    // there is nothing to store otherwise.
    if (landed != 0) _mm256_storeu_si256(mask_at, _mm256_castps_si256(_mm256_andnot_ps(on_note, lanes)));
    return landed;
}

// lfo_sine_pair for four lanes (AVX2 entries only).
SUM_LANES_WIDE __m256d lfo_sine_quad(__m256d x) {
    // These constants have to stay equal to the ones lfo_sine_pair takes from lfo_sine_terms; a
    // difference in either place would make an LFO depend on the encoding in use.
    constexpr double k_two_pi_hi = 6.2831853071795862;
    constexpr double k_two_pi_lo = 2.4492935982947064e-16;
    // This is 1.5 * 2^52. Doubles of that size are spaced 1 apart, so adding it rounds the turn
    // count to a whole number.
    constexpr double k_round = 6755399441055744.0;
    constexpr double k_pi = 3.1415926535897931;
    constexpr double k_half_pi = 1.5707963267948966;
    constexpr double s[7] = {0.9999999999999496,     -0.16666666666466673,    0.0083333333203583493, -0.00019841266683130672,
                             2.7556952912858047e-06, -2.5030268188822791e-08, 1.5411219746648899e-10};
    // The caller passes 2 pi times a phase below 1, so n is 0 for the first half turn and 1 after
    // it.
    const __m256d n =
        _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.0 / k_two_pi_hi)), _mm256_set1_pd(k_round)),
                      _mm256_set1_pd(k_round));
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(n, _mm256_set1_pd(k_two_pi_hi))),
                                    _mm256_mul_pd(n, _mm256_set1_pd(k_two_pi_lo)));
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d b = _mm256_andnot_pd(sign, r);
    const __m256d fold = _mm256_cmp_pd(b, _mm256_set1_pd(k_half_pi), _CMP_GT_OQ);
    b = _mm256_or_pd(_mm256_and_pd(fold, _mm256_sub_pd(_mm256_set1_pd(k_pi), b)), _mm256_andnot_pd(fold, b));
    const __m256d u = _mm256_mul_pd(b, b);
    __m256d p = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s[6]), u), _mm256_set1_pd(s[5]));
    p = _mm256_add_pd(_mm256_mul_pd(p, u), _mm256_set1_pd(s[4]));
    p = _mm256_add_pd(_mm256_mul_pd(p, u), _mm256_set1_pd(s[3]));
    p = _mm256_add_pd(_mm256_mul_pd(p, u), _mm256_set1_pd(s[2]));
    p = _mm256_add_pd(_mm256_mul_pd(p, u), _mm256_set1_pd(s[1]));
    p = _mm256_add_pd(_mm256_mul_pd(p, u), _mm256_set1_pd(s[0]));
    const __m256d v = _mm256_mul_pd(b, p);
    return _mm256_xor_pd(v, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ), sign));
}

// lfo_lanes_step for all eight lanes at once (a half without a lane is left as it is).
SUM_LANES_WIDE_ENTRY void step_lfo_lanes_wide(SumLanes& l, std::size_t which, std::uint64_t increment, std::uint8_t shape,
                                              float delay_s, const VoiceLanes& voices) {
    namespace lfo = tarnel::modulation::lfo_shape;
    auto& phases = l.lfo_phase[which];
    auto& out = l.values[tarnel::modulation::mod_source::lfo1 + which];
    const SumW lanes = sum_wide_load(l.lanes);
    const auto present = static_cast<std::uint32_t>(_mm256_movemask_ps(lanes));
    if (present == 0) return;
    const __m256i step = _mm256_set1_epi64x(static_cast<long long>(increment));
    auto* at = reinterpret_cast<__m256i*>(phases.data());
    const __m256i low = _mm256_add_epi64(_mm256_loadu_si256(at), step);
    const __m256i high = _mm256_add_epi64(_mm256_loadu_si256(at + 1), step);
    // Each half's phases are stored only if it has a lane, so an empty half stands still as a
    // skipped group does.
    if (present & 0xfu) _mm256_storeu_si256(at, low);
    if (present & 0xf0u) _mm256_storeu_si256(at + 1, high);
    // The top 24 bits of each phase, in lane order.
    const __m256 paired = _mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(low, 40)),
                                            _mm256_castsi256_ps(_mm256_srli_epi64(high, 40)), _MM_SHUFFLE(2, 0, 2, 0));
    // The shuffle above works within 128-bit halves and leaves the lanes in the order 0 1 4 5 2 3
    // 6 7. Swapping the two middle pairs puts them back in order, to match the other arrays.
    const __m256i top = _mm256_permute4x64_epi64(_mm256_castps_si256(paired), _MM_SHUFFLE(3, 1, 2, 0));
    const SumW p = _mm256_mul_ps(_mm256_cvtepi32_ps(top), _mm256_set1_ps(1.0f / 16777216.0f));
    const SumW one = _mm256_set1_ps(1.0f);
    const SumW half = _mm256_set1_ps(0.5f);
    SumW value;
    switch (shape) {
        case lfo::tri:
            value = sum_wide_select(_mm256_cmp_ps(p, half, _CMP_LT_OQ),
                                    _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), p), one),
                                    _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(_mm256_set1_ps(4.0f), p)));
            break;
        case lfo::saw: value = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), p), one); break;
        case lfo::rsaw: value = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_set1_ps(2.0f), p)); break;
        case lfo::square: value = sum_wide_select(_mm256_cmp_ps(p, half, _CMP_LT_OQ), one, _mm256_set1_ps(-1.0f)); break;
        // All eight sines are worked out in two calls, without looking for shared phases. Any
        // shape number not named above also ends up here, as in the four-lane form.
        default: {
            const SumW x = _mm256_mul_ps(_mm256_set1_ps(6.2831855f), p);
            const __m128 first = _mm256_cvtpd_ps(lfo_sine_quad(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
            const __m128 second = _mm256_cvtpd_ps(lfo_sine_quad(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
            // The first argument is the upper half, so lanes 4 to 7 come before lanes 0 to 3.
            value = _mm256_set_m128(second, first);
            break;
        }
    }
    // The same fade as in the four-lane loop, from delay_s to one and a half times delay_s.
    if (delay_s > 0.0f) {
        const SumW time = sum_wide_load(voices.time);
        const SumW fade = _mm256_div_ps(_mm256_sub_ps(time, _mm256_set1_ps(delay_s)), _mm256_set1_ps(0.5f * delay_s));
        value = _mm256_mul_ps(value, sum_wide_clamp(fade, _mm256_setzero_ps(), one));
    }
    sum_wide_store(out, sum_wide_select(lanes, value, sum_wide_load(out)));
}

// The four-lane loops compiled for one encoding (see lane_isa.h); `attributes` picks it. The
// sums' loop is flattened: the four-lane exp2 goes inline, so that the loop keeps its registers
// across it.
#define SUM_LANES_FOUR_LANE_ENTRIES(isa, attributes)                                                                  \
    attributes void step_lfo_lanes_##isa(SumLanes& l, std::size_t which, std::uint64_t increment, std::uint8_t shape, \
                                         float delay_s, const VoiceLanes& voices) {                                   \
        lfo_lanes_step(l, which, increment, shape, delay_s, voices);                                                  \
    }                                                                                                                 \
    attributes void step_env_lanes_##isa(SumLanes& l, std::size_t which, const modulation::AdsrSteps& steps) {        \
        env_lanes_step(l, which, steps);                                                                              \
    }                                                                                                                 \
    attributes std::uint32_t step_glide_lanes_##isa(SumLanes& l, const VoiceContext& context, VoiceLanes& voices) {   \
        return glide_lanes_step(l, context, voices);                                                                  \
    }                                                                                                                 \
    attributes __attribute__((flatten)) std::uint32_t step_sum_lanes_##isa(SumLanes& l, VoiceLanes& voices) {         \
        return sum_lanes_step(l, voices);                                                                             \
    }
// The empty argument adds no target attribute, so these entries are built for the program's own
// baseline and can run where AVX is not available.
SUM_LANES_FOUR_LANE_ENTRIES(sse2, )
SUM_LANES_FOUR_LANE_ENTRIES(avx, SUM_LANES_AVX)
#undef SUM_LANES_FOUR_LANE_ENTRIES

// The loops of each encoding, by LaneIsa.
struct SumLaneLoops {
    // All rows share these signatures, so a caller never needs to know how many lanes a row takes
    // at a time.
    void (*step_lfo)(SumLanes&, std::size_t, std::uint64_t, std::uint8_t, float, const VoiceLanes&);
    void (*step_env)(SumLanes&, std::size_t, const modulation::AdsrSteps&);
    std::uint32_t (*step_glide)(SumLanes&, const VoiceContext&, VoiceLanes&);
    std::uint32_t (*step_sums)(SumLanes&, VoiceLanes&);
};
// The rows are picked by the numeric value of LaneIsa and have to stand in its order. A row in the
// wrong place could run instructions the processor does not have.
constexpr SumLaneLoops k_sum_lane_loops[] = {
    {step_lfo_lanes_sse2, step_env_lanes_sse2, step_glide_lanes_sse2, step_sum_lanes_sse2},
    {step_lfo_lanes_avx, step_env_lanes_avx, step_glide_lanes_avx, step_sum_lanes_avx},
    {step_lfo_lanes_wide, step_env_lanes_wide, step_glide_lanes_wide, step_sum_lanes_wide},
};
// Catches a row missing or left over against the last LaneIsa value. It checks the count only, not
// the order of the rows.
static_assert(std::size(k_sum_lane_loops) == static_cast<std::size_t>(LaneIsa::avx2) + 1);
const SumLaneLoops& sum_lane_loops() { return k_sum_lane_loops[static_cast<std::size_t>(lane_isa())]; }

}  // namespace

// Advances LFO `which` by one increment and then evaluates it, so the value belongs to the phase
// after the step. `voices` is read only for the time that the delay fade needs.
void step_lfo_lanes(SumLanes& l, std::size_t which, std::uint64_t increment, std::uint8_t shape, float delay_s,
                    const VoiceLanes& voices) {
    sum_lane_loops().step_lfo(l, which, increment, shape, delay_s, voices);
}

// Advances envelope `which` in every present lane by one step. l.released is read and not written,
// so the release flags have to be set before the call.
void step_env_lanes(SumLanes& l, std::size_t which, const modulation::AdsrSteps& steps) {
    sum_lane_loops().step_env(l, which, steps);
}

// Returns a bit for each lane that reached its note in this call. Such a lane has left the gliding
// mask, so its bit is reported once and the lane stays put until the mask is set again.
std::uint32_t step_glide_lanes(SumLanes& l, const VoiceContext& context, VoiceLanes& voices) {
    return sum_lane_loops().step_glide(l, context, voices);
}

std::uint32_t step_sum_lanes(SumLanes& l, VoiceLanes& voices) { return sum_lane_loops().step_sums(l, voices); }

}  // namespace tarnel::voice
