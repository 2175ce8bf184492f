#include "karvel/src/effects/reverb/room_reverb.h"

#include <cfloat>

#include "karvel/src/effects/building_blocks/lanes.h"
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
    shortest = 0xffffffffu;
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
        if (n < shortest) shortest = n;
    }
    storage.assign(total, 0.0f);
    octaves = octave_phasors(sample_rate);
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
    output_gain = room_output_gain(left_coeffs, sample_rate == octaves.sample_rate ? octaves : octave_phasors(sample_rate));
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
    auto last = [&](std::size_t line) { return full || written >= delay[line] ? ring[read_at[line]] : 0.0f; };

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
        const __m128 fb =
            _mm_add_ps(_mm_mul_ps(_mm_load_ps(&lane_one_minus_m[q]), lp), _mm_mul_ps(_mm_load_ps(&lane_m[q]), dd));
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

namespace {

using lanes::F4;

// A line's read and write places in its ring: s(delay - 1) is read four places after the
// write, in a ring of delay + 4.
struct CombCursor {
    float* begin;
    float* end;
    float* read;
    float* write;

    CombCursor(float* ring, std::uint32_t offset, std::uint32_t length, std::uint32_t position) noexcept
        : begin(ring + offset), end(ring + offset + length) {
        write = begin + position;
        read = write + 4 < end ? write + 4 : write + 4 - length;
    }
    // At most n, and fewer than both places can move on before one of them reaches the end.
    std::size_t clear_run(std::size_t n) const noexcept {
        const auto r = static_cast<std::size_t>(end - read);
        const auto w = static_cast<std::size_t>(end - write);
        const std::size_t k = (r < w ? r : w) - 1;
        return k < n ? k : n;
    }
    // Four places on, within clear_run: neither place reaches the end.
    void advance4() noexcept {
        read += 4;
        write += 4;
    }
    // Writes v and moves both places on by one.
    void put_and_step(float v) noexcept {
        *write = v;
        if (++read == end) read = begin;
        if (++write == end) write = begin;
    }
    std::uint32_t position() const noexcept { return static_cast<std::uint32_t>(write - begin); }
};

}  // namespace

void RoomReverb::process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                               std::size_t n) noexcept {
    constexpr std::size_t k_most = 64;
    float* const ring = storage.data();
    alignas(16) float x[k_most + 4];
    for (std::size_t t = 0; t < n; ++t) x[t] = 0.5f * (left_in[t] + right_in[t]);
    // Each side's comb outputs summed in comb order, sample by sample.
    alignas(16) float sums[2][k_most + 4] = {};

    // The combs, four to a lane group, with the arithmetic of process: lp = flush((1 - a) d +
    // a lp); write flush(x + g ((1 - m) lp + m d)). Four samples go at once while none of the
    // four rings wraps in them: their reads and writes are then four neighbouring places.
    for (std::size_t q = 0; q < 2 * k_combs; q += 4) {
        float* const sum = sums[q < k_combs ? 0 : 1];
        const F4 one_minus_a = lanes::load(&lane_one_minus_a[q]);
        const F4 a = lanes::load(&lane_a[q]);
        const F4 g = lanes::load(&lane_g[q]);
        const F4 m = lanes::load(&lane_m[q]);
        const F4 one_minus_m = lanes::load(&lane_one_minus_m[q]);
        F4 lp = lanes::load(&lowpass[q]);
        CombCursor c0(ring, offset[q], length[q], pos[q]);
        CombCursor c1(ring, offset[q + 1], length[q + 1], pos[q + 1]);
        CombCursor c2(ring, offset[q + 2], length[q + 2], pos[q + 2]);
        CombCursor c3(ring, offset[q + 3], length[q + 3], pos[q + 3]);
        std::size_t t = 0;
        while (t < n) {
            // Samples before any of the four rings wraps.
            std::size_t straight = n - t;
            straight = c0.clear_run(straight);
            straight = c1.clear_run(straight);
            straight = c2.clear_run(straight);
            straight = c3.clear_run(straight);
            for (const std::size_t end = t + (straight & ~std::size_t{3}); t < end; t += 4) {
                F4 d0 = lanes::load(c0.read);
                F4 d1 = lanes::load(c1.read);
                F4 d2 = lanes::load(c2.read);
                F4 d3 = lanes::load(c3.read);
                // Comb outputs into the sums (samples in lanes), in comb order.
                lanes::store(sum + t, lanes::load(sum + t) + d0 + d1 + d2 + d3);
                lanes::transpose(d0, d1, d2, d3);  // now one sample of each comb per vector
                const F4 xs = lanes::load(x + t);
                lp = lanes::flush_to_zero(one_minus_a * d0 + a * lp);
                F4 v0 = lanes::flush_to_zero(lanes::broadcast<0>(xs) + g * (one_minus_m * lp + m * d0));
                lp = lanes::flush_to_zero(one_minus_a * d1 + a * lp);
                F4 v1 = lanes::flush_to_zero(lanes::broadcast<1>(xs) + g * (one_minus_m * lp + m * d1));
                lp = lanes::flush_to_zero(one_minus_a * d2 + a * lp);
                F4 v2 = lanes::flush_to_zero(lanes::broadcast<2>(xs) + g * (one_minus_m * lp + m * d2));
                lp = lanes::flush_to_zero(one_minus_a * d3 + a * lp);
                F4 v3 = lanes::flush_to_zero(lanes::broadcast<3>(xs) + g * (one_minus_m * lp + m * d3));
                lanes::transpose(v0, v1, v2, v3);
                lanes::store(c0.write, v0);
                lanes::store(c1.write, v1);
                lanes::store(c2.write, v2);
                lanes::store(c3.write, v3);
                c0.advance4();
                c1.advance4();
                c2.advance4();
                c3.advance4();
            }
            if (t < n) {
                // One sample, wrapping where a ring ends.
                const F4 d = lanes::set(*c0.read, *c1.read, *c2.read, *c3.read);
                sum[t] = sum[t] + *c0.read + *c1.read + *c2.read + *c3.read;
                lp = lanes::flush_to_zero(one_minus_a * d + a * lp);
                alignas(16) float v[4];
                lanes::store(v, lanes::flush_to_zero(lanes::splat(x[t]) + g * (one_minus_m * lp + m * d)));
                c0.put_and_step(v[0]);
                c1.put_and_step(v[1]);
                c2.put_and_step(v[2]);
                c3.put_and_step(v[3]);
                ++t;
            }
        }
        lanes::store(&lowpass[q], lp);
        pos[q] = c0.position();
        pos[q + 1] = c1.position();
        pos[q + 2] = c2.position();
        pos[q + 3] = c3.position();
    }

    // Each side's four allpasses in series: write flush(y + 0.5 d), pass d - y. No allpass
    // feeds back within a block, so each runs over the whole block in turn.
    const F4 feedback = lanes::splat(k_allpass_feedback);
    for (std::size_t side = 0; side < 2; ++side) {
        float* const y = sums[side];
        for (std::size_t i = 0; i < k_allpasses; ++i) {
            const std::size_t line = k_first_allpass + side * k_allpasses + i;
            CombCursor c(ring, offset[line], length[line], pos[line]);
            std::size_t t = 0;
            while (t < n) {
                const std::size_t straight = c.clear_run(n - t);
                for (const std::size_t end = t + (straight & ~std::size_t{3}); t < end; t += 4) {
                    const F4 d = lanes::load(c.read);
                    const F4 in = lanes::load(y + t);
                    lanes::store(c.write, lanes::flush_to_zero(in + feedback * d));
                    lanes::store(y + t, d - in);
                    c.advance4();
                }
                if (t < n) {
                    const float d = *c.read;
                    const float in = y[t];
                    c.put_and_step(flush_to_zero(in + k_allpass_feedback * d));
                    y[t] = d - in;
                    ++t;
                }
            }
            pos[line] = c.position();
        }
    }
    for (std::size_t t = 0; t < n; ++t) {
        left_out[t] = sums[0][t] * output_gain;
        right_out[t] = sums[1][t] * output_gain;
    }
}

}  // namespace karvel::effects
