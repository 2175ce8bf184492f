#include "karvel/src/effects/reverb/room_reverb.h"

#include <cfloat>

#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/reverb/reverb_line.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KARVEL_ROOM_SSE 1
#endif

namespace karvel::effects {

namespace {

constexpr double k_room_tuning_rate = 44100.0;
constexpr std::array<double, 8> k_comb_lengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<double, 4> k_room_allpass_lengths = {556, 441, 341, 225};
constexpr double k_stereo_spread = 23.0;
constexpr float k_allpass_feedback = 0.5f;
constexpr std::size_t k_first_allpass = 2 * RoomReverb::k_combs;

#if defined(KARVEL_ROOM_SSE)
// flush_to_zero in four lanes: kept where |x| is a normal finite float, else 0.
inline __m128 flush_lanes(__m128 x) noexcept {
    const __m128 a = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 keep = _mm_and_ps(_mm_cmpge_ps(a, _mm_set1_ps(FLT_MIN)), _mm_cmple_ps(a, _mm_set1_ps(FLT_MAX)));
    return _mm_and_ps(x, keep);
}
#endif

}  // namespace

void RoomReverb::prepare(float sample_rate) {
    std::uint32_t total = 0;
    longest = 0;
    for (std::size_t line = 0; line < k_lines; ++line) {
        const bool comb = line < k_first_allpass;
        const std::size_t i = comb ? line % k_combs : (line - k_first_allpass) % k_allpasses;
        const bool right = comb ? line >= k_combs : line - k_first_allpass >= k_allpasses;
        const double tuning = (comb ? k_comb_lengths[i] : k_room_allpass_lengths[i]) + (right ? k_stereo_spread : 0.0);
        const auto n = static_cast<std::uint32_t>(scaled_reverb_length(tuning, sample_rate, k_room_tuning_rate));
        delay[line] = n;
        length[line] = n + 4;
        offset[line] = total;
        pos[line] = 0;
        total += n + 4;
        if (n > longest) longest = n;
    }
    storage.assign(total, 0.0f);
    written = 0;
    lowpass = {};
    left_coeffs = {};
    right_coeffs = {};
    lane_a = lane_one_minus_a = lane_g = lane_m = lane_one_minus_m = {};
    output_gain = 0.0f;
}

void RoomReverb::reset() noexcept {
    // Reads reaching before the clear give 0 (see `written`): nothing to wipe.
    pos = {};
    written = 0;
    lowpass = {};
}

void RoomReverb::update_coeffs(double reverb_time, float damping, double sample_rate) noexcept {
    for (std::size_t i = 0; i < k_combs; ++i) {
        left_coeffs[i] = loop_coeffs(delay[i], sample_rate, reverb_time, damping);
        right_coeffs[i] = loop_coeffs(delay[k_combs + i], sample_rate, reverb_time, damping);
    }
    for (std::size_t i = 0; i < 2 * k_combs; ++i) {
        const LoopCoeffs& c = i < k_combs ? left_coeffs[i] : right_coeffs[i - k_combs];
        lane_a[i] = c.a;
        lane_one_minus_a[i] = 1.0f - c.a;
        lane_g[i] = c.g;
        lane_m[i] = c.m;
        lane_one_minus_m[i] = 1.0f - c.m;
    }
    output_gain = room_output_gain(left_coeffs, sample_rate);
}

StereoSample RoomReverb::process(float left_in, float right_in) noexcept {
    const float x = 0.5f * (left_in + right_in);
    float* const ring = storage.data();
    const bool full = written >= longest;

    // Ring indices of every line for this sample: where s(delay - 1) sits before the write
    // (write position + 4 in a ring of delay + 4) and where the write goes; then the write
    // positions move on.
    alignas(16) std::uint32_t read_at[k_lines];
    alignas(16) std::uint32_t write_at[k_lines];
#if defined(KARVEL_ROOM_SSE)
    for (std::size_t q = 0; q < k_lines; q += 4) {
        const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(&pos[q]));
        const __m128i len = _mm_load_si128(reinterpret_cast<const __m128i*>(&length[q]));
        const __m128i off = _mm_load_si128(reinterpret_cast<const __m128i*>(&offset[q]));
        const __m128i r = _mm_add_epi32(p, _mm_set1_epi32(4));
        const __m128i wrapped = _mm_sub_epi32(r, _mm_andnot_si128(_mm_cmplt_epi32(r, len), len));
        _mm_store_si128(reinterpret_cast<__m128i*>(&read_at[q]), _mm_add_epi32(off, wrapped));
        _mm_store_si128(reinterpret_cast<__m128i*>(&write_at[q]), _mm_add_epi32(off, p));
        const __m128i next = _mm_add_epi32(p, _mm_set1_epi32(1));
        _mm_store_si128(reinterpret_cast<__m128i*>(&pos[q]), _mm_and_si128(_mm_cmplt_epi32(next, len), next));
    }
#else
    for (std::size_t line = 0; line < k_lines; ++line) {
        const std::uint32_t r = pos[line] + 4;
        read_at[line] = offset[line] + (r >= length[line] ? r - length[line] : r);
        write_at[line] = offset[line] + pos[line];
        pos[line] = pos[line] + 1 == length[line] ? 0 : pos[line] + 1;
    }
#endif
    // A read reaching before the last clear gives 0.
    auto last = [&](std::size_t line) {
        return full || written >= delay[line] ? ring[read_at[line]] : 0.0f;
    };

    // The sixteen combs, four lanes a step, with the arithmetic of one damped comb per lane:
    // lp = flush((1 - a) d + a lp); write flush(x + g ((1 - m) lp + m d)).
    alignas(16) float d[2 * k_combs];
    alignas(16) float v[2 * k_combs];
    if (full) {
        for (std::size_t i = 0; i < 2 * k_combs; ++i) d[i] = ring[read_at[i]];
    } else {
        for (std::size_t i = 0; i < 2 * k_combs; ++i) d[i] = last(i);
    }
#if defined(KARVEL_ROOM_SSE)
    const __m128 xx = _mm_set1_ps(x);
    for (std::size_t q = 0; q < 2 * k_combs; q += 4) {
        const __m128 dd = _mm_load_ps(d + q);
        const __m128 lp = flush_lanes(_mm_add_ps(_mm_mul_ps(_mm_load_ps(&lane_one_minus_a[q]), dd),
                                                 _mm_mul_ps(_mm_load_ps(&lane_a[q]), _mm_load_ps(&lowpass[q]))));
        _mm_store_ps(&lowpass[q], lp);
        const __m128 fb = _mm_add_ps(_mm_mul_ps(_mm_load_ps(&lane_one_minus_m[q]), lp),
                                     _mm_mul_ps(_mm_load_ps(&lane_m[q]), dd));
        _mm_store_ps(v + q, flush_lanes(_mm_add_ps(xx, _mm_mul_ps(_mm_load_ps(&lane_g[q]), fb))));
    }
#else
    for (std::size_t i = 0; i < 2 * k_combs; ++i) {
        lowpass[i] = flush_to_zero(lane_one_minus_a[i] * d[i] + lane_a[i] * lowpass[i]);
        v[i] = flush_to_zero(x + lane_g[i] * (lane_one_minus_m[i] * lowpass[i] + lane_m[i] * d[i]));
    }
#endif
    for (std::size_t i = 0; i < 2 * k_combs; ++i) ring[write_at[i]] = v[i];
    // Each side's comb outputs summed in comb order, as a plain running sum.
    float sum_left = 0.0f;
    for (std::size_t i = 0; i < k_combs; ++i) sum_left += d[i];
    float sum_right = 0.0f;
    for (std::size_t i = k_combs; i < 2 * k_combs; ++i) sum_right += d[i];

    float out[2];
    const float sums[2] = {sum_left, sum_right};
    for (std::size_t side = 0; side < 2; ++side) {
        float y = sums[side];
        for (std::size_t i = 0; i < k_allpasses; ++i) {
            const std::size_t line = k_first_allpass + side * k_allpasses + i;
            const float dl = last(line);
            ring[write_at[line]] = flush_to_zero(y + k_allpass_feedback * dl);
            y = dl - y;
        }
        out[side] = y * output_gain;
    }
    if (!full) ++written;
    return {out[0], out[1]};
}

}  // namespace karvel::effects
