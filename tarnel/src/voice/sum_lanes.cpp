#include "tarnel/src/voice/sum_lanes.h"

#include <cmath>

#include <emmintrin.h>

namespace tarnel::voice {

namespace {

using SumV = __m128;

inline SumV sum_lane_load(const std::array<float, k_lane_count>& a, std::size_t g) {
    return _mm_load_ps(a.data() + 4 * g);
}
inline void sum_lane_store(std::array<float, k_lane_count>& a, std::size_t g, SumV x) {
    _mm_store_ps(a.data() + 4 * g, x);
}
inline SumV sum_lane_select(SumV mask, SumV a, SumV b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// x > lo ? (x < hi ? x : hi) : lo, NaN landing on lo (voice_tick's clamp).
inline SumV sum_lane_clamp(SumV x, SumV lo, SumV hi) {
    return sum_lane_select(_mm_cmpgt_ps(x, lo), sum_lane_select(_mm_cmplt_ps(x, hi), x, hi), lo);
}

}  // namespace

void SumLanes::load(std::size_t k, const Voice& v, const VoiceDestinationSums& s) {
    for (std::size_t d = 0; d < s.size(); ++d) sums[d][k] = s[d];
    timbre_base1[k] = v.dcw[0].level / 99.0f * v.dcw_level_multiplier[0];
    timbre_base2[k] = v.dcw[1].level / 99.0f * v.dcw_level_multiplier[1];
    velocity_gain[k] = v.velocity_gain;
    lanes[k] = -1;
}

VoiceDestinationSums SumLanes::lane_sums(std::size_t k) const {
    VoiceDestinationSums s;
    for (std::size_t d = 0; d < s.size(); ++d) s[d] = sums[d][k];
    return s;
}

std::uint32_t step_sum_lanes(SumLanes& l, const modulation::ModRoutes& routes, VoiceLanes& voices) {
    namespace mod = tarnel::modulation;
    std::uint32_t leave = 0;
    const SumV zero = _mm_setzero_ps();
    const SumV one = _mm_set1_ps(1.0f);
    const SumV two = _mm_set1_ps(2.0f);
    for (std::size_t g = 0; g < k_lane_count / 4; ++g) {
        const SumV lanes = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l.lanes.data() + 4 * g)));
        const int lane_bits = _mm_movemask_ps(lanes);
        if (lane_bits == 0) continue;

        // voice_sums, per lane.
        SumV sums[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
        for (std::uint8_t i = 0; i < routes.count; ++i) {
            const mod::ModRoute& route = routes.routes[i];
            if (route.destination > mod::mod_dest::vib_depth) continue;
            SumV p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(route.scale), sum_lane_load(l.values[route.source], g)),
                                _mm_set1_ps(route.offset));
            if (route.via != mod::k_mod_via_none) p = _mm_mul_ps(p, sum_lane_load(l.values[route.via], g));
            SumV& out = sums[route.destination - 1];
            out = _mm_add_ps(out, _mm_mul_ps(_mm_set1_ps(route.amount), p));
        }

        // Per destination, the lanes whose sum changed (a NaN always counts as changed): only
        // there can a value that follows it change.
        int changed[8];
        for (std::size_t d = 0; d < 8; ++d) {
            changed[d] = _mm_movemask_ps(_mm_andnot_ps(_mm_cmpeq_ps(sums[d], sum_lane_load(l.sums[d], g)), lanes));
            sum_lane_store(l.sums[d], g, sums[d]);
        }
        const int pitch_changed = changed[0];
        for (int m = pitch_changed; m != 0; m &= m - 1) {
            const std::size_t k = 4 * g + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
            const float s = l.sums[0][k];
            voices.pitch_factor[k] = s == 0.0f ? 1.0f : std::exp2(s);
        }

        // Detune and Vibrato Depth sums other than 0 are voice_control's.
        const SumV own = _mm_or_ps(_mm_cmpneq_ps(sums[6], zero), _mm_cmpneq_ps(sums[7], zero));
        leave |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_and_ps(own, lanes))) << (4 * g);

        // 12. Timbre amounts, 13. line levels, 17. the voice's gain (voice_control's order).
        const auto follow = [&](std::size_t destination, std::array<float, k_lane_count>& field, SumV value) {
            if (changed[destination] != 0)
                sum_lane_store(field, g, sum_lane_select(lanes, value, sum_lane_load(field, g)));
        };
        follow(2, voices.d1, sum_lane_clamp(_mm_add_ps(sum_lane_load(l.timbre_base1, g), sums[2]), zero, one));
        follow(3, voices.d2, sum_lane_clamp(_mm_add_ps(sum_lane_load(l.timbre_base2, g), sums[3]), zero, one));
        follow(4, voices.lv1, sum_lane_clamp(_mm_add_ps(one, sums[4]), zero, two));
        follow(5, voices.lv2, sum_lane_clamp(_mm_add_ps(one, sums[5]), zero, two));
        follow(1, voices.gain,
               _mm_mul_ps(sum_lane_clamp(_mm_add_ps(one, sums[1]), zero, two), sum_lane_load(l.velocity_gain, g)));
    }
    return leave;
}

}  // namespace tarnel::voice
