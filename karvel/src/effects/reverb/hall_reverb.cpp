#include "karvel/src/effects/reverb/hall_reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/effects/building_blocks/sample_hygiene.h"
#include "karvel/src/effects/reverb/line_pieces.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

namespace {

constexpr double k_tuning_rate = 44100.0;
constexpr std::array<double, 8> k_line_lengths = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<double, 8> k_allpass_lengths = {210, 159, 562, 410, 233, 173, 541, 389};
constexpr std::array<float, 8> k_oscillator_hz = {0.31f, 0.37f, 0.43f, 0.53f, 0.59f, 0.67f, 0.71f, 0.79f};
constexpr float k_allpass_coefficient = 0.6f;
constexpr float k_mix_scale = 0.35355338f;  // 1/sqrt(8): keeps the Hadamard mix lossless

// In-place unnormalised Walsh-Hadamard transform in natural order, written out: three
// butterfly stages of spans 1, 2 and 4.
inline void hadamard8(std::array<float, 8>& v) noexcept {
    const float a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const float a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
    const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
    v = {b0 + b4, b1 + b5, b2 + b6, b3 + b7, b0 - b4, b1 - b5, b2 - b6, b3 - b7};
}

// Ring indices by lane: j + length where j < 0, and whether any lane of a or b is below 3.
#if defined(KARVEL_LANES_SSE2)
inline lanes::I4 hall_wrap(lanes::I4 j, lanes::I4 length) noexcept {
    return {_mm_add_epi32(j.v, _mm_and_si128(_mm_cmplt_epi32(j.v, _mm_setzero_si128()), length.v))};
}
inline bool hall_any_below_3(lanes::I4 a, lanes::I4 b) noexcept {
    const __m128i three = _mm_set1_epi32(3);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi32(a.v, three), _mm_cmplt_epi32(b.v, three))) != 0;
}
#else
inline lanes::I4 hall_wrap(lanes::I4 j, lanes::I4 length) noexcept {
    for (int q = 0; q < 4; ++q)
        if (j.v[q] < 0) j.v[q] += length.v[q];
    return j;
}
inline bool hall_any_below_3(lanes::I4 a, lanes::I4 b) noexcept {
    for (int q = 0; q < 4; ++q)
        if (a.v[q] < 3 || b.v[q] < 3) return true;
    return false;
}
#endif

// hadamard8 on lines 0-3 in lo and 4-7 in hi. A difference is the sum with the sign flipped,
// bit for bit, so each butterfly stage is one addition.
#if defined(KARVEL_LANES_SSE2)
inline lanes::F4 hall_evens(lanes::F4 x) noexcept { return {_mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(2, 2, 0, 0))}; }
inline lanes::F4 hall_odds(lanes::F4 x) noexcept { return {_mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(3, 3, 1, 1))}; }
#else
inline lanes::F4 hall_evens(lanes::F4 x) noexcept { return lanes::set(x.v[0], x.v[0], x.v[2], x.v[2]); }
inline lanes::F4 hall_odds(lanes::F4 x) noexcept { return lanes::set(x.v[1], x.v[1], x.v[3], x.v[3]); }
#endif

KARVEL_LANES_INLINE void hall_hadamard_lanes(lanes::F4& lo, lanes::F4& hi, lanes::F4 flip_odd,
                                             lanes::F4 flip_high) noexcept {
    const lanes::F4 a_lo = hall_evens(lo) + (hall_odds(lo) ^ flip_odd);
    const lanes::F4 a_hi = hall_evens(hi) + (hall_odds(hi) ^ flip_odd);
    const lanes::F4 b_lo = lanes::low_twice(a_lo) + (lanes::high_twice(a_lo) ^ flip_high);
    const lanes::F4 b_hi = lanes::low_twice(a_hi) + (lanes::high_twice(a_hi) ^ flip_high);
    lo = b_lo + b_hi;
    hi = b_lo - b_hi;
}

// The eight lines as two vectors: lines 0-3 in the first, 4-7 in the second.
using HallPair = std::array<lanes::F4, 2>;

template <typename Field>
HallPair hall_pair_of(Field field) noexcept {
    return {lanes::set(field(0), field(1), field(2), field(3)), lanes::set(field(4), field(5), field(6), field(7))};
}

// What a piece reads of the lines' rings as they stood before it.
struct HallRings {
    std::array<const float*, 8> ring{};
    std::array<std::ptrdiff_t, 8> length{}, filled{};
    bool all_filled = true;
};

// The loop's damping and gain of each line, and the sign masks of the Hadamard mix.
struct HallLoopLanes {
    HallPair a, one_minus_a, g, m, one_minus_m;
    lanes::F4 flip_odd = lanes::set(0.0f, -0.0f, 0.0f, -0.0f);
    lanes::F4 flip_high = lanes::set(0.0f, 0.0f, -0.0f, -0.0f);
};

// Where a sample reads each line: j indexes s(i - 1) in the ring as it stood, whole is i,
// frac the fraction between the taps.
struct HallReads {
    std::array<lanes::I4, 2> whole;
    std::array<lanes::I4, 2> j;
    HallPair frac;
};

// Every oscillator one step on.
KARVEL_LANES_INLINE void hall_rotate(HallPair& sine, HallPair& cosine, const HallPair& step_sine,
                                     const HallPair& step_cosine) noexcept {
#pragma GCC unroll 2
    for (std::size_t h = 0; h < 2; ++h) {
        const lanes::F4 s = sine[h] * step_cosine[h] + cosine[h] * step_sine[h];
        const lanes::F4 c = cosine[h] * step_cosine[h] - sine[h] * step_sine[h];
        sine[h] = s;
        cosine[h] = c;
    }
}

// The oscillators whose count turns over at this step of the piece (from 1) back to amplitude 1;
// their counts start again and next_due moves to the next step at which one is due.
KARVEL_LANES_INLINE void hall_renormalise_due(std::uint32_t step, std::array<std::uint32_t, 8>& due,
                                              std::array<std::int64_t, 8>& since, std::uint32_t& next_due, HallPair& sine,
                                              HallPair& cosine) noexcept {
    std::array<std::int32_t, 8> hit{};
    for (std::size_t k = 0; k < 8; ++k) {
        if (due[k] != step) continue;
        hit[k] = -1;
        due[k] = step + 4096;
        since[k] = -static_cast<std::int64_t>(step);
    }
    next_due = *std::min_element(due.begin(), due.end());
#pragma GCC unroll 2
    for (std::size_t h = 0; h < 2; ++h) {
        const lanes::F4 turned = lanes::as_float(lanes::set_int(hit[4 * h], hit[4 * h + 1], hit[4 * h + 2], hit[4 * h + 3]));
        const lanes::F4 s = sine[h];
        const lanes::F4 c = cosine[h];
        const lanes::F4 norm = lanes::sqrt(s * s + c * c);
        const lanes::F4 rescale = turned & lanes::gt(norm, lanes::zero());
        sine[h] = lanes::select(rescale, s / norm, s);
        cosine[h] = lanes::select(rescale, c / norm, c);
    }
}

// Read positions as DelayLine::read limits and splits them; write_now steps on to the next sample.
KARVEL_LANES_INLINE HallReads hall_read_positions(const HallPair& base, const HallPair& sine, lanes::F4 depth,
                                                  const HallPair& top, std::array<lanes::I4, 2>& write_now,
                                                  const std::array<lanes::I4, 2>& wrap_length) noexcept {
    const lanes::F4 one = lanes::splat(1.0f);
    const lanes::I4 one_int = lanes::splat_int(1);
    HallReads r;
#pragma GCC unroll 2
    for (std::size_t h = 0; h < 2; ++h) {
        const lanes::F4 d = lanes::min(lanes::max(base[h] + depth * sine[h], one), top[h]);
        r.whole[h] = lanes::truncate(d);
        r.frac[h] = d - lanes::to_float(r.whole[h]);
        r.j[h] = hall_wrap(write_now[h] - r.whole[h], wrap_length[h]);
        write_now[h] = write_now[h] + one_int;
    }
    return r;
}

// Each line's taps s(i + 2), s(i + 1), s(i), s(i - 1) at sample t of the piece: four neighbours
// in the ring ending at s(i - 1), unless they wrap or reach before the last clear (then through
// spare). Returned transposed: taps[4 h + q] holds tap q of lines 4 h .. 4 h + 3.
KARVEL_LANES_INLINE std::array<lanes::F4, 8> hall_gather_taps(const HallReads& r, const HallRings& rings, std::size_t t,
                                                              float (*spare)[4]) noexcept {
    alignas(16) std::int32_t at[8];
    lanes::store(at, r.j[0]);
    lanes::store(at + 4, r.j[1]);
    std::array<lanes::F4, 8> taps;
    if (rings.all_filled && !hall_any_below_3(r.j[0], r.j[1])) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) taps[k] = lanes::load(rings.ring[k] + at[k] - 3);
    } else {
        alignas(16) std::int32_t i_of[8];
        lanes::store(i_of, r.whole[0]);
        lanes::store(i_of + 4, r.whole[1]);
        const auto tt = static_cast<std::ptrdiff_t>(t);
        for (std::size_t k = 0; k < 8; ++k) {
            const std::ptrdiff_t i = i_of[k];
            for (std::ptrdiff_t q = 0; q < 4; ++q) {
                std::ptrdiff_t p = at[k] - 3 + q;
                if (p < 0) p += rings.length[k];
                spare[k][q] = i + 2 - q < rings.filled[k] + tt ? rings.ring[k][p] : 0.0f;
            }
            taps[k] = lanes::load(spare[k]);
        }
    }
    lanes::transpose(taps[0], taps[1], taps[2], taps[3]);
    lanes::transpose(taps[4], taps[5], taps[6], taps[7]);
    return taps;
}

// The lines' outputs: interpolated, damped by the loop low-pass lp, scaled, then mixed by the
// Hadamard matrix.
KARVEL_LANES_INLINE HallPair hall_damp_and_mix(const std::array<lanes::F4, 8>& taps, const HallPair& frac,
                                               const HallLoopLanes& loop, HallPair& lp) noexcept {
    HallPair out;
#pragma GCC unroll 2
    for (std::size_t h = 0; h < 2; ++h) {
        const lanes::F4* q = &taps[4 * h];  // s(i + 2), s(i + 1), s(i), s(i - 1)
        const lanes::F4 d = lagrange_lanes(frac[h], q[3], q[2], q[1], q[0]);
        lp[h] = lanes::flush_to_zero(loop.one_minus_a[h] * d + loop.a[h] * lp[h]);
        out[h] = loop.g[h] * (loop.one_minus_m[h] * lp[h] + loop.m[h] * d);
    }
    hall_hadamard_lanes(out[0], out[1], loop.flip_odd, loop.flip_high);
    return out;
}

// Each line's writes of the piece (rows[t][k] to line k), gathered four samples at a time.
void hall_write_rows(std::array<DelayLine, 8>& lines, const float (*rows)[8], std::size_t n) noexcept {
    alignas(16) float column[8][k_reverb_piece];
    for (std::size_t t = 0; t < n; t += 4) {
        for (std::size_t h = 0; h < 2; ++h) {
            lanes::F4 r0 = lanes::load(rows[t] + 4 * h);
            lanes::F4 r1 = lanes::load(rows[t + 1] + 4 * h);
            lanes::F4 r2 = lanes::load(rows[t + 2] + 4 * h);
            lanes::F4 r3 = lanes::load(rows[t + 3] + 4 * h);
            lanes::transpose(r0, r1, r2, r3);
            lanes::store(column[4 * h] + t, r0);
            lanes::store(column[4 * h + 1] + t, r1);
            lanes::store(column[4 * h + 2] + t, r2);
            lanes::store(column[4 * h + 3] + t, r3);
        }
    }
    for (std::size_t k = 0; k < 8; ++k) lines[k].write_block(column[k], n);
}

}  // namespace

std::uint64_t smallest_prime_at_least(std::uint64_t n) {
    if (n <= 2) return 2;
    for (;; ++n) {
        bool prime = true;
        for (std::uint64_t j = 2; j * j <= n; ++j) {
            if (n % j == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return n;
    }
}

void HallReverb::prepare(float sample_rate) {
    const auto room = num::saturating_cast<std::uint64_t>(std::ceil(0.00025f * sample_rate));
    for (std::size_t k = 0; k < 8; ++k) {
        line_lengths[k] = static_cast<std::size_t>(
            smallest_prime_at_least(scaled_reverb_length(k_line_lengths[k], sample_rate, k_tuning_rate)));
        lines[k].prepare(line_lengths[k] + static_cast<std::size_t>(room) + 4);
        allpasses[k].line.prepare(scaled_reverb_length(k_allpass_lengths[k], sample_rate, k_tuning_rate));
        allpasses[k].coefficient = k_allpass_coefficient;
        oscillators[k].set(static_cast<double>(k) * std::numbers::pi / 4.0, k_oscillator_hz[k], sample_rate);
    }
    for (std::size_t k = 0; k < 8; ++k) read_base_[k] = static_cast<float>(line_lengths[k]) - 1.0f;
    shortest_base_ = *std::min_element(read_base_.begin(), read_base_.end());
    diffuser_most_ = k_reverb_piece;
    for (const ReverbAllpass& ap : allpasses) diffuser_most_ = std::min(diffuser_most_, ap.line.delay);
    octaves_ = octave_phasors(sample_rate);
    lowpass = {};
    coeffs = {};
    modulation_depth = 0.00025f * sample_rate;
    output_gain = 0.0f;
}

void HallReverb::reset() noexcept {
    for (DelayLine& line : lines) line.clear();
    for (ReverbAllpass& ap : allpasses) ap.line.clear();
    lowpass = {};
}

void HallReverb::update_coeffs(double reverb_time, float damping, double sample_rate) noexcept {
    for (std::size_t k = 0; k < 8; ++k) coeffs[k] = loop_coeffs(line_lengths[k], sample_rate, reverb_time, damping);
    output_gain = hall_output_gain(coeffs, sample_rate == octaves_.sample_rate ? octaves_ : octave_phasors(sample_rate));
}

StereoSample HallReverb::process(float left_in, float right_in) noexcept {
    float y_left = left_in;
    float y_right = right_in;
    for (std::size_t k = 0; k < 4; ++k) y_left = allpasses[k].process(y_left);
    for (std::size_t k = 4; k < 8; ++k) y_right = allpasses[k].process(y_right);

    std::array<float, 8> h;
    for (std::size_t k = 0; k < 8; ++k) {
        QuadratureOscillator& osc = oscillators[k];
        osc.advance();
        const float d = lines[k].read(read_base_[k] + modulation_depth * osc.sine);
        const LoopCoeffs& c = coeffs[k];
        lowpass[k] = flush_to_zero((1.0f - c.a) * d + c.a * lowpass[k]);
        h[k] = c.g * ((1.0f - c.m) * lowpass[k] + c.m * d);
    }
    hadamard8(h);
    for (std::size_t k = 0; k < 8; ++k)
        lines[k].write(flush_to_zero(k_mix_scale * h[k] + 0.5f * (k < 4 ? y_left : y_right)));

    return {k_mix_scale * h[1] * output_gain, k_mix_scale * h[2] * output_gain};
}

std::size_t HallReverb::piece_limit() const noexcept {
    // A line reads from s(i - 1) on, i the whole part of base + depth * sine: with every pair's
    // amplitude within 1.01 (as rotation and renormalisation keep it), i - 1 stays above
    // base - 1.01 depth - 2. Anything else goes one sample at a time.
    for (const QuadratureOscillator& osc : oscillators)
        if (!(osc.sine * osc.sine + osc.cosine * osc.cosine <= 1.02f)) return 1;  // NaN too
    const float lowest = shortest_base_ - (std::fabs(modulation_depth) * 1.01f + 2.0f);
    if (!(lowest >= 1.0f)) return 1;
    return lowest < static_cast<float>(diffuser_most_) ? static_cast<std::size_t>(lowest) : diffuser_most_;
}

void HallReverb::process_block(const float* left_in, const float* right_in, float* left_out, float* right_out,
                               std::size_t n) noexcept {
    for (std::size_t at = 0; at < n;) {
        const std::size_t k = std::min(n - at, piece_limit());
        process_piece(left_in + at, right_in + at, left_out + at, right_out + at, k);
        at += k;
    }
}

void HallReverb::process_piece(const float* left_in, const float* right_in, float* left_out, float* right_out,
                               std::size_t n) noexcept {
    using lanes::F4;
    constexpr std::size_t most = k_reverb_piece;

    // The two diffuser chains, each over the whole piece in turn.
    alignas(16) float y[2][most + 4];
    std::copy_n(left_in, n, y[0]);
    std::copy_n(right_in, n, y[1]);
    std::fill_n(y[0] + n, 4, 0.0f);
    std::fill_n(y[1] + n, 4, 0.0f);
    for (std::size_t k = 0; k < 4; ++k) allpass_piece(allpasses[k], y[0], n);
    for (std::size_t k = 4; k < 8; ++k) allpass_piece(allpasses[k], y[1], n);

    HallPair sine = hall_pair_of([&](std::size_t k) { return oscillators[k].sine; });
    HallPair cosine = hall_pair_of([&](std::size_t k) { return oscillators[k].cosine; });
    const HallPair step_sine = hall_pair_of([&](std::size_t k) { return oscillators[k].step_sine; });
    const HallPair step_cosine = hall_pair_of([&](std::size_t k) { return oscillators[k].step_cosine; });
    HallLoopLanes loop;
    loop.a = hall_pair_of([&](std::size_t k) { return coeffs[k].a; });
    loop.one_minus_a = hall_pair_of([&](std::size_t k) { return 1.0f - coeffs[k].a; });
    loop.g = hall_pair_of([&](std::size_t k) { return coeffs[k].g; });
    loop.m = hall_pair_of([&](std::size_t k) { return coeffs[k].m; });
    loop.one_minus_m = hall_pair_of([&](std::size_t k) { return 1.0f - coeffs[k].m; });
    const HallPair base = hall_pair_of([&](std::size_t k) { return read_base_[k]; });
    // DelayLine::read's limit: max(length - 3, 1).
    const HallPair top = hall_pair_of([&](std::size_t k) {
        const std::size_t len = lines[k].length();
        return static_cast<float>(len > 4 ? len - 3 : 1);
    });
    HallPair lp = hall_pair_of([&](std::size_t k) { return lowpass[k]; });
    const F4 depth = lanes::splat(modulation_depth);
    const F4 half = lanes::splat(0.5f);
    const F4 scale = lanes::splat(k_mix_scale);
    const F4 gain = lanes::splat(output_gain);

    HallRings rings;
    alignas(16) std::int32_t write_at[8];
    alignas(16) std::int32_t ring_length[8];
    for (std::size_t k = 0; k < 8; ++k) {
        rings.ring[k] = lines[k].data();
        rings.length[k] = static_cast<std::ptrdiff_t>(lines[k].length());
        rings.filled[k] = static_cast<std::ptrdiff_t>(lines[k].filled());
        write_at[k] = static_cast<std::int32_t>(lines[k].write_position());
        ring_length[k] = static_cast<std::int32_t>(lines[k].length());
        rings.all_filled = rings.all_filled && rings.filled[k] == rings.length[k];
    }
    // Where each line's write of the current sample would go, as the ring stood.
    std::array<lanes::I4, 2> write_now = {lanes::set_int(write_at[0], write_at[1], write_at[2], write_at[3]),
                                          lanes::set_int(write_at[4], write_at[5], write_at[6], write_at[7])};
    const std::array<lanes::I4, 2> wrap_length = {
        lanes::set_int(ring_length[0], ring_length[1], ring_length[2], ring_length[3]),
        lanes::set_int(ring_length[4], ring_length[5], ring_length[6], ring_length[7])};

    // Renormalisation: the step of the piece (from 1) at which each oscillator turns its
    // count over next, and its count as (since + steps taken).
    std::array<std::uint32_t, 8> due{};
    std::array<std::int64_t, 8> since{};
    for (std::size_t k = 0; k < 8; ++k) {
        const std::uint32_t c = oscillators[k].count;
        due[k] = c >= 4095 ? 1 : 4096 - c;
        since[k] = c;
    }
    std::uint32_t next_due = *std::min_element(due.begin(), due.end());

    // Written to line k at sample t: rows[t][k]. Output pair (after the gain) in outs[t][1, 2].
    alignas(16) float rows[most][8];
    alignas(16) float outs[most][4];
    alignas(16) float spare[8][4];  // the four taps of a read that wraps or predates the clear

    for (std::size_t t = 0; t < n; ++t) {
        hall_rotate(sine, cosine, step_sine, step_cosine);
        const auto step = static_cast<std::uint32_t>(t + 1);
        if (step == next_due) hall_renormalise_due(step, due, since, next_due, sine, cosine);
        const HallReads reads = hall_read_positions(base, sine, depth, top, write_now, wrap_length);
        const std::array<F4, 8> taps = hall_gather_taps(reads, rings, t, spare);
        const HallPair out = hall_damp_and_mix(taps, reads.frac, loop, lp);
        const F4 mixed_lo = scale * out[0];
        const F4 mixed_hi = scale * out[1];
        lanes::store(rows[t], lanes::flush_to_zero(mixed_lo + half * lanes::splat(y[0][t])));
        lanes::store(rows[t] + 4, lanes::flush_to_zero(mixed_hi + half * lanes::splat(y[1][t])));
        lanes::store(outs[t], mixed_lo * gain);
    }

    for (std::size_t t = 0; t < n; ++t) {
        left_out[t] = outs[t][1];
        right_out[t] = outs[t][2];
    }
    hall_write_rows(lines, rows, n);

    alignas(16) float keep[4][8];
    for (std::size_t h = 0; h < 2; ++h) {
        lanes::store(keep[0] + 4 * h, sine[h]);
        lanes::store(keep[1] + 4 * h, cosine[h]);
        lanes::store(keep[2] + 4 * h, lp[h]);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        oscillators[k].sine = keep[0][k];
        oscillators[k].cosine = keep[1][k];
        oscillators[k].count = static_cast<std::uint32_t>(since[k] + static_cast<std::int64_t>(n));
        lowpass[k] = keep[2][k];
    }
}

}  // namespace karvel::effects
